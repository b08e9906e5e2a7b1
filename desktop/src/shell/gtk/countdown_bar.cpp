#include "shell/gtk/countdown_bar.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "platform/x11/x11_errors.hpp"
#include "shell/gtk/page_answer.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Far above any window or alert; a page answering more is not believed.
constexpr double kLargestBarExtent = 16384;
constexpr double kLongestCountdownMs = 600000;

constexpr const char* kCountdownKey = "quivra-countdown";
constexpr const char* kCountdownEndsKey = "quivra-countdown-ends";

// The longest a step of the strip waits: a frame at 60 Hz.
constexpr auto kStepEvery = std::chrono::microseconds(16667);

// The bar as a child X window of solid colour, and over it a second one of the track's colour
// that grows from the bar's right end as the countdown runs; both cut to the clip. A thread of its
// own moves the cover on a connection of its own, away from the busy main loop. The server fills
// what the cover newly covers; nothing is uncovered, so neither the page nor GTK draws a step.
struct Countdown {
  CountdownBar bar;
  std::chrono::steady_clock::time_point started;
  Display* display = nullptr;
  ::Window strip = 0;
  ::Window cover = 0;
  std::vector<XRectangle> cut;
  int left = 0;
  int top = 0;
  int height = 1;
  // The strip's width, and the bar's width now.
  int full = 0;
  int width = 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread stepper;
  // Until the stepper has made its last request.
  std::atomic<bool> stepping = false;

  Countdown() = default;
  Countdown(const Countdown&) = delete;
  Countdown& operator=(const Countdown&) = delete;
  ~Countdown() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (stepper.joinable()) stepper.join();
    // Closing the connection takes its windows off the screen.
    if (display != nullptr) platform::x11::close_display(display);
  }

  // Another client ended the connection (as xkill does): no request may be made on it any more,
  // as Xlib would write each into a buffer it no longer empties, then through a null one.
  [[nodiscard]] bool ended() const { return platform::x11::connection_failed(display); }

  // Stepper thread. Stops at the first sign of an ended connection; the bar stays as it was.
  void run() {
    std::unique_lock lock(mutex);
    while (!stopping && width > 0 && !ended()) {
      wake.wait_for(lock, kStepEvery, [this] { return stopping; });
      if (stopping) break;
      const double since_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
      const int now = countdown_right_edge(bar, since_ms) - left;
      if (now == width) continue;
      const bool first = width == full;
      width = now;
      XMoveResizeWindow(display, cover, left + width, top, static_cast<unsigned>(full - width),
                        static_cast<unsigned>(height));
      XShapeCombineRectangles(display, cover, ShapeBounding, -width, 0, cut.data(),
                              static_cast<int>(cut.size()), ShapeSet, Unsorted);
      if (first) XMapWindow(display, cover);
      XFlush(display);
    }
    stepping = false;
  }
};

// A colour as the page computes it: three channels 0..255 and an alpha 0..1.
bool read_colour(const nlohmann::json& answer, const char* key, BarColour& colour) {
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_array() || it->size() != 4) return false;
  double channels[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& channel = (*it)[i];
    if (!channel.is_number()) return false;
    channels[i] = channel.get<double>();
    const double high = i < 3 ? 255 : 1;
    if (!std::isfinite(channels[i]) || channels[i] < 0 || channels[i] > high) return false;
  }
  colour = BarColour{channels[0] / 255, channels[1] / 255, channels[2] / 255, channels[3]};
  return true;
}

// One channel placed under `mask`, premultiplied by `alpha`.
unsigned long channel_bits(double value, double alpha, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  return (static_cast<unsigned long>(std::lround(value * alpha * static_cast<double>(top))) & top)
         << shift;
}

