// The alert window as the screen shows it, without a compositor and with one.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/gtk/gui_harness.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::page_script;
using quivra_gtk_test::shared_shell;

constexpr int kLeft = 400;
constexpr int kTop = 400;
constexpr int kWidth = 456;
constexpr int kHeight = 184;

constexpr std::uint32_t kBackdrop = 0x00A000;
constexpr std::uint32_t kOldCard = 0xE67814;
constexpr std::uint32_t kNewCard = 0x1E5ADC;

// A card like the alert page's: rounded, fading in, on a page that draws nothing else. `card(c)`
// replaces it with one of colour c.
constexpr const char* kCardPage = R"(
  for (const node of [document.documentElement, document.body]) {
    node.style.background = 'transparent';
    node.style.margin = '0';
  }
  document.getElementById('root').style.display = 'none';
  const style = document.createElement('style');
  style.textContent = '@keyframes enter { from { opacity: 0; transform: scale(0.97); } }' +
      '.host { position: fixed; inset: 0; display: flex; align-items: center; ' +
      'justify-content: center; padding: 10px; }' +
      '.qv-toast-card { width: 436px; height: 120px; border-radius: 18px; ' +
      'animation: enter 0.19s ease-out both; }';
  document.head.appendChild(style);
  const host = document.createElement('div');
  host.className = 'host';
  document.body.appendChild(host);
  window.card = (colour) => {
    host.replaceChildren();
    const card = document.createElement('div');
    card.className = 'qv-toast-card';
    card.style.background = colour;
    host.appendChild(card);
  };)";

// What the screen shows where the alert window is: each pixel's colour, with a count per kind.
struct Seen {
  std::size_t black = 0;
  std::size_t backdrop = 0;
  std::size_t old_card = 0;
  std::size_t new_card = 0;
  std::size_t other = 0;
};

bool near(std::uint32_t pixel, std::uint32_t colour) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    if (std::abs(a - b) > 6) return false;
  }
  return true;
}

class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {}
  ~Screen() {
    if (display_ == nullptr) return;
    if (backdrop_ != 0) XDestroyWindow(display_, backdrop_);
    XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  [[nodiscard]] bool open() const { return display_ != nullptr; }

  // A plain window under everything else around the alert's place, so black there is the alert's.
  void put_backdrop() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kBackdrop;
    backdrop_ = XCreateWindow(display_, DefaultRootWindow(display_), kLeft - 40, kTop - 40,
                              kWidth + 80, kHeight + 80, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display_, backdrop_);
    XLowerWindow(display_, backdrop_);
    XSync(display_, False);
  }

  [[nodiscard]] Seen look() const {
    Seen seen;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), kLeft, kTop, kWidth, kHeight,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return seen;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        if (near(pixel, kBackdrop)) {
          ++seen.backdrop;
        } else if (near(pixel, kOldCard)) {
          ++seen.old_card;
        } else if (near(pixel, kNewCard)) {
          ++seen.new_card;
        } else if (((pixel >> 16) & 0xFF) < 48 && ((pixel >> 8) & 0xFF) < 48 &&
                   (pixel & 0xFF) < 48) {
          ++seen.black;
        } else {
          ++seen.other;
        }
      }
    }
    XDestroyImage(image);
    return seen;
  }

  // The windows inside the alert window made by a client other than the one of `ours`.
  [[nodiscard]] std::vector<Window> foreign_children(const xcb_setup_t& ours) const {
    const Window root = DefaultRootWindow(display_);
    Window alert = None;
    int inner_x = 0;
    int inner_y = 0;
    XTranslateCoordinates(display_, root, root, kLeft + kWidth / 2, kTop + kHeight / 2, &inner_x,
                          &inner_y, &alert);
    std::vector<Window> found;
    Window tree_root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (alert == None ||
        XQueryTree(display_, alert, &tree_root, &parent, &children, &count) == 0) {
      return found;
    }
    for (unsigned i = 0; i < count; ++i) {
      if ((children[i] & ~Window{ours.resource_id_mask}) != ours.resource_id_base) {
        found.push_back(children[i]);
      }
    }
    XFree(children);
    return found;
  }

  // What xkill does: the server ends the connection of the client that made `window`.
  void end_client_of(Window window) const {
    XKillClient(display_, window);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window backdrop_ = 0;
};

