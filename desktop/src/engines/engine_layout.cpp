/*
 * Computes where the local engines live on disk and makes the engines root ready for use. The path
 * helpers only build paths, is_engine_installed probes two of them, and enriched_path builds the
 * colon-joined PATH for engine children. prepare_engines_root creates the root and its parent when
 * they are missing, then checks type, owner and mode against a single lstat result. Every path
 * that appears in a message goes through path_text, so the text stays valid UTF-8.
 */
#include "engines/engine_layout.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "support/utf8.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;

// The error code is swallowed, so any failed check, such as a permission error, reads as "not a
// regular file".
bool regular_file_at(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string refusal(std::string_view why) {
  return "Cannot use the local engines directory: " + std::string(why);
}

// Creates `path` 0700 when it is missing; an existing entry is left as it is.
std::expected<void, std::string> make_private_directory(const fs::path& path) {
  // mkdir fails with EEXIST for any existing entry, a file or a link included. Those are accepted
  // here, and prepare_engines_root's later checks on the root reject what is not a directory.
  if (::mkdir(path.c_str(), 0700) == 0) {
    // The creation mask may have taken bits the owner needs.
    ::chmod(path.c_str(), 0700);
    return {};
  }
  if (errno == EEXIST) return {};
  return std::unexpected(path_text(path) + ": " + std::system_category().message(errno));
}

// Keeps the permission and special bits only. For example, directory mode 040755 prints as "0755";
// eight bytes hold four digits and the terminator.
std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string path_text(const fs::path& path) {
  return support::to_valid_utf8(path.native());
}

// Unknown ids all share one directory. Uninstall therefore removes a directory only for the two
// Python engine ids.
fs::path engine_dir(const fs::path& root, std::string_view id) {
  if (id == "gliner2") return root / "gliner2";
  if (id == "lfm3_mlx") return root / "lfm3-mlx";
  return root / "misc";
}

fs::path venv_python(const fs::path& engine_directory) {
  return engine_directory / ".venv" / "bin" / "python";
}

fs::path ready_marker(const fs::path& engine_directory) {
  return engine_directory / kReadyMarkerName;
}

// Both checks follow links. A marker left behind after the interpreter is gone reads as not
// installed.
bool is_engine_installed(const fs::path& engine_directory) {
  return regular_file_at(ready_marker(engine_directory)) &&
         regular_file_at(venv_python(engine_directory));
}

// A PATH lookup takes the earliest match, so a tool in the engines root's bin shadows any system
// copy, and the application's own PATH is consulted last.
std::string enriched_path(const EngineEnvironment& environment) {
  std::vector<std::string> entries;
  if (const auto root = environment.engines_root()) entries.push_back(path_text(*root / "bin"));
  if (environment.home) {
    entries.push_back(path_text(*environment.home / ".local" / "bin"));
    entries.push_back(path_text(*environment.home / ".cargo" / "bin"));
  }
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"}) {
    entries.emplace_back(fixed);
  }
  // An invalid process PATH is dropped whole, unlike the path-derived entries above, which are
  // repaired.
  if (environment.process_path && support::is_valid_utf8(*environment.process_path)) {
    entries.push_back(*environment.process_path);
  }
  // No separator leads or trails: for example, {"/a", "/b"} joins to "/a:/b".
  std::string joined;
  for (const auto& entry : entries) {
    if (!joined.empty()) joined.push_back(':');
    joined += entry;
  }
  return joined;
}

std::expected<fs::path, std::string> prepare_engines_root(const EngineEnvironment& environment) {
  const auto root = environment.engines_root();
  if (!root) return std::unexpected(refusal("HOME is not set to an absolute path"));
  struct stat info {};
  // lstat does not follow links, so a symbolic link at the root is seen as a link and refused by
  // the directory check below.
  if (::lstat(root->c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(
          refusal(path_text(*root) + ": " + std::system_category().message(errno)));
    }
    // The parent comes first because mkdir makes one level only. A missing home therefore fails on
    // the parent.
    for (const fs::path& directory : {root->parent_path(), *root}) {
      if (auto made = make_private_directory(directory); !made) {
        return std::unexpected(refusal(made.error()));
      }
    }
    // Re-reads after creation, so the type, owner and mode checks also cover what was just made.
    if (::lstat(root->c_str(), &info) != 0) {
      return std::unexpected(
          refusal(path_text(*root) + ": " + std::system_category().message(errno)));
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(refusal(path_text(*root) + " is not a directory"));
  }
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(refusal(path_text(*root) + " is not owned by the current user"));
  }
  // Any group or other bit refuses the root. For example, mode 0750 has 0050 set and fails, while
  // 0700 passes.
  if ((info.st_mode & 077) != 0) {
    return std::unexpected(refusal(path_text(*root) + " is open to group or others (mode " +
                                   octal_mode(info.st_mode) + ")"));
  }
  return *root;
}

}  // namespace quivra_desktop_lib::engines
