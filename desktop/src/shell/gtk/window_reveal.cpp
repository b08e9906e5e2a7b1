#include "shell/gtk/window_reveal.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "shell/gtk/page_answer.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Far above any window; a page answering more is not believed.
constexpr double kMaxExtent = 16384;

// Set on a window while the veil keeps its decorations off, and while it is veiled.
constexpr const char* kRedecorateKey = "quivra-redecorate";
constexpr const char* kVeiledKey = "quivra-veiled";

// The longest a lifted cut waits for the window manager before the frame comes back.
constexpr guint kRedecorateAfterMs = 150;

// Brings a window's decorations back once its window manager has lifted the cut from the frame.
// Sent together, the frame's rebuild briefly hides the whole window, and its page then redraws
// from nothing while the frame shows empty.
struct Redecoration {
  GtkWidget* window;
  gulong handler = 0;
  guint timer = 0;

  explicit Redecoration(GtkWidget* w) : window(GTK_WIDGET(g_object_ref(w))) {}
  ~Redecoration() { g_object_unref(window); }
  Redecoration(const Redecoration&) = delete;
  Redecoration& operator=(const Redecoration&) = delete;

  static void start(GtkWidget* window) {
    auto* redecoration = new Redecoration(window);
    // The window shows whole once the frame no longer cuts it.
    gtk_widget_add_events(window, GDK_VISIBILITY_NOTIFY_MASK);
    redecoration->handler = g_signal_connect(
        window, "visibility-notify-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* event, gpointer data) -> gboolean {
          if (event->state == GDK_VISIBILITY_UNOBSCURED) {
            static_cast<Redecoration*>(data)->finish();
          }
          return FALSE;
        }),
        redecoration);
    redecoration->timer = g_timeout_add(
        kRedecorateAfterMs,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Redecoration*>(data);
          self->timer = 0;
          self->finish();
          return G_SOURCE_REMOVE;
        },
        redecoration);
  }

  void finish() {
    if (g_signal_handler_is_connected(window, handler)) {
      g_signal_handler_disconnect(window, handler);
    }
    if (timer != 0) g_source_remove(timer);
    // Veiled again meanwhile: the next unveiling brings them back.
    if (g_object_get_data(G_OBJECT(window), kVeiledKey) == nullptr &&
        g_object_steal_data(G_OBJECT(window), kRedecorateKey) != nullptr) {
      gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
    }
    delete this;
  }
};

// The screen's colour under the one pixel a veiled window keeps, painted there until the page
// draws over it: the transparent page alone would show black on a screen that does not blend.
struct VeilPixel {
  int x = 0;
  int y = 0;
  GdkRGBA under{};
};

// The colour, while veiled; and that the window paints it.
constexpr const char* kVeilPixelKey = "quivra-veil-pixel";
constexpr const char* kVeilPainterKey = "quivra-veil-painter";

