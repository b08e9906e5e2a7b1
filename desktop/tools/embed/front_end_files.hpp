#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_desktop_lib::tools::embed {

// One file of a built front end.
struct FrontEndFile {
  // Request path: "/" followed by the file's path inside the front-end folder.
  std::string path;
  std::string bytes;
};

// A front-end folder as read from disk.
struct FrontEndTree {
  // Sorted by path.
  std::vector<FrontEndFile> files;
  // Every file and folder read, for the build's dependency list.
  std::vector<std::filesystem::path> inputs;
};

// Reads every file under `root`. Refused: a missing folder or index.html, symbolic links, other
// special files, files over `kMaxEmbeddedFileBytes`, and names outside letters, digits, ".", "_"
// and "-" or starting with "." (such names would need escaping in a request path, or are editor and
// system leftovers).
[[nodiscard]] std::expected<FrontEndTree, std::string> read_front_end(
    const std::filesystem::path& root);

// The MIME type a file is served with, chosen by its extension.
[[nodiscard]] std::string_view mime_type_for(std::string_view path);

// Checks the shape a shipped front end must have: exactly "/index.html", one script and one
// stylesheet under /assets/; every /assets/ address that index.html names is one of the files; no
// inline script or style element in index.html. Returns the first fault found.
[[nodiscard]] std::expected<void, std::string> check_shipped_front_end(
    std::span<const FrontEndFile> files);

}  // namespace quivra_desktop_lib::tools::embed
