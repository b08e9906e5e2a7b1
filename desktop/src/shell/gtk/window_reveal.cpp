#include "shell/gtk/window_reveal.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Far above any window; a page answering more is not believed.
constexpr double kMaxExtent = 16384;

std::optional<double> number_at(const nlohmann::json& box, const char* key) {
  const auto it = box.find(key);
  if (it == box.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::abs(value) > kMaxExtent) return std::nullopt;
  return value;
}

// How far the rounded corner cuts into a pixel row whose nearer edge lies `into` pixels inside the
// corner's band (0 at the box's edge).
double corner_inset(double radius, double into) {
  const double dy = radius - std::clamp(into, 0.0, radius);
  return radius - std::sqrt(std::max(radius * radius - dy * dy, 0.0));
}

}  // namespace

std::string element_box_script(std::string_view selector, bool settle) {
  return "const selector = " + nlohmann::json(std::string(selector)).dump() +
         ";\nconst settle = " + (settle ? "true" : "false") + R"(;
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
const key = '__quivraShownElement';
const previous = window[key] ? window[key].deref() : undefined;
let element = null;
for (let waited = 0; waited < 90; waited += 1) {
  element = document.querySelector(selector);
  if (element && element !== previous) break;
  await frame();
}
element = document.querySelector(selector);
if (!element) return null;
if (settle) await Promise.all(element.getAnimations().map((a) => a.finished.catch(() => null)));
await frame();
await frame();
await frame();
window[key] = new WeakRef(element);
const box = element.getBoundingClientRect();
return {x: box.left, y: box.top, width: box.width, height: box.height,
        radius: parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0};)";
}

std::optional<ElementBox> read_element_box(std::string_view json) {
  const nlohmann::json box = nlohmann::json::parse(json, nullptr, false);
  if (!box.is_object()) return std::nullopt;
  const auto x = number_at(box, "x");
  const auto y = number_at(box, "y");
  const auto width = number_at(box, "width");
  const auto height = number_at(box, "height");
  const auto radius = number_at(box, "radius");
  if (!x || !y || !width || !height || !radius || *width < 1 || *height < 1) return std::nullopt;
  return ElementBox{*x, *y, *width, *height,
                    std::clamp(*radius, 0.0, std::min(*width, *height) / 2)};
}

std::vector<PixelRect> rounded_box_pixels(const ElementBox& box) {
  std::vector<PixelRect> rects;
  const double bottom = box.y + box.height;
  const int first_row = static_cast<int>(std::ceil(box.y));
  const int end_row = static_cast<int>(std::floor(bottom));
  for (int row = first_row; row < end_row; ++row) {
    // The row edge nearer the box's top or bottom decides, so the whole pixel is inside.
    const double inset = std::max(corner_inset(box.radius, row - box.y),
                                  corner_inset(box.radius, bottom - (row + 1)));
    const int left = static_cast<int>(std::ceil(box.x + inset));
    const int right = static_cast<int>(std::floor(box.x + box.width - inset));
    if (right <= left) continue;
    if (!rects.empty() && rects.back().x == left && rects.back().width == right - left &&
        rects.back().y + rects.back().height == row) {
      ++rects.back().height;
    } else {
      rects.push_back(PixelRect{left, row, right - left, 1});
    }
  }
  return rects;
}

bool screen_is_composited(GtkWidget* window) {
  return gdk_screen_is_composited(gtk_widget_get_screen(window));
}

void veil_window(GtkWidget* window) {
  // GTK passes a window's opacity to the server only once the window exists there; set before,
  // it would reach a compositor only after the window had been seen.
  gtk_widget_realize(window);
  if (screen_is_composited(window)) {
    // The compositor leaves a transparent window out, and the page keeps drawing.
    gtk_widget_set_opacity(window, 0);
    return;
  }
  // Without a compositor only a cut hides it. The middle pixel stays, where the element usually
  // is: a window with nothing on screen counts as obscured and its page stops drawing.
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  const cairo_rectangle_int_t middle{width / 2, height / 2, 1, 1};
  cairo_region_t* pixel = cairo_region_create_rectangle(&middle);
  gtk_widget_shape_combine_region(window, pixel);
  cairo_region_destroy(pixel);
}

void unveil_window(GtkWidget* window, const std::optional<ElementBox>& box) {
  if (!box || screen_is_composited(window)) {
    gtk_widget_shape_combine_region(window, nullptr);
  } else {
    cairo_region_t* shape = cairo_region_create();
    for (const PixelRect& rect : rounded_box_pixels(*box)) {
      const cairo_rectangle_int_t area{rect.x, rect.y, rect.width, rect.height};
      cairo_region_union_rectangle(shape, &area);
    }
    gtk_widget_shape_combine_region(window, shape);
    cairo_region_destroy(shape);
  }
  gtk_widget_set_opacity(window, 1);
  // What the veil hid was never drawn to the screen.
  gtk_widget_queue_draw(window);
}

}  // namespace quivra_desktop_lib::shell::gtk
