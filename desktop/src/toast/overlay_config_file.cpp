#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/utf8.hpp"
#include "toast/overlay_config.hpp"

namespace quivra_desktop_lib::toast {

namespace {

constexpr std::string_view kDirectoryName = ".quivra";
constexpr std::string_view kFileName = "overlay_notifications.json";

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads at most `cap` + 1 bytes, so a file that grew past the cap is noticed.
std::optional<std::string> read_capped(int fd, std::size_t cap) {
  std::string data(cap + 1, '\0');
  std::size_t filled = 0;
  while (filled < data.size()) {
    const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > cap) return std::nullopt;
  data.resize(filled);
  return data;
}

// Creates `dir` and its missing ancestors, each with mode 0700. Existing directories keep theirs.
void create_private_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> config_file_path(const Environment& env) {
  auto home = env.get("HOME");
  if (!home) home = env.get("USERPROFILE");
  if (!home) return std::nullopt;
  return std::filesystem::path(*home) / kDirectoryName / kFileName;
}

OverlayNotificationConfig load_overlay_config(const Environment& env) {
  const auto path = config_file_path(env);
  if (!path) return {};
  const FileDescriptor fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (static_cast<std::uint64_t>(info.st_size) > kOverlayConfigFileCap) return {};
  const auto text = read_capped(fd.get(), kOverlayConfigFileCap);
  if (!text || !support::is_valid_utf8(*text)) return {};
  auto config = parse_overlay_config(*text);
  if (!config) return {};
  config->sanitize_in_place();
  return *config;
}

void save_overlay_config(const Environment& env, const OverlayNotificationConfig& config) {
  const auto path = config_file_path(env);
  if (!path) return;
  const std::filesystem::path directory = path->parent_path();
  create_private_directories(directory);
  // Only a regular file is replaced; a link or anything else in its place is left alone.
  struct stat existing {};
  if (::lstat(path->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return;
  const std::string bytes =
      to_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

  // Written beside the file and renamed over it, so a crash leaves the old file or the new one.
  std::string temporary = (directory / ("." + std::string(kFileName) + ".XXXXXX")).string();
  const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) return;
  const bool written = write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (!written || ::rename(temporary.c_str(), path->c_str()) != 0) {
    (void)::unlink(temporary.c_str());
    return;
  }
  const FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) (void)::fsync(folder.get());
}

}  // namespace quivra_desktop_lib::toast
