# libcrypto checks the pinned uv archive's SHA-256. GLOBAL, so every program that links the
# library (tests, benchmarks, fuzzers in other directories) sees the target.
find_package(OpenSSL REQUIRED COMPONENTS Crypto GLOBAL)
target_link_libraries(quivra_desktop_lib PRIVATE OpenSSL::Crypto)
