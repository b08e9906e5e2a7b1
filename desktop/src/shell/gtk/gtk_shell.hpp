#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/window_records.hpp"
#include "page/embedded_front_end.hpp"
#include "shell/gtk/main_loop_queue.hpp"
#include "shell/window_shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace quivra_desktop_lib::shell::gtk {

class GtkShortcuts;
class GtkTray;
class SingleInstanceGuard;

struct GtkShellOptions {
  // Created in this order at start; visible ones are shown when the loop runs.
  std::vector<app::WindowRecord> windows;
  // The front end, sorted by path; must outlive the shell.
  std::span<const page::EmbeddedAsset> assets;
  // Injected into every page before its own scripts.
  std::string bridge_script;
  std::optional<TrayIcon> window_icon;
  // A private folder for the tray icon file.
  std::filesystem::path runtime_directory;
  // Where pages keep their storage; none: nothing is kept on disk.
  std::optional<std::filesystem::path> website_data_directory;
  bool developer_tools = false;
  // Windows whose page starts only when they are first shown, sparing the memory of a page that
  // may never be needed; that showing waits for the page to load and draw.
  std::vector<std::string> pages_on_first_show;
};

// What a test can see of a window (read on the loop).
struct GtkWindowFacts {
  bool exists = false;
  bool mapped = false;
  bool focused = false;
  bool rgba_visual = false;
  bool app_paintable = false;
  bool decorated = false;
  // A countdown bar drawn over the page is still shrinking.
  bool countdown_stepping = false;
  std::string uri;
  int width = 0;
  int height = 0;
};