// Looks at the alert's place again and again until `card` covers it. Until then the screen shows
// what lies below and that card, never black; only the one pixel a veiled window keeps may show
// something else: the card fading in over what lies below, or the page's last card until it draws.
::testing::AssertionResult shows_clean_until(const Screen& screen, std::size_t Seen::*card,
                                             std::size_t Seen::*stale) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const Seen now = screen.look();
    if (now.black > 0 || now.*stale + now.other > 1) {
      return ::testing::AssertionFailure() << now.black << " black, " << now.*stale
                                           << " of the other card, " << now.other << " other";
    }
    if (now.*card > 1000) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the card never showed";
}

std::string colour(std::uint32_t rgb) {
  return "'rgb(" + std::to_string(rgb >> 16) + ", " + std::to_string((rgb >> 8) & 0xFF) + ", " +
         std::to_string(rgb & 0xFF) + ")'";
}

// Hides every window, then puts a backdrop where the alert shows and the alert window over it.
void place_alert_window(Screen& screen) {
  auto& shell = *shared_shell();
  ASSERT_TRUE(screen.open());
  shell.hide("main");
  shell.hide("hud");
  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("main").get().mapped; }));
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  screen.put_backdrop();
  shell.set_size("toast", {kWidth, kHeight});
  shell.set_position("toast", {kLeft, kTop});
}

TEST(GuiAlertWindowTest, ShowsOnlyItsNewCardWithoutAFrame) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(place_alert_window(screen));
  const auto page =
      page_script("toast", std::string("if (!window.card) {") + kCardPage + "}\ncard(" +
                               colour(kOldCard) + "); return true;");
  ASSERT_TRUE(page.has_value()) << page.error();

  shell.show("toast");
  ASSERT_TRUE(shows_clean_until(screen, &Seen::old_card, &Seen::new_card));
  // Where the card is not, the screen shows what lies below, never the window's black, once the
  // card has faded in and the window has let go of its veiled pixel.
  Seen first;
  EXPECT_TRUE(eventually([&] {
    first = screen.look();
    return first.other == 0;
  }));
  EXPECT_EQ(first.black, 0u);
  EXPECT_EQ(first.other, 0u);
  EXPECT_GT(first.backdrop, 0u);
  EXPECT_GT(first.old_card, 0u);

  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  // The next alert's card is drawn only once the page draws again, as the page's own does.
  ASSERT_TRUE(page_script("toast", "requestAnimationFrame(() => card(" + colour(kNewCard) +
                                       ")); return true;")
                  .has_value());
  shell.show("toast");
  EXPECT_TRUE(shows_clean_until(screen, &Seen::new_card, &Seen::old_card));
  const Seen last = screen.look();
  EXPECT_EQ(last.old_card + last.black + last.other, 0u);

  shell.hide("toast");
  shell.show("main");
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
}

// The alert card's countdown: a bar along its bottom edge, shrinking linearly over 10 s (a long
// alert, outliving a bar whose connection was ended by seconds).
constexpr const char* kCountdownCard = R"(
  const bars = document.createElement('style');
  bars.textContent = '@keyframes countdown { to { width: 0; } }' +
      '.qv-toast-card { position: relative; overflow: hidden; }' +
      '.qv-toast-progress { position: absolute; left: 0; right: 0; bottom: 0; height: 3px; }' +
      '.qv-toast-progress-bar { display: block; width: 100%; height: 100%; ' +
      'animation: countdown 10000ms linear forwards; }';
  document.head.appendChild(bars);
  window.countdownCard = (colour, bar) => {
    card(colour);
    const track = document.createElement('span');
    track.className = 'qv-toast-progress';
    const shrinking = document.createElement('span');
    shrinking.className = 'qv-toast-progress-bar';
    shrinking.style.background = bar;
    track.appendChild(shrinking);
    document.querySelector('.qv-toast-card').appendChild(track);
  };)";

bool countdown_handed_over() {
  const auto ended = page_script("toast",
                                 "return document.querySelector('.qv-toast-progress-bar')"
                                 ".getAnimations().every((a) => a.playState !== 'running');");
  return ended && *ended == "true";
}

