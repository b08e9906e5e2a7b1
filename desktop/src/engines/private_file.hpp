#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Files the engines write into their own directories: created 0600, never through a link, not
// inherited by children.
namespace quivra_desktop_lib::engines {

// An open descriptor, closed when the owner goes. Move-only.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// Opens `path` for writing, created or emptied, mode 0600 (also when it existed). Refuses a link
// in the last component. Error: the system's text.
[[nodiscard]] std::expected<FileDescriptor, std::string> open_private_file(
    const std::filesystem::path& path);

// Replaces the contents of `path` with `bytes` as `open_private_file` opens it.
[[nodiscard]] std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                                  std::string_view bytes);

// The last `limit` bytes of `path`, begun at a line start when cut; empty when it cannot be read.
[[nodiscard]] std::string read_file_end(const std::filesystem::path& path, std::size_t limit);

}  // namespace quivra_desktop_lib::engines
