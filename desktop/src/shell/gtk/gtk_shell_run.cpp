// The GTK shell's run, exit and clean-up, its tray and shortcuts, and its drivers.
#include <glib-unix.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>

#include "shell/gtk/countdown_bar.hpp"
#include "shell/gtk/gdk_x_errors.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_shell_parts.hpp"
#include "shell/gtk/gtk_shortcuts.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/primary_selection.hpp"
#include "shell/gtk/single_instance.hpp"
#include "support/trace.hpp"

namespace quivra_desktop_lib::shell::gtk {

void GtkShell::deliver_run_event(RunEvent event) {
  std::shared_ptr<RunEventHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = run_handler_;
  }
  if (handler) (*handler)(event);
}

std::expected<int, std::string> GtkShell::run() {
  if (!on_loop_thread()) return std::unexpected("The GTK shell runs on the thread that made it.");
  if (ran_) return std::unexpected("The shell has run already.");
  ran_ = true;
  queue_.post([this] { on_setup(); });
  gtk_main();
  quiet_x_errors();

  int code = kSetupFailedExitCode;
  {
    std::lock_guard lock(mutex_);
    loop_ended_ = true;
    if (!setup_error_) code = exit_request_.value_or(0);
  }
  deliver_run_event(RunEvent{RunEvent::Kind::exit, code});
  clean_up();
  if (setup_error_) return std::unexpected(*setup_error_);
  return code;
}

void GtkShell::on_setup() {
  std::shared_ptr<SetupHook> hook;
  {
    std::lock_guard lock(mutex_);
    hook = setup_hook_;
  }
  if (hook) {
    if (auto set_up = (*hook)(); !set_up) {
      setup_error_ = set_up.error();
      gtk_main_quit();
      return;
    }
  }
  load_pages_and_show();
  deliver_run_event(RunEvent{RunEvent::Kind::ready, 0});
  std::lock_guard lock(mutex_);
  setup_done_ = true;
  // An exit asked for during set-up is carried out now.
  if (exit_request_) gtk_main_quit();
}

void GtkShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (exit_request_) return;
  exit_request_ = code;
  // Before set-up is done, on_setup sees the request; after the loop, nothing is left to end.
  if (!setup_done_ || loop_ended_) return;
  const auto end_loop = [this] {
    // The last turns of the loop already see windows go.
    quiet_x_errors();
    if (gtk_main_level() > 0) gtk_main_quit();
  };
  // On the loop, at once: events already waiting (a tray host or window manager taking windows
  // down while a quit waited for the state) would otherwise be handled before the errors go
  // quiet.
  if (on_loop_thread()) {
    end_loop();
  } else {
    queue_.post(end_loop);
  }
}