gboolean paint_veil_pixel(GtkWidget* window, cairo_t* cr, gpointer) {
  const auto* pixel =
      static_cast<const VeilPixel*>(g_object_get_data(G_OBJECT(window), kVeilPixelKey));
  if (pixel == nullptr) return FALSE;
  cairo_save(cr);
  cairo_rectangle(cr, pixel->x, pixel->y, 1, 1);
  cairo_clip(cr);
  // Under what the page drew, so its card covers the pixel as soon as it is there.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  gdk_cairo_set_source_rgba(cr, &pixel->under);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

// Takes the colour the screen shows where the window's pixel will be. Read before the window is
// mapped, so it is what lies below; once mapped, the window keeps the colour it had.
void keep_screen_colour(GtkWidget* window, int x, int y) {
  if (gtk_widget_get_mapped(window)) return;
  int left = 0;
  int top = 0;
  gtk_window_get_position(GTK_WINDOW(window), &left, &top);
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left + x, top + y, 1, 1);
  if (shot == nullptr) {
    // Off the screen: nothing shows there either.
    g_object_set_data(G_OBJECT(window), kVeilPixelKey, nullptr);
    return;
  }
  const guchar* rgb = gdk_pixbuf_read_pixels(shot);
  auto* pixel = new VeilPixel{x, y, GdkRGBA{rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1}};
  g_object_unref(shot);
  g_object_set_data_full(
      G_OBJECT(window), kVeilPixelKey, pixel,
      +[](gpointer data) { delete static_cast<VeilPixel*>(data); });
  // The server shows the same colour before the window's first paint (a page still loading).
  if (GdkWindow* surface = gtk_widget_get_window(window)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(surface, &pixel->under);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (g_object_get_data(G_OBJECT(window), kVeilPainterKey) == nullptr) {
    g_object_set_data(G_OBJECT(window), kVeilPainterKey, GINT_TO_POINTER(1));
    g_signal_connect_after(window, "draw", G_CALLBACK(paint_veil_pixel), nullptr);
  }
}

std::optional<double> number_at(const nlohmann::json& box, const char* key) {
  return bounded_number(box, key, -kMaxExtent, kMaxExtent);
}

// How far the rounded corner cuts into a pixel row whose nearer edge lies `into` pixels inside the
// corner's band (0 at the box's edge).
double corner_inset(double radius, double into) {
  const double dy = radius - std::clamp(into, 0.0, radius);
  return radius - std::sqrt(std::max(radius * radius - dy * dy, 0.0));
}

}  // namespace

std::string element_box_script(std::string_view selector, EntryMotion motion) {
  const char* motion_name = motion == EntryMotion::kEnded        ? "ended"
                            : motion == EntryMotion::kHandedOver ? "handed-over"
                                                                 : "played";
  return "const selector = " + nlohmann::json(std::string(selector)).dump() +
         ";\nconst motion = '" + motion_name + R"(';
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
const curves = {linear: [0, 0, 1, 1], ease: [0.25, 0.1, 0.25, 1], 'ease-in': [0.42, 0, 1, 1],
                'ease-out': [0, 0, 0.58, 1], 'ease-in-out': [0.42, 0, 0.58, 1]};
const curveOf = (text) => {
  if (curves[text]) return curves[text];
  const found = /^cubic-bezier\(([^)]*)\)$/.exec(text);
  const points = found ? found[1].split(',').map(Number) : [];
  return points.length === 4 && points.every(Number.isFinite) ? points : null;
};
const plain = (keyframe) => Object.keys(keyframe).every((name) =>
    ['offset', 'computedOffset', 'easing', 'composite', 'opacity', 'transform'].includes(name));
const place = (transform) => transform === undefined || transform === 'none' ?
    new DOMMatrixReadOnly() : new DOMMatrixReadOnly(transform);
