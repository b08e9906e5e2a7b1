#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/tray.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace quivra_desktop_lib::shell::gtk {

// The status item, through the application-indicator protocol. Its host always opens the menu on
// a click and reports no icon events, so `menu_on_left_click` and `on_icon` go unused. Works
// without a tray host or a session bus (nothing is shown then). Loop thread only.
class GtkTray {
 public:
  // `on_item` gets each activated item's id. The icon is written as a PNG into `icon_directory`
  // (a private folder) for the host to read; the tooltip becomes the indicator's title and the
  // icon's description.
  [[nodiscard]] static std::expected<std::unique_ptr<GtkTray>, std::string> create(
      const TraySpec& spec, const std::filesystem::path& icon_directory,
      std::function<void(const std::string&)> on_item);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Activates item `id` as a click in the menu would; false when the menu has no such item.
  bool activate(std::string_view id);
  // The spec's id.
  [[nodiscard]] const std::string& id() const { return id_; }
  // Shows `tooltip` as the indicator's title and the icon's description, as `create` does.
  void set_tooltip(const std::string& tooltip);
  [[nodiscard]] std::string title() const;
  // Labels of the menu in order, separators as "-".
  [[nodiscard]] std::vector<std::string> menu_labels() const;

 private:
  GtkTray() = default;

  std::string id_;
  // The icon's file, or a theme icon's name without one.
  std::string icon_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> items_;
  std::filesystem::path icon_file_;
  std::function<void(const std::string&)> on_item_;
};

}  // namespace quivra_desktop_lib::shell::gtk