namespace {

// Said before the exit, so an end that came from outside shows as one: it is a clean quit with
// status 0 like any other.
template <int SignalNumber>
gboolean quit_on_signal(gpointer shell) {
  support::trace(std::string("quitting on SIG") + sigabbrev_np(SignalNumber));
  static_cast<GtkShell*>(shell)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkShell::exit_on_termination_signals() {
  signal_sources_.push_back(g_unix_signal_add(SIGTERM, &quit_on_signal<SIGTERM>, this));
  signal_sources_.push_back(g_unix_signal_add(SIGINT, &quit_on_signal<SIGINT>, this));
  signal_sources_.push_back(g_unix_signal_add(SIGHUP, &quit_on_signal<SIGHUP>, this));
}

void GtkShell::clean_up() {
  if (cleaned_) return;
  cleaned_ = true;
  queue_.close();
  // Before the windows go: a page's selection must not outlive the run (also without an exit
  // handler, as after a failed set-up).
  (void)release_own_primary_selection();
  for (const unsigned int source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  guard_.reset();
  shortcuts_.reset();
  tray_.reset();
  std::vector<GtkWidget*> windows;
  for (auto& [label, window] : windows_) windows.push_back(window.window);
  for (GtkWidget* window : windows) gtk_widget_destroy(window);
  windows_.clear();
  g_signal_handlers_disconnect_by_data(gdk_display_get_default(), this);
  if (context_ != nullptr) {
    g_object_unref(context_);
    context_ = nullptr;
  }
}

std::expected<void, std::string> GtkShell::create_tray(TraySpec spec) {
  if (!on_loop_thread()) return std::unexpected("The tray is created on the loop thread.");
  if (auto valid = validate_tray_spec(spec); !valid) return valid;
  if (tray_) return std::unexpected("A tray exists already.");
  // Without a private folder there is nowhere safe to put the icon file for the tray host.
  if (options_.runtime_directory.empty()) spec.icon.reset();
  auto handler = std::make_shared<TrayMenuHandler>(std::move(spec.on_menu));
  auto tray =
      GtkTray::create(spec, options_.runtime_directory, [this, handler](const std::string& id) {
        queue_.post([handler, id] {
          if (*handler) (*handler)(id);
        });
      });
  if (!tray) return std::unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

void GtkShell::set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) {
  queue_.post([this, id = std::string(tray_id), text = std::string(tooltip)] {
    if (tray_ && tray_->id() == id) tray_->set_tooltip(text);
  });
}

std::expected<void, std::string> GtkShell::register_shortcut(std::string_view accelerator,
                                                             ShortcutHandler handler) {
  if (!on_loop_thread()) return std::unexpected("Shortcuts are registered on the loop thread.");
  if (!shortcuts_) return std::unexpected("The shell has ended.");
  return shortcuts_->add(accelerator, std::move(handler));
}

// Drivers.

std::future<GtkWindowFacts> GtkShell::window_facts(std::string_view label) {
  auto promise = std::make_shared<std::promise<GtkWindowFacts>>();
  auto future = promise->get_future();
  queue_.post([this, promise, name = std::string(label)] {
    GtkWindowFacts facts;
    const auto it = windows_.find(name);
    if (it != windows_.end()) {
      GtkWidget* window = it->second.window;
      GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
      facts.exists = true;
      facts.mapped = gtk_widget_get_mapped(window);
      facts.focused = gtk_window_has_toplevel_focus(GTK_WINDOW(window));
      facts.rgba_visual = rgba != nullptr && gtk_widget_get_visual(window) == rgba;
      facts.app_paintable = gtk_widget_get_app_paintable(window);
      facts.decorated = gtk_window_get_decorated(GTK_WINDOW(window));
      facts.countdown_stepping = countdown_stepping(window);
      const char* uri = it->second.view ? webkit_web_view_get_uri(it->second.view) : nullptr;
      facts.uri = uri ? uri : "";
      gtk_window_get_size(GTK_WINDOW(window), &facts.width, &facts.height);
    }
    promise->set_value(std::move(facts));
  });
  return future;
}

std::future<bool> GtkShell::close_window(std::string_view label) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  queue_.post([this, promise, name = std::string(label)] {
    const auto it = windows_.find(name);
    if (it != windows_.end()) gtk_window_close(GTK_WINDOW(it->second.window));
    promise->set_value(it != windows_.end());
  });
  return future;
}

std::future<bool> GtkShell::activate_tray_item(std::string_view id) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  queue_.post([this, promise, item = std::string(id)] {
    promise->set_value(tray_ != nullptr && tray_->activate(item));
  });
  return future;
}

std::future<std::optional<std::pair<std::string, std::vector<std::string>>>>
GtkShell::tray_contents() {
  using Contents = std::optional<std::pair<std::string, std::vector<std::string>>>;
  auto promise = std::make_shared<std::promise<Contents>>();
  auto future = promise->get_future();
  queue_.post([this, promise] {
    Contents contents;
    if (tray_) contents.emplace(tray_->title(), tray_->menu_labels());
    promise->set_value(std::move(contents));
  });
  return future;
}

}  // namespace quivra_desktop_lib::shell::gtk
