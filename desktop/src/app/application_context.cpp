/*
 * Builds the product's shell context: the configured window records are copied in order, and the
 * default icon's pixels become the tray icon's data.
 */
#include "app/application_context.hpp"

#include "app/default_icon.hpp"

namespace quivra_desktop_lib::app {

ApplicationContext product_context() {
  ApplicationContext context;
  const auto records = app::window_records();
  context.windows.assign(records.begin(), records.end());
  const app::RgbaImage icon = app::default_window_icon();
  context.default_icon = shell::TrayIcon{
      .width = icon.width, .height = icon.height, .rgba = {icon.rgba.begin(), icon.rgba.end()}};
  return context;
}

}  // namespace quivra_desktop_lib::app
