// How the GTK shell shows a transparent window: veiled until its page has drawn what it shows.
#include <chrono>
#include <utility>

#include "shell/gtk/countdown_bar.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_shell_parts.hpp"
#include "shell/gtk/page_script.hpp"
#include "shell/gtk/window_entrance.hpp"
#include "shell/gtk/window_reveal.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// A page still loading cannot answer yet; it is asked again this often, for about two seconds.
constexpr auto kAskAgainAfter = std::chrono::milliseconds(100);
constexpr int kAskAttempts = 20;

// A page is ready to be seen once it shows its first status (or the error in its place) and any
// dialog it opens at start; merely mounted, it would still show "Loading". A page that never gets
// there is shown all the same once the script gives up waiting.
constexpr std::string_view kReadyPageSelector = "#root [data-page-ready]";

}  // namespace

void GtkShell::begin_reveal(const std::string& label, Window& window) {
  // The page draws the new element's countdown until it too has settled.
  stop_countdown(window.window);
  stop_entrance(window.window);
  // Coming up, until its page has drawn it would show black or what it showed last time. Already
  // up, its element is replaced in place and only the cut follows; where a compositor blends it,
  // the new element comes in as the first did.
  if (!window.revealed || screen_is_composited(window.window)) veil_window(window.window);
  if (window.page_loaded) {
    ask_element_box(label, window.showing, kAskAttempts);
  } else {
    // Asked before the load ends, the script would wait on the blank document in its place.
    window.ask_on_load = true;
  }
}

void GtkShell::on_page_loaded(const std::string& label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  Window& window = it->second;
  window.page_loaded = true;
  if (!std::exchange(window.ask_on_load, false)) return;
  ask_element_box(label, window.showing, kAskAttempts);
}

void GtkShell::ask_element_box(const std::string& label, std::uint64_t showing, int attempts_left) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || it->second.showing != showing) return;
  const Window& window = it->second;
  // Without a compositor the entry animation's fading pixels would show dark, or over the last
  // card: it ends at once. With one, the window plays the element's entrance where it can.
  const EntryMotion motion = !screen_is_composited(window.window) ? EntryMotion::kEnded
                             : window.shows_only.empty()          ? EntryMotion::kPlayed
                                                                  : EntryMotion::kHandedOver;
  const std::string script = element_box_script(
      window.shows_only.empty() ? kReadyPageSelector : std::string_view(window.shows_only), motion);
  call_page_script(
      window.view, script,
      [shell = weak_from_this(), label, showing, attempts_left](PageScriptResult answer) {
        if (const auto live = shell.lock()) {
          live->finish_reveal(label, showing, attempts_left, std::move(answer));
        }
      });
}

void GtkShell::finish_reveal(const std::string& label, std::uint64_t showing, int attempts_left,
                             std::expected<std::string, std::string> answer) {
  const auto it = windows_.find(label);
  // Hidden or shown again since: that showing decides.
  if (it == windows_.end() || it->second.showing != showing) return;
  Window& window = it->second;
  if (!answer) {
    if (attempts_left > 1) {
      queue_.post_after(kAskAgainAfter, [this, label, showing, attempts_left] {
        ask_element_box(label, showing, attempts_left - 1);
      });
      return;
    }
    if (!window.shows_only.empty()) return;
  }
  if (window.shows_only.empty()) {
    // A whole window is shown whole, drawn or not once the script gave up: never kept hidden.
    unveil_window(window.window, std::nullopt, false);
    window.revealed = true;
    window.awaiting_first_draw = false;
    return;
  }
  // A transparent page with nothing to show stays veiled.
  if (const auto box = read_element_box(*answer)) {
    const auto entrance = read_entrance(*answer);
    unveil_window(window.window, *box, entrance.has_value());
    if (entrance) start_entrance(window.window, *entrance);
    window.revealed = true;
    if (!window.countdown.empty()) take_over_countdown(label, showing);
  }
}

void GtkShell::take_over_countdown(const std::string& label, std::uint64_t showing) {
  const Window& window = windows_.at(label);
  const std::string script = countdown_handover_script(window.countdown);
  call_page_script(window.view, script,
                   [shell = weak_from_this(), label, showing](const PageScriptResult& answer) {
                     const auto live = shell.lock();
                     if (live && answer) live->start_countdown_if_current(label, showing, *answer);
                   });
}

void GtkShell::start_countdown_if_current(const std::string& label, std::uint64_t showing,
                                          const std::string& answer) {
  const auto it = windows_.find(label);
  // Hidden or shown again since: the page's own countdown, if any, is that showing's.
  if (it == windows_.end() || it->second.showing != showing) return;
  if (const auto bar = read_countdown_bar(answer)) start_countdown(it->second.window, *bar);
}

}  // namespace quivra_desktop_lib::shell::gtk
