// The program's window shell: the GTK backend behind the application's shell factory.
#include "app/product_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/gtk/gtk_start.hpp"
#include "shell/gtk/single_instance.hpp"

namespace quivra_desktop_lib::app {

namespace {

// This launch's arguments, for the running instance a second launch hands over to. The entry
// point does not pass them on, and the running instance does not use them, so the kernel's copy
// will do; a bounded read keeps them inside the hand-over message's limit.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all;
  all.resize(shell::gtk::kMaxHandoverBytes);
  file.read(all.data(), static_cast<std::streamsize>(all.size()));
  all.resize(static_cast<std::size_t>(file.gcount()));
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::expected<std::shared_ptr<shell::WindowShell>, std::string> make_product_shell(
    const ApplicationContext& context, const Environment& environment,
    std::shared_ptr<const quivra_core::Clock> /*clock: GLib's monotonic clock drives the loop*/) {
  auto options = shell::gtk::product_shell_options(environment);
  options.windows = context.windows;
  options.window_icon = context.default_icon;
  std::error_code no_directory;
  const std::string cwd = std::filesystem::current_path(no_directory).string();
  auto start = shell::gtk::start_gtk_shell(std::move(options), own_arguments(), cwd);
  if (!start) return std::unexpected(start.error());
  if (!start->shell) {
    // The running instance brings its workbench forward; this launch opens nothing.
    std::exit(0);
  }
  if (start->guard_warning) {
    std::fprintf(stderr, "Quivra runs without its single-instance guard: %s\n",
                 start->guard_warning->c_str());
  }
  return std::shared_ptr<shell::WindowShell>(start->shell);
}

}  // namespace quivra_desktop_lib::app
