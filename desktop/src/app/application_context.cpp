#include "app/application_context.hpp"

#include "config/default_icon.hpp"

namespace quivra_desktop_lib::app {

ApplicationContext product_context() {
  ApplicationContext context;
  const auto records = config::window_records();
  context.windows.assign(records.begin(), records.end());
  const config::RgbaImage icon = config::default_window_icon();
  context.default_icon = shell::TrayIcon{
      .width = icon.width, .height = icon.height, .rgba = {icon.rgba.begin(), icon.rgba.end()}};
  return context;
}

}  // namespace quivra_desktop_lib::app
