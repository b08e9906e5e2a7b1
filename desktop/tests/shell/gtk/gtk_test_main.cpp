// The GTK shell's test program. Plain tests run as usual. With --gui, main starts the GTK shell
// with stub handlers (the application's own are not part of these tests), runs the tests on a
// worker thread while the loop runs here, and ends the run with their result; with
// --gui --product-pages the shell shows the product's own windows and front end instead of the
// fixture's. Two further modes
// serve as child processes: --second-launch DIR, --app DIR MARKER and --tray-quit-app DIR MARKER.
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/default_icon.hpp"
#include "app/identity.hpp"
#include "app/window_records.hpp"
#include "page/bridge_script.hpp"
#include "shell/gtk/gtk_start.hpp"
#include "shell/gtk/gui_harness.hpp"
#include "shell/gtk/single_instance.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace quivra_desktop_lib::page {
EmbeddedFrontEnd gui_front_end() noexcept;
}

namespace {

using namespace quivra_desktop_lib;
using namespace quivra_desktop_lib::shell;
using gtk::GtkShell;
using quivra_gtk_test::stub_log;

constexpr int kSkipped = 77;

std::string current_directory() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

gtk::GtkShellOptions test_options(std::vector<app::WindowRecord> windows,
                                  std::filesystem::path runtime_directory) {
  gtk::GtkShellOptions options;
  options.windows = std::move(windows);
  options.assets = page::gui_front_end().assets;
  options.bridge_script = page::web_view_bridge_script();
  const app::RgbaImage icon = app::default_window_icon();
  options.window_icon = TrayIcon{icon.width, icon.height,
                                 std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end())};
  options.runtime_directory = std::move(runtime_directory);
  options.developer_tools = false;
  return options;
}

// Command stubs: enough to drive the bridge the way the application's dispatcher will.
bool stub_command(CommandInvocation& call, GtkShell& shell) {
  stub_log().add("command " + call.name + " from " + call.window);
  if (call.name == "get_desktop_status") {
    call.reply.ok({{"version", app::kVersion}, {"os", "linux"}});
    return true;
  }
  if (call.name == "hud_paste_entry") {
    // As the real paste does: everything under the state lock, including hiding the window whose
    // focus loss takes the same lock.
    std::lock_guard lock(quivra_gtk_test::stub_state_lock());
    shell.hide("hud");
    (void)shell.emit("quivra://history-updated", "Armed Safe Twin for External App");
    call.reply.ok("Armed Safe Twin for External App");
    return true;
  }
  if (call.name == "get_last_toast_payload") {
    call.reply.ok(nlohmann::ordered_json::parse(quivra_gtk_test::held_alert()));
    return true;
  }
  if (call.name == "hide_toast_overlay") {
    shell.hide("toast");
    call.reply.ok(nullptr);
    return true;
  }
  if (call.name == "echo_later") {
    // Answered from another thread, as asynchronous commands are.
    std::thread([reply = std::move(call.reply), args = call.args.dump()]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply.ok(nlohmann::ordered_json::parse(args));
    }).detach();
    return true;
  }
  return false;
}

void install_stubs(GtkShell& shell) {
  shell.set_command_handler(
      [&shell](CommandInvocation& call) { return stub_command(call, shell); });
  shell.set_window_event_handler([&shell](WindowEvent& event) {
    static const char* const kNames[] = {"focus_gained", "focus_lost", "close_requested",
                                         "destroyed"};
    stub_log().add("window " + std::string(kNames[static_cast<int>(event.kind)]) + " " +
                   event.label);
    if (event.kind == WindowEventKind::close_requested) {
      event.prevent_close = true;
      shell.hide(event.label);
    }
    if (event.kind == WindowEventKind::focus_lost && event.label == "hud") {
      std::lock_guard lock(quivra_gtk_test::stub_state_lock());
      shell.hide("hud");
    }
  });
  shell.set_second_instance_handler(
      [&shell](const std::vector<std::string>& argv, const std::string& cwd) {
        std::string line = "second";
        for (const auto& argument : argv) line += " " + argument;
        stub_log().add(line + " in " + cwd);
        shell.unminimize("main");
        shell.show("main");
        shell.set_focus("main");
      });
}

// Runs in every product page from its start: notes, once per display frame, what the page's live
// region holds ("absent", "empty", "text"; "replaced" when another node took its place), until it
// holds text. A frame callback runs before that frame is drawn, so an "empty" entry before the
// first "text" one is a frame drawn with the region empty.
constexpr const char* kLiveRegionFrames = R"(
(() => {
  const frames = [];
  window.__quivraRegionFrames = frames;
  let first = null;
  const note = () => {
    const region = document.querySelector('[aria-live]');
    if (region && !first) first = region;
    const state = !region ? 'absent' : region !== first ? 'replaced'
        : region.textContent === '' ? 'empty' : 'text';
    if (frames[frames.length - 1] !== state) frames.push(state);
    if (state !== 'text') requestAnimationFrame(note);
  };
  requestAnimationFrame(note);
})();)";

