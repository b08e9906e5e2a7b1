// After a shred no real value is left anywhere in the process's memory: values copied through the
// real X clipboard, pasted back from it and sent over the companion socket are looked for in every
// readable, writable mapping, the stacks of ended threads and the X library's buffers included.
//
// A program of its own: its allocator overwrites every freed block, as the product's does (the
// C library's setting in an ordinary build, the sanitizer's fill in a sanitized one, whose
// quarantine then holds only filled blocks), so what the scan finds is what the product would
// keep. The sanitizers lay out stack frames differently, so scripts/test.sh also runs it in the
// optimised build, where what a thread leaves on its stack sits where the product's would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/global_shortcuts.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "environment.hpp"
#include "ipc_socket/socket_server.hpp"
#include "platform/make_desktop_platform.hpp"
#include "platform/x11/child_process.hpp"
#include "platform/x11/test_display.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/masked_text.hpp"
#include "support/memory_scan.hpp"
#include "support/temp_dir.hpp"
#include "support/wipe_on_free.hpp"
#include "toast/toast_payload.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks are filled as the product's allocator fills them; frames stay on the real stack.
extern "C" const char* __asan_default_options() {
  return "max_free_fill_size=2147483647:free_fill_byte=165:detect_stack_use_after_return=0";
}
#endif

namespace quivra_desktop_lib {
namespace {

using quivra_test::masked_bytes;
using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;

// The planted values, masked: two IBANs and two e-mail addresses. Only the helper programs ever
// hold them unmasked, in their own processes.
struct Planted {
  const char* kind;
  const char* masked_hex;
};
constexpr Planted kClipboardIban{"IBAN copied", "191263696a6a6d6c686a6b6b6c6869626f68636f6d"};
constexpr Planted kClipboardMail{"e-mail copied", "303b343b742c353d3f361a3f223b372a363f7435283d"};
constexpr Planted kSocketIban{"IBAN sent", "1e1f6263696d6a6e6a6a6e6e6a6f69686a6b696a6a6a"};
constexpr Planted kSocketMail{"e-mail sent", "373b283b74322f383f281a3f223b372a363f74343f2e"};
constexpr Planted kAll[] = {kClipboardIban, kClipboardMail, kSocketIban, kSocketMail};

// Requests, masked: a scrub of a text holding the socket's two values, a rehydration of a reply
// holding all four placeholders, and the shred.
constexpr const char* kSanitizeRequest =
    "2178352a786078293b34332e33203f7876782e3f222e7860780a3b237a1e1f6263696d6a6e6a6a6e6e6a6f69686a"
    "6b696a6a6a7a3b343e7a2d28332e3f7a2e357a373b283b74322f383f281a3f223b372a363f74343f2e7827";
constexpr const char* kRehydrateRequest =
    "2178352a786078283f32233e283b2e3f7876782e3f222e786078011f171b1316056b077a011f171b13160568077a"
    "0113181b14056b077a0113181b140568077827";
constexpr const char* kShredRequest = "2178352a7860782932283f3e7827";

std::vector<std::string> masked_values() {
  std::vector<std::string> values;
  for (const Planted& planted : kAll) values.push_back(masked_bytes(planted.masked_hex));
  return values;
}

class X11MemoryAfterShred : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
    auto made = platform::make_desktop_platform(
        Environment::with({{"DISPLAY", quivra_x11_test::test_display_name()}}));
    ASSERT_TRUE(made.has_value()) << made.error();
    const auto clock = quivra_core::system_clock_source();
    shell_ = std::make_shared<shell::headless::HeadlessShell>(clock);
    app_.emplace(shell_, *made, clock, Environment::with({}));
    state_ = std::make_shared<state::DesktopState>(clock, app_->environment());
    lock_state(*state_)->tiers.tier2_gliner_enabled = false;
    app_->manage(state_);
    app_->manage(std::make_shared<toast::LastToastState>());

    socket_ = dir_.path() / "run" / "quivra.sock";
    auto server = ipc_socket::start_socket_server(socket_, *app_, state_);
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
    // The product's watcher: a thread of its own for the rest of the program.
    ASSERT_TRUE(clipboard::start_mode2_watcher(*app_).has_value());
    std::promise<void> registered;
    shell_->post([&] {
      app::setup_global_shortcuts(*app_);
      registered.set_value();
    });
    registered.get_future().wait();
  }

  // One exchange through the peer program; its reply, masked.
  std::string exchange(const char* masked_request) {
    ChildProcess peer({QUIVRA_SOCKET_PEER, socket_.string(), masked_request});
    EXPECT_EQ(peer.wait(std::chrono::seconds(10)), 0);
    return masked_bytes(peer.output());
  }

  quivra_desktop_lib::testing::TempDir dir_;
  std::filesystem::path socket_;
  std::shared_ptr<shell::headless::HeadlessShell> shell_;
  std::optional<AppHandle> app_;
  std::shared_ptr<state::DesktopState> state_;
  std::optional<ipc_socket::SocketServerHandle> server_;
};

TEST_F(X11MemoryAfterShred, NoPlantedValueRemains) {
  const std::vector<std::string> values = masked_values();
  const auto holds_values = [&](const std::string& masked, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
      SCOPED_TRACE(kAll[i].kind);
      EXPECT_NE(masked.find(values[i]), std::string::npos);
    }
  };
  {
    // The copy: another program takes the clipboard; the watcher reads and scrubs it, and the
    // program ends when the watcher's safe text takes its place.
    const std::string copied =
        std::string(kClipboardIban.masked_hex) + "7a" + std::string(kClipboardMail.masked_hex);
    ChildProcess owner({QUIVRA_CLIPBOARD_PEER, "own", "0", copied});
    ASSERT_TRUE(eventually([&] { return owner.wait(std::chrono::milliseconds(0)).has_value(); },
                           std::chrono::seconds(20)));
  }
  // The rehydrate shortcut puts the real text on the clipboard, and another program pastes it.
  ASSERT_TRUE(shell_->press_shortcut("CmdOrCtrl+Shift+R"));
  shell_->drain();
  // As STRING too, so the item also holds its converted copy of the text when the shred comes.
  for (const char* target : {"UTF8_STRING", "STRING"}) {
    SCOPED_TRACE(target);
    ChildProcess paster({QUIVRA_CLIPBOARD_PEER, "paste", target});
    ASSERT_EQ(paster.wait(std::chrono::seconds(10)), 0) << paster.output();
    holds_values(masked_bytes(paster.output()), 0, 2);
  }
  exchange(kSanitizeRequest);
  holds_values(exchange(kRehydrateRequest), 0, 4);
  // The control: each value is in memory before the shred (the vault holds it).
  const auto before = quivra_test::find_in_own_memory(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_FALSE(before[i].empty()) << kAll[i].kind << " was never in memory";
  }

  // The socket's threads are kept for the next connection; each closes its connection only after
  // wiping its stack, so the peer's end is the sign that the stack is clean.
  exchange(kShredRequest);
  const auto after = quivra_test::find_in_own_memory(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (const quivra_test::MemoryHit& hit : after[i]) {
      ADD_FAILURE() << kAll[i].kind << " still at 0x" << std::hex << hit.address << " in "
                    << hit.mapping;
    }
  }
}

}  // namespace
}  // namespace quivra_desktop_lib

int main(int argc, char** argv) {
  // Before anything allocates, as the product's main does.
  quivra_desktop_lib::support::ensure_wipe_on_free(argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