// The window shell over GTK 3 and WebKitGTK. GTK and WebKit are touched only on the loop thread
// (the thread that created the shell); every request and every delivery goes through one queue on
// that loop and never runs inside the call that made it. Visibility and monitors are answered
// from caches kept by requests and by GTK's signals.
//
// Backend notes: the tray reports no icon events and always opens its menu on a click; shortcuts
// report presses only; a close request is refused at once and the window destroyed later unless
// the handler prevents it.
class GtkShell final : public WindowShell, public std::enable_shared_from_this<GtkShell> {
 public:
  // On the thread that initialised GTK, which becomes the loop thread. Creates every window of
  // `options` with its web view. `guard` (may be null) is released when the run ends.
  [[nodiscard]] static std::shared_ptr<GtkShell> create(GtkShellOptions options,
                                                        std::unique_ptr<SingleInstanceGuard> guard);
  // On the loop thread.
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // WindowShell.
  [[nodiscard]] bool window_exists(std::string_view label) override;
  [[nodiscard]] bool is_visible(std::string_view label) override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void set_focus(std::string_view label) override;
  void center(std::string_view label) override;
  void set_size(std::string_view label, LogicalSize size) override;
  void set_position(std::string_view label, LogicalPosition position) override;
  void set_always_on_top(std::string_view label, bool on) override;
  void set_visible_on_all_workspaces(std::string_view label, bool on) override;
  [[nodiscard]] std::optional<MonitorInfo> current_monitor(std::string_view label) override;
  [[nodiscard]] std::optional<MonitorInfo> primary_monitor() override;
  [[nodiscard]] std::expected<void, std::string> emit(
      std::string_view event, const nlohmann::ordered_json& payload) override;
  void release_primary_selection() override;
  void post(std::function<void()> task) override;
  void post_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
  [[nodiscard]] bool on_loop_thread() const override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void set_command_handler(CommandHandler handler) override;
  void set_setup_hook(SetupHook hook) override;
  void set_run_event_handler(RunEventHandler handler) override;
  void set_second_instance_handler(SecondInstanceHandler handler) override;
  // On the loop thread; runs GTK's main loop.
  [[nodiscard]] std::expected<int, std::string> run() override;
  void request_exit(int code) override;
  [[nodiscard]] std::expected<void, std::string> create_tray(TraySpec spec) override;
  void set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) override;
  [[nodiscard]] std::expected<void, std::string> register_shortcut(
      std::string_view accelerator, ShortcutHandler handler) override;

  // Loop thread: SIGTERM, SIGINT and SIGHUP end the run through request_exit(0) from then on.
  void exit_on_termination_signals();

  // Drivers for tests and diagnostics, from any thread but the loop's; each future is fulfilled
  // by the loop.
  // Runs `body` as an async function in the window's page and gives its result as JSON, or the
  // error's text.
  [[nodiscard]] std::future<std::expected<std::string, std::string>> run_page_script(
      std::string_view label, std::string body);
  [[nodiscard]] std::future<GtkWindowFacts> window_facts(std::string_view label);
  // Asks to close the window as its title bar's close button would; false without the window.
  [[nodiscard]] std::future<bool> close_window(std::string_view label);
  // Activates a tray menu item as a click would; false without a tray or such an item.
  [[nodiscard]] std::future<bool> activate_tray_item(std::string_view id);
  // The tray's title and menu labels (separators "-"); none without a tray.
  [[nodiscard]] std::future<std::optional<std::pair<std::string, std::vector<std::string>>>>
  tray_contents();

 private:
  struct Window;
  struct PendingReply;
  struct SignalTarget;

  explicit GtkShell(GtkShellOptions options);
  void build_windows();
  // Loop thread, once set-up is done: loads the windows' pages (but those left for their first
  // showing) and shows the visible windows.
  void load_pages_and_show();
  // Loop thread, once the context exists: puts the page of `label` into its window.
  void start_page(const std::string& label, Window& window);
  void on_page_loaded(const std::string& label);
  void connect_signal(const std::string& label, void* instance, const char* signal,
                      void (*callback)());
  void connect_window_signals(const std::string& label, GtkWidget* window);
  void connect_view_signals(const std::string& label, WebKitWebView* view);
  void post_window_op(std::string_view label, std::function<void(Window&)> op);
  void request_visibility(std::string_view label, bool visible);
  // Loop thread: a veiled showing, in window_reveal.hpp's steps (transparent windows, and any
  // window before its page has drawn once).
  void begin_reveal(const std::string& label, Window& window);
  void ask_element_box(const std::string& label, std::uint64_t showing, int attempts_left);
  void finish_reveal(const std::string& label, std::uint64_t showing, int attempts_left,
                     std::expected<std::string, std::string> answer);
  // Loop thread: once the shown element has settled, the window paints its countdown bar.
  void take_over_countdown(const std::string& label, std::uint64_t showing);
  void start_countdown_if_current(const std::string& label, std::uint64_t showing,
                                  const std::string& answer);
  void deliver_window_event(WindowEvent event);
  void deliver_settled_focus(const std::string& label);
  void deliver_run_event(RunEvent event);
  void refresh_monitors(const std::string& label);
  void refresh_primary_monitor();
  void on_page_message(const std::string& label, WebKitWebView* view, JSCValue* value,
                       WebKitScriptMessageReply* reply);
  void answer_page(std::shared_ptr<PendingReply> pending, std::string reply_text);
  void on_setup();
  void clean_up();

  const GtkShellOptions options_;
  const std::thread::id loop_thread_;
  MainLoopQueue queue_;

  // Loop thread only. The context and the windows' views exist once set-up is done.
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, Window, std::less<>> windows_;
  std::unique_ptr<GtkTray> tray_;
  std::unique_ptr<GtkShortcuts> shortcuts_;
  std::unique_ptr<SingleInstanceGuard> guard_;
  std::vector<unsigned int> signal_sources_;
  std::optional<std::string> setup_error_;
  bool ran_ = false;
  bool cleaned_ = false;

  // Any thread, under `mutex_`: caches, handlers and the run's state.
  mutable std::mutex mutex_;
  struct Cached {
    bool visible = false;
    // Show and hide requests not yet carried out; their signals do not touch `visible`.
    int pending_requests = 0;
    std::optional<MonitorInfo> monitor;
  };
  std::map<std::string, Cached, std::less<>> cache_;
  std::optional<MonitorInfo> primary_;
  std::shared_ptr<WindowEventHandler> window_handler_;
  std::shared_ptr<CommandHandler> command_handler_;
  std::shared_ptr<SetupHook> setup_hook_;
  std::shared_ptr<RunEventHandler> run_handler_;
  std::shared_ptr<SecondInstanceHandler> second_instance_handler_;
  std::optional<int> exit_request_;
  bool setup_done_ = false;
  bool loop_ended_ = false;
};

}  // namespace quivra_desktop_lib::shell::gtk
