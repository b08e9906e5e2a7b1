/*
 * Implements the GTK window shell, where every GTK and WebKit call runs on the loop thread and
 * reaches it through `queue_`. create builds all windows and routes shortcut presses and
 * second-instance launches onto the queue; load_pages_and_show later creates the web context,
 * starts pages and shows the windows visible from the start. Requests from any thread update the
 * mutex-guarded cache at once, then post an operation that finds the window by label on the loop,
 * so an operation on a destroyed window does nothing. GTK signals reach the shell through a
 * per-connection SignalTarget holding the shell and the label, and either refresh the caches or
 * post deliveries.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "shell/gtk/countdown_bar.hpp"
#include "shell/gtk/gtk_shell_parts.hpp"
#include "shell/gtk/gtk_shortcuts.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/gtk_windows.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/window_entrance.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// std::lround rounds halves away from zero: 99.5 gives 100 and -0.5 gives -1.
int to_points(double logical) {
  return static_cast<int>(std::lround(logical));
}

// Converts GDK's logical geometry to physical pixels by the monitor's integer scale factor, which
// counts as 1 if it is below 1. Example: a 1920x1080 monitor at logical (1920, 0) with scale 2
// gives x 3840, y 0, width 3840, height 2160 and scale 2.0. A null monitor gives none.
std::optional<MonitorInfo> monitor_info(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  return MonitorInfo{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                     static_cast<std::uint32_t>(area.height * scale), static_cast<double>(scale)};
}

// Null only when the display reports no primary monitor and has no monitors at all.
GdkMonitor* primary_or_first(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  return primary;
}

// How long focus changes settle before they are reported.
constexpr auto kFocusSettleTime = std::chrono::milliseconds(40);

// An empty std::function becomes a null pointer, so each delivery only needs `if (handler)` to
// skip an unset handler.
template <typename Handler>
std::shared_ptr<Handler> shared_handler(Handler handler) {
  return handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
}

}  // namespace

std::shared_ptr<GtkShell> GtkShell::create(GtkShellOptions options,
                                           std::unique_ptr<SingleInstanceGuard> guard) {
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<GtkShell> shell(new GtkShell(std::move(options)));
  shell->build_windows();
  // Each press is only posted, so the handler runs later on the loop and never inside GTK's key
  // handling; the handler arrives as a shared_ptr, so it stays alive until the posted task has
  // run.
  shell->shortcuts_ = std::make_unique<GtkShortcuts>(
      [raw = shell.get()](std::shared_ptr<ShortcutHandler> handler, ShortcutEvent event) {
        raw->queue_.post([handler = std::move(handler), event = std::move(event)] {
          // The shared_ptr is always set here; this checks that the std::function inside it is not
          // empty.
          if (*handler) (*handler)(event);
        });
      });
  if (guard) {
    shell->guard_ = std::move(guard);
    // The guard's thread ends in clean_up, before the shell can go.
    shell->guard_->listen([raw = shell.get()](std::vector<std::string> argv, std::string cwd) {
      // The handler is read under the lock when the task runs, not when listen is called, so a
      // handler set after create still receives later launches.
      raw->queue_.post([raw, argv = std::move(argv), cwd = std::move(cwd)] {
        std::shared_ptr<SecondInstanceHandler> handler;
        {
          std::lock_guard lock(raw->mutex_);
          handler = raw->second_instance_handler_;
        }
        if (handler) (*handler)(argv, cwd);
      });
    });
  }
  return shell;
}

// The creating thread becomes the loop thread; on_loop_thread compares against it.
GtkShell::GtkShell(GtkShellOptions options)
    : options_(std::move(options)), loop_thread_(std::this_thread::get_id()) {}

GtkShell::~GtkShell() {
  clean_up();
}

// The primary monitor is read once now and read again whenever a monitor is added or removed.
void GtkShell::build_windows() {
  GdkDisplay* display = gdk_display_get_default();
  const auto monitors_changed = +[](GdkDisplay*, GdkMonitor*, gpointer self) {
    static_cast<GtkShell*>(self)->refresh_primary_monitor();
  };
  g_signal_connect(display, "monitor-added", G_CALLBACK(monitors_changed), this);
  g_signal_connect(display, "monitor-removed", G_CALLBACK(monitors_changed), this);
  refresh_primary_monitor();

  for (const app::WindowRecord& record : options_.windows) {
    const std::string label(record.label);
    GtkWidget* built = build_window(record, options_.window_icon);
    // shows_only and countdown are kept only for transparent records; an empty string means none,
    // and request_visibility uses shows_only.empty() to decide whether a showing is veiled.
    Window window{.window = built,
                  .user_resizable = record.resizable,
                  .shows_only = record.transparent ? std::string(record.shows_only) : "",
                  .countdown = record.transparent ? std::string(record.countdown) : ""};
    // A later record with the same label replaces the earlier entry in both maps.
    windows_.insert_or_assign(label, std::move(window));
    {
      std::lock_guard lock(mutex_);
      // The cache starts from the record's visible flag before anything is shown, so is_visible
      // already answers with the intended state during set-up.
      cache_.insert_or_assign(label, Cached{record.visible, 0, std::nullopt});
    }
    connect_window_signals(label, built);
  }
}

void GtkShell::load_pages_and_show() {
  // Web views start only now, after set-up: the socket and the watcher never wait for WebKit's
  // processes.
  context_ = create_web_context(options_.assets, options_.website_data_directory);
  for (const app::WindowRecord& record : options_.windows) {
    const auto it = windows_.find(record.label);
    if (it == windows_.end()) continue;
    Window& window = it->second;
    // Asked to show during set-up, a window waiting for its first showing starts its page now.
    const auto& deferred = options_.pages_on_first_show;
    // A deferred window is skipped only while it has not been shown; a show requested during
    // set-up raised `showing` without starting a page, because `context_` was still null.
    if (window.showing == 0 && std::ranges::find(deferred, it->first) != deferred.end()) continue;
    start_page(it->first, window);
    // A window visible from the start appears once its page has drawn (begin_reveal).
    if (record.visible && window.showing == 0) {
      // Every show and hide raises `showing`, so callbacks that carry an older showing number can
      // tell they are stale.
      ++window.showing;
      window.awaiting_first_draw = true;
      begin_reveal(it->first, window);
      gtk_widget_show(window.window);
    }
  }
}

void GtkShell::start_page(const std::string& label, Window& window) {
  const auto record = std::ranges::find(options_.windows, label, &app::WindowRecord::label);
  // Does nothing when the label has no record or the window already has a view, so repeated calls
  // never create a second view.
  if (record == options_.windows.end() || window.view != nullptr) return;
  // One web process serves every window: a view is related to any that exists already.
  WebKitWebView* related = nullptr;
  // windows_ is ordered by label, so the related view is the one with the lowest label among
  // windows that already have a view.
  for (const auto& [other_label, other] : windows_) {
    if (other.view != nullptr) {
      related = other.view;
      break;
    }
  }
  window.view = add_web_view(window.window, *record, context_, related, options_.bridge_script,
                             options_.developer_tools);
  connect_view_signals(label, window.view);
}

// Each connection owns its own SignalTarget, which GLib deletes through the destroy notify when
// the handler is disconnected or the instance goes away. It carries the label rather than a Window
// reference, because erasing an entry from windows_ would leave such a reference dangling.
void GtkShell::connect_signal(const std::string& label, void* instance, const char* signal,
                              GCallback callback) {
  g_signal_connect_data(
      instance, signal, callback, new SignalTarget{this, label},
      [](gpointer data, GClosure*) { delete static_cast<SignalTarget*>(data); },
      static_cast<GConnectFlags>(0));
}

void GtkShell::connect_window_signals(const std::string& label, GtkWidget* window) {
  const auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
    connect_signal(label, instance, signal, callback);
  };
  // Returning TRUE stops GTK from destroying the window itself; deliver_window_event destroys it
  // later unless the handler sets prevent_close.
  connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            auto* target = static_cast<SignalTarget*>(data);
            target->shell->queue_.post([shell = target->shell, label = target->label] {
              shell->deliver_window_event(WindowEvent{label, WindowEventKind::close_requested});
            });
            return TRUE;  // decided later, from the queue
          }));
  // X and GDK report a focus move as out-and-in pairs (and more) while it settles; a window that
  // hides itself on focus loss must see only the settled state, reported once per change.
  const auto focus = +[](GtkWidget*, GdkEventFocus*, gpointer data) -> gboolean {
    auto* target = static_cast<SignalTarget*>(data);
    target->shell->queue_.post_after(
        kFocusSettleTime,
        [shell = target->shell, label = target->label] { shell->deliver_settled_focus(label); });
    return FALSE;
  };
  connect(window, "focus-in-event", G_CALLBACK(focus));
  connect(window, "focus-out-event", G_CALLBACK(focus));
  // Runs on the loop inside GTK's signal. Example: after hide() the cache holds visible=false and
  // pending_requests=1, so a "show" signal that arrives before the hide runs leaves the cached
  // value alone.
  const auto visibility = +[](GtkWidget* widget, gpointer data) {
    auto* target = static_cast<SignalTarget*>(data);
    std::lock_guard lock(target->shell->mutex_);
    const auto it = target->shell->cache_.find(target->label);
    // A change we asked for is already in the cache, and a later request may have overtaken it.
    if (it != target->shell->cache_.end() && it->second.pending_requests == 0) {
      it->second.visible = gtk_widget_get_visible(widget);
    }
  };
  connect(window, "show", G_CALLBACK(visibility));
  connect(window, "hide", G_CALLBACK(visibility));
  // Moves and resizes can put the window on another monitor.
  connect(window, "configure-event",
          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            auto* target = static_cast<SignalTarget*>(data);
            target->shell->refresh_monitors(target->label);
            return FALSE;
          }));
  connect(window, "map-event",
          G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
            auto* target = static_cast<SignalTarget*>(data);
            const auto it = target->shell->windows_.find(target->label);
            // focus_when_mapped is set by set_focus when the window was not yet mapped; it is
            // cleared before presenting, so the focus request is made again only once.
            if (it != target->shell->windows_.end() && it->second.focus_when_mapped) {
              it->second.focus_when_mapped = false;
              gtk_window_present_with_time(GTK_WINDOW(widget), GDK_CURRENT_TIME);
            }
            target->shell->refresh_monitors(target->label);
            return FALSE;
          }));
  // Both maps are emptied first, so later operations and queries see no window; the destroyed
  // event itself goes out through the queue.
  connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* target = static_cast<SignalTarget*>(data);
            GtkShell* shell = target->shell;
            shell->windows_.erase(target->label);
            {
              std::lock_guard lock(shell->mutex_);
              shell->cache_.erase(target->label);
            }
            shell->queue_.post([shell, label = target->label] {
              shell->deliver_window_event(WindowEvent{label, WindowEventKind::destroyed});
            });
          }));
}

void GtkShell::connect_view_signals(const std::string& label, WebKitWebView* view) {
  const auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
    connect_signal(label, instance, signal, callback);
  };
  connect(view, "load-changed",
          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            // Only a finished load counts; the earlier stages of loading are ignored.
            if (event != WEBKIT_LOAD_FINISHED) return;
            auto* target = static_cast<SignalTarget*>(data);
            target->shell->on_page_loaded(target->label);
            // Serving a page leaves its files' copies freed in the heap; give those pages back
            // rather than hold them for the rest of the run.
            malloc_trim(0);
          }));

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "quivra",
                                                                         nullptr);
  // The "::quivra" detail picks only messages sent to the handler registered above; returning TRUE
  // tells WebKit the reply will be given.
  connect(manager, "script-message-with-reply-received::quivra",
          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            auto* target = static_cast<SignalTarget*>(data);
            const auto it = target->shell->windows_.find(target->label);
            if (it == target->shell->windows_.end()) return FALSE;
            target->shell->on_page_message(target->label, it->second.view, value, reply);
            return TRUE;
          }));
}

// Before the window is realized it has no GdkWindow, and the cache keeps its old monitor; when GDK
// finds no monitor the cache holds none, and current_monitor then answers with the primary.
void GtkShell::refresh_monitors(const std::string& label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  GdkWindow* surface = gtk_widget_get_window(it->second.window);
  if (surface == nullptr) return;
  const auto info =
      monitor_info(gdk_display_get_monitor_at_window(gdk_display_get_default(), surface));
  std::lock_guard lock(mutex_);
  const auto cached = cache_.find(label);
  if (cached != cache_.end()) cached->second.monitor = info;
}

void GtkShell::refresh_primary_monitor() {
  const auto info = monitor_info(primary_or_first(gdk_display_get_default()));
  std::lock_guard lock(mutex_);
  primary_ = info;
}

// Queries.

bool GtkShell::window_exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return cache_.contains(label);
}

bool GtkShell::is_visible(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = cache_.find(label);
  return it != cache_.end() && it->second.visible;
}

std::optional<MonitorInfo> GtkShell::current_monitor(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = cache_.find(label);
  if (it == cache_.end()) return std::nullopt;
  return it->second.monitor ? it->second.monitor : primary_;
}

std::optional<MonitorInfo> GtkShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_;
}

bool GtkShell::on_loop_thread() const {
  return std::this_thread::get_id() == loop_thread_;
}

void GtkShell::post(std::function<void()> task) {
  queue_.post(std::move(task));
}

void GtkShell::post_after(std::chrono::nanoseconds delay, std::function<void()> task) {
  queue_.post_after(delay, std::move(task));
}

// Window requests.

void GtkShell::post_window_op(std::string_view label, std::function<void(Window&)> op) {
  // The label is copied because the caller's string_view may not live until the task runs; the
  // window is looked up only when the task runs.
  queue_.post([this, name = std::string(label), op = std::move(op)] {
    const auto it = windows_.find(name);
    if (it != windows_.end()) op(it->second);
  });
}

// The cache changes at once, so is_visible on the calling thread already reflects the request;
// pending_requests stays raised until the loop has carried it out. A label that is not in the
// cache posts nothing.
void GtkShell::request_visibility(std::string_view label, bool visible) {
  {
    std::lock_guard lock(mutex_);
    const auto it = cache_.find(label);
    if (it == cache_.end()) return;
    it->second.visible = visible;
    ++it->second.pending_requests;
  }
  queue_.post([this, name = std::string(label), visible] {
    const auto it = windows_.find(name);
    if (it != windows_.end()) {
      Window& window = it->second;
      ++window.showing;
      if (visible) {
        // A page started by this showing is drawn before the window is seen.
        if (context_ != nullptr && window.view == nullptr) {
          start_page(name, window);
          window.awaiting_first_draw = true;
        }
        if (!window.shows_only.empty() || window.awaiting_first_draw) begin_reveal(name, window);
        gtk_widget_show(window.window);
      } else {
        // Hiding drops any pending focus and the reveal state and stops the countdown and entrance
        // animations, so none of them carry over into the next showing.
        window.focus_when_mapped = false;
        window.revealed = false;
        stop_countdown(window.window);
        stop_entrance(window.window);
        gtk_widget_hide(window.window);
      }
    }
    std::lock_guard lock(mutex_);
    const auto cached = cache_.find(name);
    // Decremented even if the window was destroyed meanwhile; the find covers a cache entry erased
    // by destroy.
    if (cached != cache_.end()) --cached->second.pending_requests;
  });
}

void GtkShell::show(std::string_view label) {
  request_visibility(label, true);
}

void GtkShell::hide(std::string_view label) {
  request_visibility(label, false);
}

void GtkShell::unminimize(std::string_view label) {
  post_window_op(label, [](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
}

void GtkShell::set_focus(std::string_view label) {
  post_window_op(label, [](Window& w) {
    // Without a window manager the X server refuses focus for a window not yet on screen; the
    // map handler asks again.
    w.focus_when_mapped = !gtk_widget_get_mapped(w.window);
    gtk_window_present_with_time(GTK_WINDOW(w.window), GDK_CURRENT_TIME);
  });
}

// Uses the monitor's work area, which leaves out panels. Example: work area x 0, width 1920 and
// window width 800 give x 560; a 2000-wide window gives x 0, because std::max pins a window larger
// than the area to its left edge.
void GtkShell::center(std::string_view label) {
  post_window_op(label, [](Window& w) {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* surface = gtk_widget_get_window(w.window);
    GdkMonitor* monitor =
        surface ? gdk_display_get_monitor_at_window(display, surface) : primary_or_first(display);
    if (monitor == nullptr) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    // An entrance still running would move the window back.
    stop_entrance(w.window);
    gtk_window_move(GTK_WINDOW(w.window), area.x + std::max((area.width - width) / 2, 0),
                    area.y + std::max((area.height - height) / 2, 0));
  });
}

void GtkShell::set_size(std::string_view label, LogicalSize size) {
  post_window_op(label, [size](Window& w) {
    resize_window(w.window, to_points(size.width), to_points(size.height), w.user_resizable);
  });
}

void GtkShell::set_position(std::string_view label, LogicalPosition position) {
  post_window_op(label, [position](Window& w) {
    // An entrance still running would move it back.
    stop_entrance(w.window);
    gtk_window_move(GTK_WINDOW(w.window), to_points(position.x), to_points(position.y));
  });
}

void GtkShell::set_always_on_top(std::string_view label, bool on) {
  post_window_op(label, [on](Window& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window), on); });
}

void GtkShell::set_visible_on_all_workspaces(std::string_view label, bool on) {
  post_window_op(label, [on](Window& w) {
    if (on) {
      gtk_window_stick(GTK_WINDOW(w.window));
    } else {
      gtk_window_unstick(GTK_WINDOW(w.window));
    }
  });
}

// Handlers.

void GtkShell::set_window_event_handler(WindowEventHandler handler) {
  auto shared = shared_handler(std::move(handler));
  std::lock_guard lock(mutex_);
  window_handler_ = std::move(shared);
}

void GtkShell::set_command_handler(CommandHandler handler) {
  auto shared = shared_handler(std::move(handler));
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(shared);
}

void GtkShell::set_setup_hook(SetupHook hook) {
  auto shared = shared_handler(std::move(hook));
  std::lock_guard lock(mutex_);
  setup_hook_ = std::move(shared);
}

void GtkShell::set_run_event_handler(RunEventHandler handler) {
  auto shared = shared_handler(std::move(handler));
  std::lock_guard lock(mutex_);
  run_handler_ = std::move(shared);
}

void GtkShell::set_second_instance_handler(SecondInstanceHandler handler) {
  auto shared = shared_handler(std::move(handler));
  std::lock_guard lock(mutex_);
  second_instance_handler_ = std::move(shared);
}

void GtkShell::deliver_settled_focus(const std::string& label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  const bool focused = gtk_window_has_toplevel_focus(GTK_WINDOW(it->second.window));
  // Repeats of the last reported state are dropped, so settle checks that overlap report nothing
  // new.
  if (focused == it->second.focus_reported) return;
  it->second.focus_reported = focused;
  deliver_window_event(
      WindowEvent{label, focused ? WindowEventKind::focus_gained : WindowEventKind::focus_lost});
}

void GtkShell::deliver_window_event(WindowEvent event) {
  std::shared_ptr<WindowEventHandler> handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied under the lock and called without it, so it may call back into the
    // shell or replace itself.
    handler = window_handler_;
  }
  if (handler) (*handler)(event);
  // prevent_close is read after the handler has run, so the handler's decision is what counts.
  if (event.kind == WindowEventKind::close_requested && !event.prevent_close) {
    const auto it = windows_.find(event.label);
    // Destroying the window fires the "destroy" handler above, which erases the window and posts
    // the destroyed event.
    if (it != windows_.end()) gtk_widget_destroy(it->second.window);
  }
}

}  // namespace quivra_desktop_lib::shell::gtk
