#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quivra_desktop_lib::engines {

// The SHA-256 of the file at `path` as 64 lower-case hex digits, read in pieces. Error: the
// system's text when it cannot be read, or the library's refusal.
[[nodiscard]] std::expected<std::string, std::string> sha256_file_hex(
    const std::filesystem::path& path);

}  // namespace quivra_desktop_lib::engines
