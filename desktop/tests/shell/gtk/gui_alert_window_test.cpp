// The alert window on a screen without a compositor, as the screen shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "shell/gtk/gui_harness.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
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

 private:
  Display* display_;
  Window backdrop_ = 0;
};

std::string colour(std::uint32_t rgb) {
  return "'rgb(" + std::to_string(rgb >> 16) + ", " + std::to_string((rgb >> 8) & 0xFF) + ", " +
         std::to_string(rgb & 0xFF) + ")'";
}

TEST(GuiAlertWindowTest, ShowsOnlyItsNewCardWithoutAFrame) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  Screen screen;
  ASSERT_TRUE(screen.open());
  shell.hide("main");
  shell.hide("hud");
  ASSERT_TRUE(eventually([&] { return !shell.window_facts("main").get().mapped; }));
  screen.put_backdrop();
  shell.set_size("toast", {kWidth, kHeight});
  shell.set_position("toast", {kLeft, kTop});
  const auto page = page_script(
      "toast", std::string(kCardPage) + "\ncard(" + colour(kOldCard) + "); return true;");
  ASSERT_TRUE(page.has_value()) << page.error();

  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return screen.look().old_card > 1000; }));
  // Where the card is not, the screen shows what lies below, never the window's black.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Seen first = screen.look();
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
  bool new_card_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!new_card_seen && std::chrono::steady_clock::now() < deadline) {
    // Until the new card is drawn only the single pixel that keeps the page drawing is on screen.
    const Seen now = screen.look();
    EXPECT_LE(now.old_card + now.black, 1u);
    if (now.old_card + now.black > 1) break;
    new_card_seen = now.new_card > 1000;
  }
  const Seen last = screen.look();
  EXPECT_EQ(last.old_card + last.black + last.other, 0u);
  EXPECT_TRUE(new_card_seen);

  shell.hide("toast");
  shell.show("main");
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