TEST(GuiAlertWindowTest, PaintsTheCardsCountdownItselfOnceTheCardHasSettled) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(place_alert_window(screen));
  const auto page =
      page_script("toast", std::string("if (!window.card) {") + kCardPage + "}\n" + kCountdownCard +
                               "\ncountdownCard(" + colour(kOldCard) + ", " + colour(kNewCard) +
                               "); return true;");
  ASSERT_TRUE(page.has_value()) << page.error();

  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return screen.look().old_card > 1000; }));
  // The page soon no longer draws a frame per step of the countdown...
  EXPECT_TRUE(eventually(countdown_handed_over, std::chrono::seconds(3)));
  // ...yet the screen still shows it shrinking, from most of the card's width.
  const std::size_t earlier = screen.look().new_card;
  EXPECT_GT(earlier, 3u * 436 / 2);
  std::size_t later = earlier;
  EXPECT_TRUE(eventually(
      [&] {
        later = screen.look().new_card;
        return later < earlier * 9 / 10;
      },
      std::chrono::seconds(5)));
  EXPECT_GT(later, 0u);

  // The bar is drawn over its own connection; another client ending it stops the bar, not the
  // program, whose next request on it would otherwise meet the toolkit's I/O error handler, or,
  // seconds later, write through the null buffer Xlib is left with.
  const xcb_setup_t& toolkit = *xcb_get_setup(
      XGetXCBConnection(gdk_x11_display_get_xdisplay(gdk_display_get_default())));
  const std::vector<Window> bar = screen.foreign_children(toolkit);
  ASSERT_FALSE(bar.empty());
  ASSERT_TRUE(shell.window_facts("toast").get().countdown_stepping);
  screen.end_client_of(bar.front());
  EXPECT_TRUE(eventually([&] { return screen.foreign_children(toolkit).empty(); }));
  // Many seconds of the countdown are left, yet it makes no further request.
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("toast").get().countdown_stepping; }));
  EXPECT_TRUE(shell.window_facts("toast").get().mapped);

  // The alert ends as usual. Hidden, the window paints no countdown over the next card before
  // that card's has settled.
  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  shell.show("main");
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
}

TEST(GuiAlertWindowTest, ACardTheWindowNeverMeasuredDoesNotHoldBackTheNext) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  Screen screen;
  ASSERT_NO_FATAL_FAILURE(place_alert_window(screen));
  const std::string old_card = "countdownCard(" + colour(kOldCard) + ", " + colour(kOldCard) + ")";
  const std::string new_card = "countdownCard(" + colour(kNewCard) + ", " + colour(kNewCard) + ")";
  ASSERT_TRUE(page_script("toast", std::string("if (!window.card) {") + kCardPage + "}\n" +
                                       kCountdownCard + "\n" + old_card + "; return true;")
                  .has_value());
  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return screen.look().old_card > 1000; }));
  // Two alerts close together: the second one's card comes after the first was measured.
  ASSERT_TRUE(page_script("toast", old_card + "; return true;").has_value());

  // The next alert's card, drawn once the window is back, is seen and hands its countdown over.
  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  ASSERT_TRUE(page_script("toast", "requestAnimationFrame(() => " + new_card + "); return true;")
                  .has_value());
  shell.show("toast");
  EXPECT_TRUE(shows_clean_until(screen, &Seen::new_card, &Seen::old_card));
  EXPECT_TRUE(eventually(countdown_handed_over, std::chrono::seconds(3)));

  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  shell.show("main");
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
}

// Holds the screen's compositing-manager selection, so GTK takes the screen as composited; the
// server then shows the alert window as it is, and only the window's own opacity hides it.
class CompositorSeat {
 public:
  CompositorSeat() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    owner_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), owner_,
                       CurrentTime);
    XSync(display_, False);
  }
  ~CompositorSeat() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, owner_);
    XCloseDisplay(display_);
  }
  CompositorSeat(const CompositorSeat&) = delete;
  CompositorSeat& operator=(const CompositorSeat&) = delete;

  [[nodiscard]] bool open() const { return display_ != nullptr; }

  // Whether the window is one a window manager leaves alone, without a frame of its own; none
  // without such a window.
  [[nodiscard]] std::optional<bool> unframed(const char* title) const {
    const Window window = find(title);
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0) {
      return std::nullopt;
    }
    return attributes.override_redirect != 0;
  }

  // The window's _NET_WM_WINDOW_OPACITY (0 to 1) on the server; none when it has none (opaque).
  [[nodiscard]] std::optional<double> opacity_of(const char* title) const {
    const Window window = find(title);
    if (window == 0) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<double> opacity;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False),
                           0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1) {
      opacity = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL) /
                0xFFFFFFFFUL;
    }
    if (data != nullptr) XFree(data);
    return opacity;
  }

  // The window's top edge on the screen; none without such a window.
  [[nodiscard]] std::optional<int> top_of(const char* title) const {
    const Window window = find(title);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (window == 0 || XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0,
                                             &x, &y, &child) == 0) {
      return std::nullopt;
    }
    return y;
  }

 private:
  [[nodiscard]] Window find(const char* title) const {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                   &count) == 0) {
      return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (std::string_view(name) == title) found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
  Window owner_ = 0;
};

