/*
 * Shared state and helpers for the GUI tests. Function-local statics hold the shell, the stub log,
 * the stub state lock, the runtime folder and the product-pages flag; each is built on first call
 * and shared by every caller. StubLog and the held alert guard their data with their own mutexes,
 * so the loop thread and test threads can use them at once. page_script relies on eventually to
 * wait for a page before it runs the body.
 */
#include "shell/gtk/gui_harness.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

namespace quivra_gtk_test {

void StubLog::add(std::string line) {
  std::lock_guard lock(mutex);
  lines.push_back(std::move(line));
}

std::vector<std::string> StubLog::snapshot() {
  std::lock_guard lock(mutex);
  // Returns a copy made under the lock, so callers can iterate while handlers keep adding lines.
  return lines;
}

bool StubLog::contains(const std::string& line) {
  return count(line) > 0;
}

std::size_t StubLog::count(const std::string& line) {
  std::lock_guard lock(mutex);
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::shared_ptr<GtkShell>& shared_shell() {
  static std::shared_ptr<GtkShell> shell;
  return shell;
}

StubLog& stub_log() {
  static StubLog log;
  return log;
}

std::mutex& stub_state_lock() {
  static std::mutex lock;
  return lock;
}

std::filesystem::path& shared_runtime_directory() {
  static std::filesystem::path directory;
  return directory;
}

bool& product_pages() {
  static bool shown = false;
  return shown;
}

namespace {

struct HeldAlert {
  std::mutex mutex;
  std::string payload = "null";
};

HeldAlert& held_alert_slot() {
  static HeldAlert slot;
  return slot;
}

}  // namespace

void hold_alert(std::string payload) {
  std::lock_guard lock(held_alert_slot().mutex);
  held_alert_slot().payload = std::move(payload);
}

std::string held_alert() {
  std::lock_guard lock(held_alert_slot().mutex);
  return held_alert_slot().payload;
}

std::optional<std::string> gui_skip_reason() {
  const char* name = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset, so XOpenDisplay never falls back to a default.
  if (name == nullptr || *name == '\0') return "DISPLAY is not set (run under xvfb-run)";
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return std::string("the display ") + name + " does not open";
  // With only_if_exists set, an atom that no client has interned comes back None, the read is
  // skipped, and the display counts as having no window manager.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool managed = false;
  if (check != None &&
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success) {
    managed = count > 0;
  }
  // Freed whenever it is set, whatever the read returned.
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  if (managed) return "the display has a window manager (a real desktop)";
  return std::nullopt;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (done()) return true;
    // Asks once more at the deadline, so a condition met during the last sleep still counts; a 10
    // s limit gives about 500 tries.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::expected<std::string, std::string> page_script(const std::string& label,
                                                    const std::string& body) {
  auto& shell = shared_shell();
  const bool ready = eventually([&] {
    const auto state = shell
                           ->run_page_script(label,
                                             "return document.readyState === 'complete' && "
                                             "typeof window.__QUIVRA_HOST__ === 'object';")
                           .get();
    // An error and any answer other than "true" both mean the page is not ready yet.
    return state && *state == "true";
  });
  if (!ready) return std::unexpected("the page of " + label + " did not load");
  return shell->run_page_script(label, body).get();
}

std::filesystem::path make_private_temp_dir(const std::string& prefix) {
  std::random_device seed;
  // create_directory fails when the path already exists, so a name clash just draws another random
  // number, up to 100 times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      // The owner gets full access and group and others get none; an error here is ignored.
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
      return path;
    }
  }
  // Returns an empty path after 100 failed attempts, so callers must check for it.
  return {};
}

std::filesystem::path test_program() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace quivra_gtk_test
