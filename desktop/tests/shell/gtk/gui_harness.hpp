#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.hpp"

namespace quivra_gtk_test {

using quivra_desktop_lib::shell::gtk::GtkShell;

// What the stub handlers of the shared shell saw, in order; lines like "window focus_lost hud",
// "command get_desktop_status from main", "menu toggle", "second quivra --x /tmp".
struct StubLog {
  std::mutex mutex;
  std::vector<std::string> lines;

  void add(std::string line);
  [[nodiscard]] std::vector<std::string> snapshot();
  [[nodiscard]] bool contains(const std::string& line);
  [[nodiscard]] std::size_t count(const std::string& line);
};

// The shell every Gui test drives, run by the program's main with stub handlers; null unless the
// program runs with --gui.
std::shared_ptr<GtkShell>& shared_shell();
StubLog& stub_log();
// The lock the stub command and window handlers share, standing in for the application's state
// lock.
std::mutex& stub_state_lock();
// The folder the shared shell's single-instance guard lives in.
std::filesystem::path& shared_runtime_directory();
// Whether the shared shell shows the product's own pages (--gui --product-pages) rather than the
// fixture front end; set before the tests run.
bool& product_pages();
// The alert the stub answers `get_last_toast_payload` with, as JSON text; "null" until set.
void hold_alert(std::string payload);
[[nodiscard]] std::string held_alert();

// Why display tests cannot run here: no DISPLAY, a display that does not open, or one with a
// window manager (a real desktop, never to be driven by a test). None when they can.
std::optional<std::string> gui_skip_reason();

// Polls `done` until it holds or `limit` passes; its last answer.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs `body` (an async function body) in the page of `label`, waiting first until the page has
// loaded with its bridge. The result as JSON, or the error text.
std::expected<std::string, std::string> page_script(const std::string& label,
                                                    const std::string& body);

// A fresh private folder under the system's temporary folder.
std::filesystem::path make_private_temp_dir(const std::string& prefix);

// This test program, for child processes.
std::filesystem::path test_program();

}  // namespace quivra_gtk_test

// Skips a Gui test when the program was not started with --gui.
#define QUIVRA_REQUIRE_SHELL()                                           \
  do {                                                                   \
    if (!quivra_gtk_test::shared_shell()) GTEST_SKIP() << "needs --gui"; \
  } while (false)

// Skips a Gui test unless the shared shell shows the product's own pages.
#define QUIVRA_REQUIRE_PRODUCT_PAGES()                                         \
  do {                                                                         \
    if (!quivra_gtk_test::shared_shell() || !quivra_gtk_test::product_pages()) \
      GTEST_SKIP() << "needs --gui --product-pages";                           \
  } while (false)
