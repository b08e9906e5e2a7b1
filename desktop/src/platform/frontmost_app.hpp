#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quivra_desktop_lib::platform {

// The application that would receive a paste.
struct FrontmostApp {
  std::string identifier;                   // bundle identifier or executable name; may be empty
  std::string name;                         // display name
  std::string os;                           // the platform backend's `os` text
  std::optional<std::string> window_title;  // never filled by the platform layer

  friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;
};

// {"identifier","name","os","windowTitle"} in that order; an absent title is null. Invalid UTF-8
// in any field is replaced when the tree is dumped with the replacing error handler.
[[nodiscard]] nlohmann::ordered_json to_json(const FrontmostApp& app);

}  // namespace quivra_desktop_lib::platform
