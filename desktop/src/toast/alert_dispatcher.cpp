/*
 * Shows clipboard alerts as a native notification, an overlay window or both, and keeps the latest
 * payload in app state. dispatch_clipboard_alert numbers each alert from the shared alert
 * generation counter and builds the payload with a collapsed preview. It then passes the payload
 * to the platform notifier and to show_overlay according to the delivery mode. show_overlay sizes
 * and places the toast window and schedules its hide, which acts only while the generation is
 * unchanged; hide_toast_now raises the generation and hides at once.
 */
#include "toast/alert_dispatcher.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace quivra_desktop_lib::toast {

namespace {

constexpr double kEdgeMargin = 24;
constexpr double kTopMargin = 54;
constexpr double kBottomMargin = 44;

void show_overlay(const AppHandle& app, const OverlayNotificationConfig& config,
                  const ToastNotificationPayload& payload) {
  shell::WindowShell& shell = app.shell();
  if (!shell.window_exists(kToastWindowLabel)) return;
  const shell::LogicalSize size = overlay_size(config.style);
  shell.set_size(kToastWindowLabel, size);
  auto monitor = shell.current_monitor(kToastWindowLabel);
  // Falls back from the window's current monitor to the primary one, and centers the window only
  // when neither is known.
  if (!monitor) monitor = shell.primary_monitor();
  if (monitor) {
    shell.set_position(kToastWindowLabel, overlay_position(config.position, *monitor, size));
  } else {
    shell.center(kToastWindowLabel);
  }
  shell.set_always_on_top(kToastWindowLabel, true);
  shell.set_visible_on_all_workspaces(kToastWindowLabel, true);
  (void)shell.emit(kToastShowEvent, to_json(payload));
  shell.show(kToastWindowLabel);

  // The hide runs on the loop; it holds the shell weakly so a pending timer never keeps the shell
  // alive, and acts only if no newer alert or hide raised the generation meanwhile.
  const std::uint64_t generation = payload.id;
  std::weak_ptr<shell::WindowShell> weak_shell = app.shell_ptr();
  // The counter is held through shared ownership, so the timer can still read it when it fires.
  std::shared_ptr<std::atomic<std::uint64_t>> counter = app.alert_generation_ptr();
  shell.post_after(std::chrono::milliseconds(config.duration_ms) + kOverlayHideGrace,
                   [weak_shell, counter, generation] {
                     if (counter->load() != generation) return;
                     if (auto live = weak_shell.lock()) live->hide(kToastWindowLabel);
                   });
}

}  // namespace

shell::LogicalSize overlay_size(std::string_view style) {
  if (style == "big_banner") return {516, 212};
  if (style == "apple_notification") return {396, 118};
  if (style == "small_banner") return {412, 86};
  // Any other style gets the default 456 by 184 size.
  return {456, 184};
}

shell::LogicalPosition overlay_position(std::string_view position,
                                        const shell::MonitorInfo& monitor,
                                        shell::LogicalSize size) {
  // Monitor values are divided by the scale factor to get logical units; a zero or negative factor
  // counts as 1. Example: a 2880 by 1800 monitor at 0,0 with scale 2 is 1440 by 900 logical. The
  // default 456 by 184 window then goes to 960,54 for top_right, 492,672 for bottom_center and
  // 492,358 when centered.
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  const double x = monitor.x / scale;
  const double y = monitor.y / scale;
  const double width = monitor.width / scale;
  const double height = monitor.height / scale;
  // The clamps keep a window larger than the monitor at the monitor's left or top edge rather than
  // off screen.
  const double cx = std::max((width - size.width) / 2, 0.0);
  const double cy = std::max((height - size.height) / 2, 0.0);
  const double right = std::max(x + width - size.width - kEdgeMargin, x);
  const double bottom = std::max(y + height - size.height - kBottomMargin, y);
  if (position == "top_left") return {x + kEdgeMargin, y + kTopMargin};
  if (position == "top_center") return {x + cx, y + kTopMargin};
  if (position == "top_right") return {right, y + kTopMargin};
  if (position == "bottom_left") return {x + kEdgeMargin, bottom};
  if (position == "bottom_center") return {x + cx, bottom};
  if (position == "bottom_right") return {right, bottom};
  return {x + cx, y + cy};
}

