# Writes OUTPUT, a C++ source whose FUNCTION() in quivra_desktop_lib::engines returns the bytes of
# INPUT unchanged. Run at build time, so the embedded text follows every edit of the file.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 12 twelve_bytes)
string(REGEX REPLACE "(${twelve_bytes})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name} at build time; edit the script, not this file.
#include \"engines/sidecars/sidecar_scripts.hpp\"

namespace quivra_desktop_lib::engines {
namespace {

constexpr unsigned char kScript[] = {
    ${bytes}};

}  // namespace

std::string_view ${FUNCTION}() noexcept {
  return {reinterpret_cast<const char*>(kScript), sizeof kScript};
}

}  // namespace quivra_desktop_lib::engines
")