// A colour as a pixel of the window's visual; a visual with 32 bits keeps alpha in the bits no
// colour uses.
unsigned long pixel_of(const BarColour& colour, const XWindowAttributes& window) {
  const Visual* visual = window.visual;
  unsigned long pixel = channel_bits(colour.red, colour.alpha, visual->red_mask) |
                        channel_bits(colour.green, colour.alpha, visual->green_mask) |
                        channel_bits(colour.blue, colour.alpha, visual->blue_mask);
  if (window.depth == 32) {
    const unsigned long alpha_mask =
        0xFFFFFFFFUL & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    pixel |= channel_bits(1, colour.alpha, alpha_mask);
  }
  return pixel;
}

// The pixels of the bar's rows whose middle lies inside the clip, relative to the bar's left and
// top. The clip's edges snap to whole pixels as the page's do.
std::vector<XRectangle> bar_cut(const CountdownBar& bar, int left, int top, int height,
                                int full_width) {
  const double clip_left = std::round(bar.clip.x);
  const double clip_top = std::round(bar.clip.y);
  const ElementBox middles{
      clip_left - 0.5, clip_top - 0.5, std::round(bar.clip.x + bar.clip.width) - clip_left + 1,
      std::round(bar.clip.y + bar.clip.height) - clip_top + 1, bar.clip.radius + 0.5};
  std::vector<XRectangle> rects;
  for (const PixelRect& row : rounded_box_pixels(middles)) {
    const int y0 = std::max(row.y, top);
    const int y1 = std::min(row.y + row.height, top + height);
    const int x0 = std::max(row.x, left);
    const int x1 = std::min(row.x + row.width, left + full_width);
    if (y1 <= y0 || x1 <= x0) continue;
    rects.push_back(XRectangle{static_cast<short>(x0 - left), static_cast<short>(y0 - top),
                               static_cast<unsigned short>(x1 - x0),
                               static_cast<unsigned short>(y1 - y0)});
  }
  return rects;
}

// A child window of `parent` in `colour`, clicked through.
::Window solid_child(Display* display, ::Window parent, const XWindowAttributes& attributes,
                     const BarColour& colour, int left, int top, int width, int height) {
  XSetWindowAttributes solid{};
  solid.background_pixel = pixel_of(colour, attributes);
  solid.border_pixel = 0;
  solid.colormap = attributes.colormap;
  const ::Window child =
      XCreateWindow(display, parent, left, top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, attributes.depth, InputOutput,
                    attributes.visual, CWBackPixel | CWBorderPixel | CWColormap, &solid);
  XShapeCombineRectangles(display, child, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  return child;
}

}  // namespace

