/*
 * Builds the Environment record from the process's environ array or from a given list of pairs,
 * and answers lookups by name from its ordered map.
 */
#include "environment.hpp"

#include <unistd.h>

extern char** environ;

namespace quivra_desktop_lib {

Environment Environment::from_process() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    const auto eq = line.find('=');
    // An entry with no '=' or with an empty name, such as "=x", is skipped; "A=" still sets A to
    // an empty value.
    if (eq == std::string_view::npos || eq == 0) continue;
    // The first definition wins, as getenv would answer.
    env.variables.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return env;
}

Environment Environment::with(
    std::initializer_list<std::pair<std::string_view, std::string_view>> vars) {
  Environment env;
  for (const auto& [name, value] : vars) env.variables.insert_or_assign(std::string(name), value);
  return env;
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
  // The std::less<> comparator lets a string_view be looked up without building a std::string.
  const auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

}  // namespace quivra_desktop_lib
