/*
 * Plays a page's entry motion on the window itself. read_entrance turns the page's JSON answer
 * into an Entrance with every field bounded. entrance_progress maps elapsed time through the cubic
 * Bézier by bisecting x and then evaluating y. start_entrance stores a Running on the window under
 * kEntranceKey and starts a 16 ms timer whose step sets opacity and offset each tick. Clearing
 * that key, which happens at the end, on stop, on replacement or when the window goes, deletes the
 * Running, and its destructor removes any timer still pending.
 */
#include "shell/gtk/window_entrance.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "shell/gtk/page_answer.hpp"

namespace quivra_desktop_lib::shell::gtk {

namespace {

// Far above any entry motion; a page answering more is not believed.
constexpr double kLongestEntranceMs = 2000;
// Bounds for the rise, in pixels either way.
constexpr double kLargestRise = 200;
// Bounds for the curve's y control points; the resulting progress is clamped to 0..1 later.
constexpr double kLargestCurvePoint = 10;

constexpr const char* kEntranceKey = "quivra-entrance";
// A step a frame at 60 Hz.
constexpr guint kStepEveryMs = 16;

// One coordinate of the timing curve at parameter t, its end points 0 and 1.
double curve_at(double first, double second, double t) {
  // Cubic Bézier with end points 0 and 1. For example, first = second = 0.25 at t = 0.5 gives
  // 0.09375 + 0.09375 + 0.125 = 0.3125.
  const double rest = 1 - t;
  return 3 * rest * rest * t * first + 3 * rest * t * t * second + t * t * t;
}

// One per window, owned through the window's object data under kEntranceKey.
struct Running {
  GtkWidget* window = nullptr;
  Entrance entrance;
  gint64 started_us = 0;
  // The window's place.
  int left = 0;
  int top = 0;
  guint timer = 0;

  Running() = default;
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // Zero once step has returned G_SOURCE_REMOVE, so a finished source is not removed twice.
  ~Running() {
    if (timer != 0) g_source_remove(timer);
  }

  // Progress 0 means opacity 0 and the window `rise` pixels low; progress 1 means full opacity at
  // its place. For example, rise 40 at progress 0.25 gives top + 30.
  void step_to(double progress) const {
    if (GdkWindow* surface = gtk_widget_get_window(window)) {
      gdk_window_set_opacity(surface, progress);
    }
    gtk_window_move(GTK_WINDOW(window), left,
                    top + static_cast<int>(std::lround(entrance.rise * (1 - progress))));
  }
};

// Once the duration has passed, the window snaps to progress 1. The timer is zeroed before the key
// is cleared, which deletes the Running, so its destructor does not remove the source being
// dispatched.
gboolean step(gpointer data) {
  auto* running = static_cast<Running*>(data);
  const double since_ms = static_cast<double>(g_get_monotonic_time() - running->started_us) / 1000;
  const bool done = since_ms >= running->entrance.duration_ms;
  running->step_to(done ? 1 : entrance_progress(running->entrance, since_ms));
  if (!done) return G_SOURCE_CONTINUE;
  running->timer = 0;
  g_object_set_data(G_OBJECT(running->window), kEntranceKey, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<Entrance> read_entrance(std::string_view json) {
  // Parsing does not throw; bad JSON gives a discarded value, which is not an object.
  const nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("entrance");
  if (it == answer.end() || !it->is_object()) return std::nullopt;
  const nlohmann::json& entrance = *it;
  const auto duration = bounded_number(entrance, "duration", 1, kLongestEntranceMs);
  const auto rise = bounded_number(entrance, "rise", -kLargestRise, kLargestRise);
  const auto x1 = bounded_number(entrance, "x1", 0, 1);
  const auto y1 = bounded_number(entrance, "y1", -kLargestCurvePoint, kLargestCurvePoint);
  const auto x2 = bounded_number(entrance, "x2", 0, 1);
  const auto y2 = bounded_number(entrance, "y2", -kLargestCurvePoint, kLargestCurvePoint);
  // A single missing or out-of-range field rejects the whole entrance.
  if (!duration || !rise || !x1 || !y1 || !x2 || !y2) return std::nullopt;
  return Entrance{*duration, *rise, *x1, *y1, *x2, *y2};
}

double entrance_progress(const Entrance& entrance, double since_ms) {
  const double time = std::clamp(since_ms / entrance.duration_ms, 0.0, 1.0);
  // x(t) rises from 0 to 1 (its control points lie in 0..1): halve towards the t that gives it.
  double low = 0;
  double high = 1;
  // Thirty-two halvings narrow the bracket to 2^-32 of the parameter range.
  for (int halving = 0; halving < 32; ++halving) {
    const double middle = (low + high) / 2;
    (curve_at(entrance.x1, entrance.x2, middle) < time ? low : high) = middle;
  }
  return std::clamp(curve_at(entrance.y1, entrance.y2, (low + high) / 2), 0.0, 1.0);
}

void start_entrance(GtkWidget* window, const Entrance& entrance) {
  // Stopping first puts the window back at its place, so the position read below is its real one.
  stop_entrance(window);
  auto* running = new Running;
  running->window = window;
  running->entrance = entrance;
  gtk_window_get_position(GTK_WINDOW(window), &running->left, &running->top);
  running->started_us = g_get_monotonic_time();
  // The window is set to progress 0 at once rather than waiting for the first tick.
  running->step_to(0);
  running->timer = g_timeout_add(kStepEveryMs, step, running);
  g_object_set_data_full(
      G_OBJECT(window), kEntranceKey, running,
      +[](gpointer data) { delete static_cast<Running*>(data); });
}

void stop_entrance(GtkWidget* window) {
  const auto* running = static_cast<Running*>(g_object_get_data(G_OBJECT(window), kEntranceKey));
  if (running == nullptr) return;
  gtk_window_move(GTK_WINDOW(window), running->left, running->top);
  g_object_set_data(G_OBJECT(window), kEntranceKey, nullptr);
}

}  // namespace quivra_desktop_lib::shell::gtk