// The one motion the window can play itself: a fade-in from nothing, rising straight into place.
const entranceOf = (element) => {
  const motions = element.getAnimations();
  if (motions.length !== 1) return null;
  const effect = motions[0].effect;
  const timing = effect.getComputedTiming();
  const frames = effect.getKeyframes();
  const [first, last] = frames;
  const easings = [timing.easing, first ? first.easing : 'linear'].filter((e) => e !== 'linear');
  const curve = curveOf(easings.length === 0 ? 'linear' : easings[0]);
  if (!first || frames.length > 2 || !frames.every(plain) || first.offset !== 0 ||
      Number(first.opacity) !== 0 || timing.iterations !== 1 || timing.direction !== 'normal' ||
      timing.delay !== 0 || !(timing.duration > 0) || easings.length > 1 || !curve) return null;
  if (last && (last.offset !== 1 || (last.opacity !== undefined && Number(last.opacity) !== 1) ||
               !place(last.transform).isIdentity)) return null;
  const start = place(first.transform);
  if (!start.is2D || start.b !== 0 || start.c !== 0 || start.e !== 0 || start.a !== start.d) {
    return null;
  }
  return {duration: timing.duration, rise: start.f, x1: curve[0], y1: curve[1], x2: curve[2],
          y2: curve[3]};
};
const key = '__quivraShownElement';
const previous = window[key] ? window[key].deref() : undefined;
let element = null;
for (let waited = 0; waited < 90; waited += 1) {
  element = document.querySelector(selector);
  if (element && element !== previous) break;
  await frame();
}
let entrance = null;
// Replaced while it settles (a newer alert came meanwhile), the newer one is the one on screen:
// measured, the old one would give an empty box.
for (let replaced = 0; ; replaced += 1) {
  element = document.querySelector(selector);
  if (!element) return null;
  try {
    entrance = motion === 'handed-over' ? entranceOf(element) : null;
  } catch (unreadable) {
    entrance = null;
  }
  if (motion === 'ended' || entrance) {
    // Played by the window, or not at all: ended at once rather than cost a frame per step.
    for (const played of element.getAnimations()) {
      try { played.finish(); } catch (endless) { /* an endless one is waited for below */ }
    }
    await Promise.all(element.getAnimations().map((a) => a.finished.catch(() => null)));
  }
  await frame();
  await frame();
  await frame();
  if (document.querySelector(selector) === element) break;
  if (replaced === 20) return null;
}
window[key] = new WeakRef(element);
const box = element.getBoundingClientRect();
return {x: box.left, y: box.top, width: box.width, height: box.height,
        radius: parseFloat(getComputedStyle(element).borderTopLeftRadius) || 0, entrance};)";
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
    // The compositor leaves a transparent window out, and the page keeps drawing. The opacity is
    // the window's own on the server: GTK would paint an RGBA window's contents faded instead,
    // and the compositor shows whatever the window holds until that paint arrives (black when it
    // is new, the last alert when it is shown again).
    gdk_window_set_opacity(gtk_widget_get_window(window), 0);
    return;
  }
  // Without a compositor only a cut hides it. The middle pixel stays, where the element usually
  // is: a window with nothing on screen counts as obscured and its page stops drawing. Until the
  // page covers it, it shows the colour the screen had there.
  g_object_set_data(G_OBJECT(window), kVeiledKey, GINT_TO_POINTER(1));
  // A window manager's frame stays whole around a cut decorated window; it takes the cut of an
  // undecorated one.
  if (gtk_window_get_decorated(GTK_WINDOW(window))) {
    g_object_set_data(G_OBJECT(window), kRedecorateKey, GINT_TO_POINTER(1));
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  const cairo_rectangle_int_t middle{width / 2, height / 2, 1, 1};
  keep_screen_colour(window, middle.x, middle.y);
  cairo_region_t* pixel = cairo_region_create_rectangle(&middle);
  gtk_widget_shape_combine_region(window, pixel);
  cairo_region_destroy(pixel);
}

void unveil_window(GtkWidget* window, const std::optional<ElementBox>& box, bool fades_in) {
  if (GdkWindow* surface = gtk_widget_get_window(window);
      surface != nullptr && g_object_get_data(G_OBJECT(window), kVeilPixelKey) != nullptr) {
    // No background again, so the card's newly shown area never flashes the kept colour.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(surface, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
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
  if (GdkWindow* surface = gtk_widget_get_window(window);
      surface != nullptr && !(fades_in && screen_is_composited(window))) {
    gdk_window_set_opacity(surface, 1);
  }
  g_object_set_data(G_OBJECT(window), kVeiledKey, nullptr);
  g_object_set_data(G_OBJECT(window), kVeilPixelKey, nullptr);
  if (g_object_get_data(G_OBJECT(window), kRedecorateKey) != nullptr) Redecoration::start(window);
  // What the veil hid was never drawn to the screen.
  gtk_widget_queue_draw(window);
}

}  // namespace quivra_desktop_lib::shell::gtk