gtk::GtkShellOptions fixture_options(const std::filesystem::path& runtime) {
  const auto records = app::window_records();
  std::vector<app::WindowRecord> windows(records.begin(), records.end());
  // A hidden window whose page starts on its first showing, beside the application's three.
  app::WindowRecord late = *app::find_window("hud");
  late.label = "late";
  late.title = "Quivra Late Page";
  windows.push_back(late);
  auto options = test_options(std::move(windows), runtime);
  options.pages_on_first_show = {"late"};
  return options;
}

gtk::GtkShellOptions product_page_options(const std::filesystem::path& runtime) {
  auto options = gtk::product_shell_options(Environment::with({}));
  options.runtime_directory = runtime;
  options.developer_tools = false;
  options.bridge_script += kLiveRegionFrames;
  return options;
}

int gui_main(bool product_pages) {
  if (const auto reason = quivra_gtk_test::gui_skip_reason()) {
    std::cout << "GUI tests skipped: " << *reason << "\n";
    return kSkipped;
  }
  const auto runtime = quivra_gtk_test::make_private_temp_dir("quivra-gtk-test");
  quivra_gtk_test::shared_runtime_directory() = runtime;
  quivra_gtk_test::product_pages() = product_pages;
  auto options = product_pages ? product_page_options(runtime) : fixture_options(runtime);
  options.website_data_directory = runtime / "web";
  auto start =
      gtk::start_gtk_shell(std::move(options), {"quivra_gtk_shell_tests"}, current_directory());
  if (!start || !start->shell) {
    std::cerr << "the GTK shell did not start: " << (start ? "handed over" : start.error()) << "\n";
    return 1;
  }
  auto& shell = quivra_gtk_test::shared_shell();
  shell = start->shell;
  install_stubs(*shell);

  int result = 1;
  std::thread tests;
  shell->set_setup_hook([&]() -> std::expected<void, std::string> {
    tests = std::thread([&] {
      result = RUN_ALL_TESTS();
      quivra_gtk_test::shared_shell()->request_exit(result == 0 ? 0 : 1);
    });
    return {};
  });
  const auto ran = shell->run();
  if (tests.joinable()) tests.join();
  shell.reset();
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  if (!ran) {
    std::cerr << "the GTK shell's run failed: " << ran.error() << "\n";
    return 1;
  }
  return result;
}

// A later launch: hands its arguments to the instance holding `directory`. 0 when it did.
int second_launch_main(const std::filesystem::path& directory, std::vector<std::string> argv) {
  auto claim = gtk::SingleInstanceGuard::claim(directory, argv, current_directory());
  if (!claim) {
    std::cerr << claim.error() << "\n";
    return 4;
  }
  return claim->handed_over ? 0 : 3;
}

// A whole shell; prints READY once running and removes `marker` at exit. With `tray_quit`, it has
// all three windows, shows the quick-paste and alert windows once ready, and SIGUSR1 clicks its
// tray's quit item, which asks the shell to exit as the application's does.
int app_main(const std::filesystem::path& directory, const std::filesystem::path& marker,
             bool tray_quit) {
  const auto records = app::window_records();
  std::vector<app::WindowRecord> windows = {*app::find_window("main")};
  if (tray_quit) windows.assign(records.begin(), records.end());
  auto options = test_options(std::move(windows), directory);
  auto start = gtk::start_gtk_shell(std::move(options), {"quivra"}, current_directory());
  if (!start) {
    std::cerr << start.error() << "\n";
    return 2;
  }
  if (!start->shell) return 3;
  GtkShell& shell = *start->shell;
  shell.set_run_event_handler([&](const RunEvent& event) {
    if (event.kind == RunEvent::Kind::ready) {
      if (tray_quit) {
        TraySpec spec;
        spec.id = "quivra-tray";
        spec.tooltip = "Quivra";
        spec.menu = {{TrayMenuEntry::Kind::item, "quit", "Quit Quivra (Zeroize RAM)"}};
        spec.on_menu = [&shell](const std::string& id) {
          if (id == "quit") shell.request_exit(0);
        };
        if (!shell.create_tray(std::move(spec))) std::exit(4);
        shell.show("hud");
        shell.show("toast");
        g_unix_signal_add(
            SIGUSR1,
            +[](gpointer data) -> gboolean {
              (void)static_cast<GtkShell*>(data)->activate_tray_item("quit");
              return G_SOURCE_REMOVE;
            },
            &shell);
      }
      std::cout << "READY" << std::endl;
    } else {
      std::error_code ignored;
      std::filesystem::remove(marker, ignored);
    }
  });
  const auto ran = shell.run();
  start->shell.reset();
  return ran ? *ran : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the shell's display is read by a thread of its own too.
  XInitThreads();
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 3 && args[1] == "--second-launch") {
    return second_launch_main(args[2], {args.begin() + 1, args.end()});
  }
  if (args.size() >= 4 && args[1] == "--app") return app_main(args[2], args[3], false);
  if (args.size() >= 4 && args[1] == "--tray-quit-app") return app_main(args[2], args[3], true);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--gui") {
    return gui_main(argc >= 3 && std::string_view(argv[2]) == "--product-pages");
  }
  return RUN_ALL_TESTS();
}
