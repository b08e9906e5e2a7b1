/*
 * Shows a status-area indicator built from a TraySpec. The spec's icon, when there is one, is
 * written as a PNG for the host to read. Each menu entry becomes a GTK menu item whose activation
 * reports the entry's id through the stored callback. The menu and the icon are then handed to an
 * app indicator. `create` sets every field that the other methods read, and the destructor hides
 * the indicator, frees the menu and deletes the icon file.
 */
#include "shell/gtk/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/gtk/tray_icon_keeper.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// The icon file written for the host, in the icon folder.
constexpr const char* kIconFile = "quivra-tray-icon.png";
// Shown by hosts when the tray is given no icon.
constexpr const char* kFallbackIconName = "application-x-executable";

// Callback data for one item's "activate" handler. It points into the tray's `on_item_`, so it is
// only usable while the tray lives, and the connection's destroy notify deletes it.
struct ItemTarget {
  GtkTray* tray;
  std::function<void(const std::string&)>* on_item;
  std::string id;
};

// The pixbuf reads the RGBA buffer as 8 bits per channel with alpha, each row `width * 4` bytes: a
// 32×32 icon needs 4096 bytes in rows of 128.
std::expected<void, std::string> write_icon(const TrayIcon& icon,
                                            const std::filesystem::path& file) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (saved) return {};
  // `error` may stay null even when saving failed, hence the generic text.
  std::string text = "The tray icon cannot be written to " + file.string() + ": " +
                     (error ? error->message : "unknown error") + ".";
  if (error) g_error_free(error);
  return std::unexpected(std::move(text));
}

}  // namespace

std::expected<std::unique_ptr<GtkTray>, std::string> GtkTray::create(
    const TraySpec& spec, const std::filesystem::path& icon_directory,
    std::function<void(const std::string&)> on_item) {
  // The constructor is private, so `new` is used rather than `make_unique`.
  std::unique_ptr<GtkTray> tray(new GtkTray());
  tray->on_item_ = std::move(on_item);
  if (spec.icon) {
    tray->icon_file_ = icon_directory / kIconFile;
    // The icon is written before any widget exists. A failed write returns the partly built tray
    // to its destructor, which removes whatever file `icon_file_` names.
    if (auto written = write_icon(*spec.icon, tray->icon_file_); !written) {
      return std::unexpected(written.error());
    }
  }

  tray->menu_ = gtk_menu_new();
  // Sinking the floating reference makes the tray the menu's owner; the destructor destroys the
  // menu and then drops this reference.
  g_object_ref_sink(tray->menu_);
  for (const TrayMenuEntry& entry : spec.menu) {
    GtkWidget* item = entry.kind == TrayMenuEntry::Kind::separator
                          ? gtk_separator_menu_item_new()
                          : gtk_menu_item_new_with_label(entry.label.c_str());
    // Only plain items get a handler. Separators are still listed in `items_` under their id, so
    // `menu_labels` can show them as "-".
    if (entry.kind == TrayMenuEntry::Kind::item) {
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* target = static_cast<ItemTarget*>(data);
            (*target->on_item)(target->id);
          }),
          new ItemTarget{tray.get(), &tray->on_item_, entry.id},
          [](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); },
          static_cast<GConnectFlags>(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    // `items_` keeps the spec's order. The widgets belong to the menu and are not unreferenced
    // separately.
    tray->items_.emplace_back(entry.id, item);
  }
  gtk_widget_show_all(tray->menu_);

  // The fallback's icon, made now or whenever the indicator falls back later, must outlive its
  // tray host.
  keep_tray_icons();
  // The icon goes by its absolute path rather than a theme folder: the indicator's fallback
  // (a plain status icon, used without a session bus) mishandles theme folders and crashes.
  tray->id_ = spec.id;
  // `icon_` holds either the written file's path or the theme name; `set_tooltip` passes it again
  // each time.
  tray->icon_ = spec.icon ? tray->icon_file_.string() : kFallbackIconName;
  tray->indicator_ = app_indicator_new(spec.id.c_str(), tray->icon_.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (tray->indicator_ == nullptr) return std::unexpected("The tray indicator cannot be made.");
  // `set_tooltip` needs `indicator_` and `icon_` to be set, which is why it comes only here.
  tray->set_tooltip(spec.tooltip);
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

GtkTray::~GtkTray() {
  if (indicator_ != nullptr) {
    // The indicator is set passive before the last reference is dropped.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (!icon_file_.empty()) {
    std::error_code ignored;
    // The error-code overload keeps a missing or locked file from throwing inside the destructor.
    std::filesystem::remove(icon_file_, ignored);
  }
}

// With duplicate ids the first match wins. An id that names a separator returns false. Activation
// emits "activate", so `on_item_` runs just as it does for a click.
bool GtkTray::activate(std::string_view id) {
  for (const auto& [item_id, widget] : items_) {
    if (item_id == id && GTK_IS_MENU_ITEM(widget) && !GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      gtk_menu_item_activate(GTK_MENU_ITEM(widget));
      return true;
    }
  }
  return false;
}

void GtkTray::set_tooltip(const std::string& tooltip) {
  // The protocol has no tooltip of its own: hosts show the title or the icon's description.
  app_indicator_set_icon_full(indicator_, icon_.c_str(), tooltip.c_str());
  app_indicator_set_title(indicator_, tooltip.c_str());
}

std::string GtkTray::title() const {
  const char* title = app_indicator_get_title(indicator_);
  return title ? title : "";
}

std::vector<std::string> GtkTray::menu_labels() const {
  std::vector<std::string> labels;
  for (const auto& [id, widget] : items_) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      labels.emplace_back("-");
    } else {
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      labels.emplace_back(label ? label : "");
    }
  }
  return labels;
}

}  // namespace quivra_desktop_lib::shell::gtk
