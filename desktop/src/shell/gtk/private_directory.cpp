/*
 * Finds the program's runtime folder and makes sure it belongs to the effective user alone before
 * files go into it. `runtime_directory` derives the folder from the companion socket's default
 * rule. `ensure_private_directory` creates the folder when absent, then checks its parent, owner
 * and mode.
 */
#include "shell/gtk/private_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "socket_path.hpp"

namespace quivra_desktop_lib::shell::gtk {

std::filesystem::path runtime_directory(const Environment& environment) {
  // The companion socket's own folder, whatever QUIVRA_SOCKET says: the program's runtime files
  // live together under one rule.
  Environment defaults = environment;
  // Erasing the variable makes the default rule apply, so an overridden socket path never moves
  // the runtime folder.
  defaults.variables.erase("QUIVRA_SOCKET");
  return default_socket_path(defaults, "linux", geteuid()).parent_path();
}

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& directory) {
  const std::string name = directory.string();
  const auto refuse = [&name](std::string_view why) {
    return std::unexpected("The folder " + name + " " + std::string(why) + ".");
  };
  if (!directory.is_absolute()) return refuse("is not an absolute path");

  struct stat parent {};
  // `lstat` describes a link standing as the parent itself, not its target.
  if (lstat(directory.parent_path().c_str(), &parent) != 0) {
    return refuse(std::string("has no usable parent (") + std::strerror(errno) + ")");
  }
  // A world-writable parent passes only with the sticky bit set: "/tmp" at 1777 passes, while a
  // 0777 folder is refused because others could rename entries in it.
  if ((parent.st_mode & S_IWOTH) != 0 && (parent.st_mode & S_ISVTX) == 0) {
    return refuse("is inside a world-writable folder");
  }

  // EEXIST is accepted; an existing entry is judged by the checks that follow.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(std::string("cannot be made (") + std::strerror(errno) + ")");
  }
  // Checked and tightened through one descriptor, so a link put in its place is never followed.
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refuse("is not a folder");
  struct stat own {};
  std::optional<std::string> fault;
  if (fstat(fd, &own) != 0) {
    fault = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (own.st_uid != geteuid()) {
    fault = "belongs to another user";
  } else if ((own.st_mode & S_IWOTH) != 0) {
    fault = "is writable by everyone";
  } else if ((own.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    fault = std::string("cannot be closed to other users (") + std::strerror(errno) + ")";
  }
  // The descriptor is closed before any fault is returned.
  close(fd);
  if (fault) return refuse(*fault);
  return {};
}

}  // namespace quivra_desktop_lib::shell::gtk
