find_program(QUIVRA_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QUIVRA_PYTHON3 python3)
set(quivra_engine_fakes_python "${QUIVRA_PYTHON3}")
if(NOT QUIVRA_PYTHON3)
  set(quivra_engine_fakes_python "")
endif()

list(APPEND QUIVRA_DESKTOP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/arg_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rate_allowance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_fakes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_loopback_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreign_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/poison_mutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stack_wipe_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_limits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_test.cpp)
# The engine fakes run the sidecar scripts with Debian's python3 and the stub model packages.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/engine_fakes.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUIVRA_PYTHON3=\"${quivra_engine_fakes_python}\";QUIVRA_SIDECAR_STUBS=\"${CMAKE_CURRENT_LIST_DIR}/../tiers/sidecars/stubs\"")

# Wipe-on-free proof: its own program without sanitizers, whose allocator would replace glibc's.
add_executable(quivra_wipe_on_free_probe
  ${CMAKE_CURRENT_LIST_DIR}/wipe_on_free_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../src/support/wipe_on_free.cpp)
set_target_properties(quivra_wipe_on_free_probe PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
target_include_directories(quivra_wipe_on_free_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../src)
target_link_libraries(quivra_wipe_on_free_probe PRIVATE quivra_warnings)
add_test(NAME WipeOnFree.FreedLibraryBlockHoldsNoText COMMAND quivra_wipe_on_free_probe)
add_test(NAME WipeOnFree.ControlSeesTextWithoutTheSetting
  COMMAND quivra_wipe_on_free_probe control)