std::string countdown_handover_script(std::string_view bar_selector) {
  return "const barSelector = " + nlohmann::json(std::string(bar_selector)).dump() + R"(;
const key = '__quivraShownElement';
const shown = window[key] ? window[key].deref() : undefined;
if (!shown) return null;
await Promise.all(shown.getAnimations().map((a) => a.finished.catch(() => null)));
const bar = shown.isConnected ? shown.querySelector(barSelector) : null;
const track = bar ? bar.parentElement : null;
if (!track) return null;
const motions = bar.getAnimations();
if (motions.length !== 1) return null;
const motion = motions[0];
const timing = motion.effect.getComputedTiming();
const frames = motion.effect.getKeyframes();
const last = frames[frames.length - 1];
const duration = Number(timing.duration);
const elapsed = Number(motion.currentTime);
if (motion.playState !== 'running' || motion.playbackRate !== 1 || timing.iterations !== 1 ||
    timing.direction !== 'normal' || (timing.fill !== 'forwards' && timing.fill !== 'both') ||
    timing.easing !== 'linear' || !frames.every((f) => f.easing === 'linear') ||
    !last || last.offset !== 1 || parseFloat(last.width) !== 0 ||
    !(duration > 0) || !(elapsed >= 0) || elapsed >= duration) return null;
// Solid colours only, as [red, green, blue] 0..255 and alpha 0..1.
const rgba = (text) => {
  let found = /^rgba?\(([^)]*)\)$/.exec(text);
  if (found) {
    const parts = found[1].split(/[\s,/]+/).filter((p) => p !== '').map(Number);
    return parts.length === 3 ? parts.concat(1) : parts;
  }
  found = /^color\(srgb ([^)]*)\)$/.exec(text);
  if (!found) return null;
  const parts = found[1].split(/[\s/]+/).filter((p) => p !== '').map(Number);
  return parts.slice(0, 3).map((v) => v * 255).concat(parts.length > 3 ? parts[3] : 1);
};
// The page draws the element over what it drew before, so on screen its background shows opaque.
const over = (top, under) => {
  const alpha = top[3] + under[3] * (1 - top[3]);
  return [0, 1, 2].map((i) => (alpha > 0 ?
      (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / alpha : 0)).concat(alpha);
};
const style = getComputedStyle(shown);
const trackStyle = getComputedStyle(track);
const colour = rgba(getComputedStyle(bar).backgroundColor);
const trackPaint = rgba(trackStyle.backgroundColor);
const ground = rgba(style.backgroundColor);
if (track.parentElement !== shown || style.backgroundImage !== 'none' ||
    trackStyle.backgroundImage !== 'none' || !colour || !trackPaint || !ground ||
    [colour, trackPaint, ground].some((c) => c.length !== 4 || c.some((v) => !isFinite(v)))) {
  return null;
}
const height = bar.getBoundingClientRect().height;
const full = track.getBoundingClientRect();
const box = shown.getBoundingClientRect();
const border = (side) => parseFloat(style['border' + side + 'Width']) || 0;
const clip = {x: box.left + border('Left'), y: box.top + border('Top'),
              width: box.width - border('Left') - border('Right'),
              height: box.height - border('Top') - border('Bottom'),
              radius: Math.max(0, (parseFloat(style.borderBottomLeftRadius) || 0) -
                                  Math.max(border('Left'), border('Bottom')))};
motion.finish();
return {x: full.left, y: full.top, width: full.width, height, clip, colour,
        track: over(trackPaint, ground.slice(0, 3).concat(1)), duration, elapsed};)";
}

std::optional<CountdownBar> read_countdown_bar(std::string_view json) {
  const nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto clip_it = answer.find("clip");
  if (clip_it == answer.end()) return std::nullopt;
  const auto clip = read_element_box(clip_it->dump());
  const auto x = bounded_number(answer, "x", -kLargestBarExtent, kLargestBarExtent);
  const auto y = bounded_number(answer, "y", -kLargestBarExtent, kLargestBarExtent);
  const auto width = bounded_number(answer, "width", 1, kLargestBarExtent);
  const auto height = bounded_number(answer, "height", 0.5, kLargestBarExtent);
  const auto duration = bounded_number(answer, "duration", 1, kLongestCountdownMs);
  const auto elapsed = bounded_number(answer, "elapsed", 0, kLongestCountdownMs);
  if (!clip || !x || !y || !width || !height || !duration || !elapsed || *elapsed >= *duration) {
    return std::nullopt;
  }
  CountdownBar bar{.x = *x,
                   .y = *y,
                   .width = *width,
                   .height = *height,
                   .clip = *clip,
                   .colour = {},
                   .track = {},
                   .duration_ms = *duration,
                   .elapsed_ms = *elapsed};
  if (!read_colour(answer, "colour", bar.colour) || !read_colour(answer, "track", bar.track)) {
    return std::nullopt;
  }
  return bar;
}

int countdown_right_edge(const CountdownBar& bar, double since_ms) {
  const double left_over = bar.duration_ms - bar.elapsed_ms - std::max(since_ms, 0.0);
  const double fraction = std::clamp(left_over / bar.duration_ms, 0.0, 1.0);
  const auto left = static_cast<int>(std::lround(bar.x));
  return std::max(left, static_cast<int>(std::lround(bar.x + bar.width * fraction)));
}

