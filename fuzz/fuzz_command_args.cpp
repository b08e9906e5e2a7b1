// Reads the structured command arguments from arbitrary JSON: each reader gives a record or an
// error, never an exception, and an error always has a message.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/input_records.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quivra_desktop_lib::commands;
  namespace support = quivra_desktop_lib::support;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto duplicates :
       {support::DuplicateKeys::keep_last, support::DuplicateKeys::refuse}) {
    auto parsed = support::parse_arg_json(text, duplicates);
    if (!parsed) continue;
    support::ArgJson settings = *parsed;
    if (const auto read = read_shield_settings_input(settings); !read) {
      quivra_fuzz::require(!read.error().message().empty(), "settings errors have a message");
    }
    support::ArgJson rule = *parsed;
    if (const auto read = read_add_rule_input(rule); !read) {
      quivra_fuzz::require(!read.error().message().empty(), "rule errors have a message");
    }
    (void)read_route_action(*parsed);
    (void)read_operating_mode(*parsed);
  }
  return 0;
}
