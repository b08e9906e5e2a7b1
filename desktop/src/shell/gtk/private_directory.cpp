#include "shell/gtk/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quivra_desktop_lib::shell::gtk {

std::filesystem::path runtime_directory(const Environment& environment) {
  const auto runtime = environment.get("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && runtime->front() == '/') {
    return std::filesystem::path(*runtime) / "quivra";
  }
  return std::filesystem::path("/tmp") / ("quivra-" + std::to_string(geteuid()));
}

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& directory) {
  const std::string name = directory.string();
  const auto refuse = [&name](std::string_view why) {
    return std::unexpected("The folder " + name + " " + std::string(why) + ".");
  };
  if (!directory.is_absolute()) return refuse("is not an absolute path");

  struct stat parent {};
  if (lstat(directory.parent_path().c_str(), &parent) != 0) {
    return refuse(std::string("has no usable parent (") + std::strerror(errno) + ")");
  }
  if ((parent.st_mode & S_IWOTH) != 0 && (parent.st_mode & S_ISVTX) == 0) {
    return refuse("is inside a world-writable folder");
  }

  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(std::string("cannot be made (") + std::strerror(errno) + ")");
  }
  struct stat own {};
  if (lstat(directory.c_str(), &own) != 0) {
    return refuse(std::string("cannot be read (") + std::strerror(errno) + ")");
  }
  if (!S_ISDIR(own.st_mode)) return refuse("is not a folder");
  if (own.st_uid != geteuid()) return refuse("belongs to another user");
  if ((own.st_mode & 077) != 0) return refuse("is open to other users");
  return {};
}

}  // namespace quivra_desktop_lib::shell::gtk