bool screen_composited() {
  std::promise<bool> answer;
  auto future = answer.get_future();
  shared_shell()->post(
      [&answer] { answer.set_value(gdk_screen_is_composited(gdk_screen_get_default())); });
  return future.get();
}

constexpr const char* kTitle = "Quivra Shield Alert";

// The alert window, hidden, on a screen GTK takes as composited.
class GuiAlertUnderACompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUIVRA_REQUIRE_SHELL();
    ASSERT_TRUE(seat.open());
    ASSERT_TRUE(eventually(screen_composited));
    shared_shell()->hide("toast");
    ASSERT_TRUE(eventually([] { return !shared_shell()->window_facts("toast").get().mapped; }));
  }

  const CompositorSeat seat;
};

TEST_F(GuiAlertUnderACompositorTest, IsUnseenUntilItsCardIsDrawn) {
  auto& shell = *shared_shell();
  // A window manager's frame would show its own black around and under the cut window whenever
  // the two change apart: on each showing, reveal and hide.
  EXPECT_EQ(seat.unframed(kTitle), std::optional<bool>(true));
  // A page with no card yet: the window comes up veiled and stays so.
  ASSERT_TRUE(page_script("toast", std::string("if (!window.card) {") + kCardPage +
                                       "}\ndocument.querySelectorAll('.qv-toast-card')"
                                       ".forEach((card) => card.remove()); return true;")
                  .has_value());
  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return shell.window_facts("toast").get().mapped; }));
  // GTK would only paint the contents faded, and the compositor would show the window as it was
  // last drawn (or black) until then.
  EXPECT_EQ(seat.opacity_of(kTitle), std::optional<double>(0.0));

  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  ASSERT_TRUE(page_script("toast", "card(" + colour(kNewCard) + "); return true;").has_value());
  shell.show("toast");
  EXPECT_TRUE(eventually([&] {
    return shell.window_facts("toast").get().mapped && !seat.opacity_of(kTitle).has_value();
  })) << "the card's window stays unseen";
  shell.hide("toast");
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
}

TEST_F(GuiAlertUnderACompositorTest, TheWindowFadesAndRisesInForItsCard) {
  auto& shell = *shared_shell();
  shell.set_size("toast", {kWidth, kHeight});
  shell.set_position("toast", {kLeft, kTop});
  // The card rises 8px into place as it fades in, for 0.6 s: long enough to be seen even on a
  // busy machine.
  ASSERT_TRUE(
      page_script("toast",
                  std::string("if (!window.card) {") + kCardPage +
                      "}\nconst rising = document.createElement('style'); rising.id = 'rising';"
                      "rising.textContent = '@keyframes rise { from { opacity: 0;"
                      " transform: translateY(8px); } } .qv-toast-card {"
                      " animation: rise 0.6s ease-out both; }';"
                      "document.head.appendChild(rising);"
                      "card(" +
                      colour(kNewCard) + "); return true;")
          .has_value());
  shell.show("toast");
  bool faded = false;
  bool rose = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    const auto opacity = seat.opacity_of(kTitle);
    const auto top = seat.top_of(kTitle);
    if (opacity && *opacity > 0.02 && *opacity < 0.98) faded = true;
    if (opacity && *opacity > 0.02 && top && *top > kTop) rose = true;
    if (faded && !opacity && top == std::optional<int>(kTop)) break;
  }
  EXPECT_TRUE(faded) << "the window showed at once";
  EXPECT_TRUE(rose) << "the window did not rise";
  EXPECT_FALSE(seat.opacity_of(kTitle).has_value());
  EXPECT_EQ(seat.top_of(kTitle), std::optional<int>(kTop));
  // The page no longer plays the motion itself.
  const auto played = page_script("toast",
                                  "return document.querySelector('.qv-toast-card').getAnimations()"
                                  ".some((a) => a.playState === 'running');");
  ASSERT_TRUE(played.has_value()) << played.error();
  EXPECT_EQ(*played, "false");

  shell.hide("toast");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
  ASSERT_TRUE(
      page_script("toast", "document.getElementById('rising').remove(); return true;").has_value());
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
