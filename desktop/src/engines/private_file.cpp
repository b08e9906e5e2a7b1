/*
 * Wraps raw descriptors so each open file is closed exactly once, and builds owner-only file
 * writing and tail reading on that wrapper. open_private_file creates or empties a file and forces
 * mode 0600, write_private_file writes through it in a loop, and read_file_end seeks near the end
 * of a regular file and trims the text to a line start.
 */
#include "engines/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quivra_desktop_lib::engines {
namespace {

std::string errno_text(int error) {
  return std::system_category().message(error);
}

}  // namespace

// The moved-from object is left holding -1, so its destructor closes nothing and the descriptor
// keeps one owner.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The descriptor already held is closed before the other's is taken, so assigning over an open
    // file does not leak it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileDescriptor, std::string> open_private_file(const std::filesystem::path& path) {
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(errno_text(errno));
  // A file left by an earlier version may have wider bits.
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(errno_text(errno));
  return file;
}

std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                    std::string_view bytes) {
  auto file = open_private_file(path);
  if (!file) return std::unexpected(file.error());
  while (!bytes.empty()) {
    // A short write is not an error: the loop drops the written prefix and writes the rest.
    const ssize_t written = ::write(file->get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero return would loop forever, so it is reported as EIO.
    if (written <= 0) return std::unexpected(errno_text(written < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::string read_file_end(const std::filesystem::path& path, std::size_t limit) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto size = static_cast<std::size_t>(info.st_size);
  // Example: size 100 and limit 30 give start 70 and 30 bytes to read; a file no larger than the
  // limit is read whole from 0.
  const std::size_t start = size > limit ? size - limit : 0;
  if (::lseek(file.get(), static_cast<off_t>(start), SEEK_SET) < 0) return {};
  std::string text;
  text.resize(size - start);
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t count = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {};
    // A file that shrank after fstat ends the read early, and the resize below drops the unfilled
    // space.
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  text.resize(filled);
  if (start > 0) {
    const auto newline = text.find('\n');
    // Only a cut text loses its partial first line; a cut text with no line feed keeps nothing.
    text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
  }
  return text;
}

}  // namespace quivra_desktop_lib::engines
