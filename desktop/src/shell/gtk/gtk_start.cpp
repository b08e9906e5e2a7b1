#include "shell/gtk/gtk_start.hpp"

#include <gtk/gtk.h>

#include "app/default_icon.hpp"
#include "app/identity.hpp"
#include "page/bridge_script.hpp"
#include "page/embedded_front_end.hpp"
#include "shell/gtk/gdk_x_errors.hpp"
#include "shell/gtk/private_directory.hpp"
#include "shell/gtk/process_hardening.hpp"
#include "shell/gtk/sent_event_filter.hpp"
#include "shell/gtk/single_instance.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

#ifdef NDEBUG
constexpr bool kHardenProcess = true;
#else
constexpr bool kHardenProcess = false;
#endif

std::optional<std::filesystem::path> website_data_directory(const Environment& environment) {
  const auto data_home = environment.get("XDG_DATA_HOME");
  if (data_home && !data_home->empty() && data_home->front() == '/') {
    return std::filesystem::path(*data_home) / "quivra" / "web";
  }
  const auto home = environment.get("HOME");
  if (home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / ".local" / "share" / "quivra" / "web";
  }
  return std::nullopt;
}

}  // namespace

GtkShellOptions product_shell_options(const Environment& environment) {
  GtkShellOptions options;
  const auto records = app::window_records();
  options.windows.assign(records.begin(), records.end());
  // A window that shows only a page element appears once that element is drawn anyway, so a page
  // started on its first showing costs that showing only the load; until then it costs nothing.
  for (const app::WindowRecord& record : records) {
    if (record.transparent && !record.shows_only.empty()) {
      options.pages_on_first_show.emplace_back(record.label);
    }
  }
  options.assets = page::embedded_front_end().assets;
  options.bridge_script = page::web_view_bridge_script();
  const app::RgbaImage icon = app::default_window_icon();
  options.window_icon = TrayIcon{icon.width, icon.height,
                                 std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end())};
  options.runtime_directory = runtime_directory(environment);
  options.website_data_directory = website_data_directory(environment);
  options.developer_tools = app::kDeveloperToolsEnabled;
  return options;
}

std::expected<GtkStart, std::string> start_gtk_shell(GtkShellOptions options,
                                                     const std::vector<std::string>& argv,
                                                     const std::string& cwd) {
  if (kHardenProcess) (void)harden_process();

  GtkStart start;
  std::unique_ptr<SingleInstanceGuard> guard;
  auto claim = SingleInstanceGuard::claim(options.runtime_directory, argv, cwd);
  if (!claim) {
    start.guard_warning = claim.error();
  } else if (claim->handed_over) {
    return start;
  } else {
    guard = std::move(claim->guard);
  }
  // The tray icon file lives beside the guard's files; when the folder was refused it is not
  // private, and the tray goes without its own icon.
  if (!guard) options.runtime_directory.clear();

  // Global shortcuts and the front application need X11; under Wayland this is XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(
        "Quivra needs an X11 display: DISPLAY is not set or the display cannot be opened.");
  }
  // Before the filter's thread may read the display.
  (void)outlive_x_errors();
  (void)install_sent_event_filter();
  start.shell = GtkShell::create(std::move(options), std::move(guard));
  start.shell->exit_on_termination_signals();
  return start;
}

}  // namespace quivra_desktop_lib::shell::gtk