std::optional<std::string> collapse_preview(std::string_view text) {
  // Joins the words with single spaces, stopping once one character past the limit is known.
  std::string out;
  out.reserve(std::min(text.size(), (kPreviewCharacters + 1) * 4) + 4);
  std::size_t characters = 0;
  std::size_t cut = 0;  // byte length of the first kPreviewCharacters characters
  bool pending_space = false;
  std::size_t pos = 0;
  const auto take = [&](char32_t cp) {
    support::append_utf8(out, cp);
    if (++characters == kPreviewCharacters) cut = out.size();
  };
  // decode_utf8 moves pos past each character. White space only marks that a space is due, so runs
  // of it collapse to one space, and leading or trailing white space is never written.
  while (pos < text.size() && characters <= kPreviewCharacters) {
    const char32_t cp = support::decode_utf8(text, pos);
    if (support::is_white_space(cp)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      take(U' ');
      pending_space = false;
      if (characters > kPreviewCharacters) break;
    }
    take(cp);
  }
  if (out.empty()) return std::nullopt;
  // With a limit of N, exactly N characters come back whole. N + 1 or more are cut back to the
  // first N, whose byte length is in cut, followed by an ellipsis.
  if (characters > kPreviewCharacters) {
    out.resize(cut);
    out += "\u2026";
  }
  return out;
}

void dispatch_clipboard_alert(const AppHandle& app, const OverlayNotificationConfig& config,
                              std::string kind, std::string title, std::string message,
                              std::string source_app, std::uint64_t token_count,
                              std::int64_t byte_delta, std::optional<std::string> safe_preview) {
  if (!config.enabled) return;
  // fetch_add returns the old value, so adding 1 gives the counter's new value; show_overlay's
  // timer compares against it.
  const std::uint64_t generation = app.alert_generation().fetch_add(1) + 1;

  std::optional<std::string> preview;
  // kind is compared here, before it is moved into the payload. Other kinds carry no preview even
  // when one is passed.
  if (kind == "pii_removed" && safe_preview) preview = collapse_preview(*safe_preview);

  ToastNotificationPayload payload{
      .id = generation,
      .kind = std::move(kind),
      .title = std::move(title),
      .subtitle = std::move(message),
      .app_name = std::move(source_app),
      .token_count = token_count,
      .byte_delta = byte_delta,
      .safe_preview = std::move(preview),
      .style = config.style,
      .position = config.position,
      .duration_ms = config.duration_ms,
  };

  if (auto last = app.state<LastToastState>()) {
    auto slot = last->slot.lock();
    // A faulted slot is left as the failed holder left it.
    if (!slot.poisoned()) *slot = payload;
  }

  // "both" selects both channels, "apple_notification" only the native one, and "native_always"
  // only the overlay. Any other mode shows nothing, though the generation has been raised and the
  // payload recorded.
  const bool native =
      config.delivery_mode == "both" || config.delivery_mode == "apple_notification";
  const bool overlay = config.delivery_mode == "both" || config.delivery_mode == "native_always";
  if (native) {
    std::string_view body = payload.safe_preview ? *payload.safe_preview : payload.subtitle;
    if (payload.kind == "blocked") body = kBlockedNotificationBody;
    app.platform().post_notification(payload.title, payload.app_name, body);
  }
  if (overlay) show_overlay(app, config, payload);
}

void hide_toast_now(const AppHandle& app) {
  // Raising the generation turns every hide already scheduled by show_overlay into a no-op.
  app.alert_generation().fetch_add(1);
  if (app.shell().window_exists(kToastWindowLabel)) app.shell().hide(kToastWindowLabel);
}

}  // namespace quivra_desktop_lib::toast
