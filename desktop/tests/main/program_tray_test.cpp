// The program as a user starts it, with no session bus (so its tray icon is an XEmbed one), and
// tray hosts of the test's own that lose the icon the ways a host can: it lives, its icon docks
// again, and copies stay scrubbed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/child_process.hpp"
#include "platform/x11/test_display.hpp"
#include "support/masked_text.hpp"
#include "tray_host.hpp"

namespace {

using quivra_program_test::TrayHost;
using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;

// What the program's companion socket answers to `line`; empty without an answer.
std::string ask(const std::filesystem::path& socket_path, const std::string& line) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    char buffer[512];
    ssize_t got = 0;
    while (answer.find('\n') == std::string::npos && (got = read(fd, buffer, sizeof buffer)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return answer;
}

// The ci build of the program, in a throwaway home, started as a user starts it.
class Program {
 public:
  Program() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quivra-program-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    for (const char* folder : {"home", "run"}) {
      std::filesystem::create_directory(directory_ / folder);
      std::filesystem::permissions(directory_ / folder, std::filesystem::perms::owner_all);
    }
    socket_ = directory_ / "run" / "quivra.sock";
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "env", "HOME=" + (directory_ / "home").string(),
        "XDG_RUNTIME_DIR=" + (directory_ / "run").string(), "QUIVRA_SOCKET=" + socket_.string(),
        // No session bus: no StatusNotifier host can be found, and the tray is an XEmbed icon.
        "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1", "/bin/sh", "-c", "exec \"$0\" 2>&1",
        QUIVRA_DESKTOP_PROGRAM});
  }
  ~Program() {
    process_.reset();
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  [[nodiscard]] bool answers() const {
    return ask(socket_, "{\"op\":\"ping\"}\n").find("\"ok\":true") != std::string::npos;
  }
  [[nodiscard]] bool running() const { return !process_->wait(std::chrono::milliseconds(0)); }
  // Its exit status after SIGTERM.
  std::optional<int> end() {
    kill(process_->pid(), SIGTERM);
    return process_->wait(std::chrono::seconds(30));
  }
  // What it wrote so far, both streams.
  [[nodiscard]] std::string output() const { return process_->output(); }

 private:
  std::filesystem::path directory_;
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> process_;
};

// Whether a copy of `text` made by another program is taken and scrubbed: the copier loses the
// clipboard, and a paste holds the text's own words without its address.
::testing::AssertionResult scrubbed(const std::string& label) {
  const std::string text = label + " write to anna.tray@example.ch today.";
  ChildProcess copier({QUIVRA_CLIPBOARD_PEER, "own", "0", quivra_test::masked_hex(text)});
  if (!eventually([&] { return copier.wait(std::chrono::milliseconds(0)).has_value(); })) {
    return ::testing::AssertionFailure() << label << " was not taken from its copier";
  }
  const auto pasted = quivra_x11_test::run_to_end({QUIVRA_CLIPBOARD_PEER, "paste"});
  std::string paste = quivra_test::masked_bytes(pasted.output);
  for (char& c : paste) c = static_cast<char>(c ^ quivra_test::kMask);
  if (paste.find(label) == std::string::npos || paste.find("@example.ch") != std::string::npos) {
    return ::testing::AssertionFailure()
           << label << " pasted as " << paste.size() << " bytes, "
           << (paste.find(label) == std::string::npos ? "without" : "with")
           << " its words, not scrubbed";
  }
  return ::testing::AssertionSuccess();
}

// How a tray host loses the icon it docked.
enum class Loss { embedder_destroyed, host_ends_without_save_set, host_ends_with_save_set };

struct LossCase {
  const char* how;
  Loss loss;
};

TEST(ProgramTrayTest, TheIconOutlivesItsTrayHostAndCopiesStayScrubbed) {
  if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
  const LossCase cases[] = {
      {"the host destroys the icon's embedder", Loss::embedder_destroyed},
      {"the host ends without the icon in its save-set", Loss::host_ends_without_save_set},
      {"the host ends with the icon in its save-set", Loss::host_ends_with_save_set},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.how);
    Program program;
    ASSERT_TRUE(eventually([&] { return program.answers(); }, std::chrono::seconds(60)))
        << program.output();
    auto host = std::make_unique<TrayHost>(c.loss == Loss::host_ends_with_save_set);
    ASSERT_TRUE(host->running());
    ASSERT_NE(host->dock_next(), 0U) << "the icon never asked to dock";
    EXPECT_TRUE(eventually([&] { return host->holds_icon(); }));
    EXPECT_TRUE(scrubbed("First tray copy:"));

    if (c.loss == Loss::embedder_destroyed) {
      host->destroy_embedder();
    } else {
      host->end();
    }
    // The same host, or the next one to start, docks the icon again.
    if (c.loss != Loss::embedder_destroyed) host = std::make_unique<TrayHost>();
    ASSERT_TRUE(host->running());
    EXPECT_NE(host->dock_next(), 0U) << "the icon did not ask to dock again";
    EXPECT_TRUE(eventually([&] { return host->holds_icon(); }));

    EXPECT_TRUE(program.running()) << program.output();
    EXPECT_TRUE(scrubbed("Next tray copy:"));
    EXPECT_TRUE(program.answers());
    host.reset();
    EXPECT_EQ(program.end(), 0) << program.output();
  }
}

}  // namespace