void start_countdown(GtkWidget* window, const CountdownBar& bar) {
  stop_countdown(window);
  GdkWindow* surface = gtk_widget_get_window(window);
  if (surface == nullptr || !GDK_IS_X11_WINDOW(surface)) return;
  auto countdown = std::make_unique<Countdown>();
  // The page's pixels are logical; the server's are the screen's.
  const double scale = gdk_window_get_scale_factor(surface);
  countdown->bar = bar;
  for (double* extent :
       {&countdown->bar.x, &countdown->bar.y, &countdown->bar.width, &countdown->bar.height,
        &countdown->bar.clip.x, &countdown->bar.clip.y, &countdown->bar.clip.width,
        &countdown->bar.clip.height, &countdown->bar.clip.radius}) {
    *extent *= scale;
  }
  countdown->started = std::chrono::steady_clock::now();
  countdown->left = static_cast<int>(std::lround(countdown->bar.x));
  countdown->top = static_cast<int>(std::lround(countdown->bar.y));
  countdown->height = std::max(1, static_cast<int>(std::lround(countdown->bar.height)));
  countdown->full = countdown->width = countdown_right_edge(countdown->bar, 0) - countdown->left;
  if (countdown->full <= 0) return;
  countdown->display = XOpenDisplay(DisplayString(GDK_WINDOW_XDISPLAY(surface)));
  if (countdown->display == nullptr) return;
  // Any client may destroy these windows or end this connection (as xkill does): the bar then
  // stops, where the default handlers would end the program.
  platform::x11::absorb_errors_of(countdown->display);
  const ::Window parent = GDK_WINDOW_XID(surface);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(countdown->display, parent, &attributes) == 0 || countdown->ended()) {
    return;
  }
  countdown->cut =
      bar_cut(countdown->bar, countdown->left, countdown->top, countdown->height, countdown->full);
  // The first shape request asks the server for the extension: a round trip that may meet an
  // ended connection.
  countdown->strip =
      solid_child(countdown->display, parent, attributes, bar.colour, countdown->left,
                  countdown->top, countdown->full, countdown->height);
  if (countdown->ended()) return;
  XShapeCombineRectangles(countdown->display, countdown->strip, ShapeBounding, 0, 0,
                          countdown->cut.data(), static_cast<int>(countdown->cut.size()), ShapeSet,
                          Unsorted);
  // Mapped once it covers a column.
  countdown->cover =
      solid_child(countdown->display, parent, attributes, bar.track,
                  countdown->left + countdown->full, countdown->top, 1, countdown->height);
  XMapWindow(countdown->display, countdown->strip);
  XFlush(countdown->display);
  if (countdown->ended()) return;
  countdown->stepping = true;
  countdown->stepper = std::thread([raw = countdown.get()] { raw->run(); });
  g_object_set_data_full(
      G_OBJECT(window), kCountdownKey, countdown.release(),
      +[](gpointer data) { delete static_cast<Countdown*>(data); });
  // Gone before the window leaves the server: a request on a window no longer there would be an
  // X error, which ends the program.
  if (g_object_get_data(G_OBJECT(window), kCountdownEndsKey) == nullptr) {
    g_object_set_data(G_OBJECT(window), kCountdownEndsKey, GINT_TO_POINTER(1));
    g_signal_connect(
        window, "unrealize",
        G_CALLBACK(+[](GtkWidget* unrealized, gpointer) { stop_countdown(unrealized); }), nullptr);
  }
}

bool countdown_stepping(GtkWidget* window) {
  const auto* countdown =
      static_cast<const Countdown*>(g_object_get_data(G_OBJECT(window), kCountdownKey));
  return countdown != nullptr && countdown->stepping;
}

void stop_countdown(GtkWidget* window) {
  g_object_set_data(G_OBJECT(window), kCountdownKey, nullptr);
}

}  // namespace quivra_desktop_lib::shell::gtk
