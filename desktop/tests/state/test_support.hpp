/*
 * Gives one test its own temporary home directory, plus an Environment whose HOME points at it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "environment.hpp"
#include "quivra_core/clock.hpp"

namespace quivra_desktop_lib::state::testing {

// A private home directory for one test, removed afterwards.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quivra-state-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] Environment environment() const {
    return Environment::with({{"HOME", path_.string()}});
  }

 private:
  std::filesystem::path path_;
};

}  // namespace quivra_desktop_lib::state::testing
