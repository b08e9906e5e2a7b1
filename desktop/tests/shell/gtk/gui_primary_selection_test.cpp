// Text selected in a page is served as the X PRIMARY selection by WebKit; the shell gives that up
// when asked (every wipe of the real values asks), and leaves another program's selection alone.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gui_harness.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::page_script;
using quivra_gtk_test::shared_shell;

constexpr const char* kSelected = "Mail plantprimary@example.org";

// Another X client: reads PRIMARY as a middle click would, or takes it over.
class SelectionClient {
 public:
  SelectionClient() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  }
  ~SelectionClient() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  SelectionClient(const SelectionClient&) = delete;
  SelectionClient& operator=(const SelectionClient&) = delete;

  [[nodiscard]] bool open() const { return display_ != nullptr; }
  [[nodiscard]] Window window() const { return window_; }
  [[nodiscard]] Window owner() { return XGetSelectionOwner(display_, XA_PRIMARY); }

  void take() {
    XSetSelectionOwner(display_, XA_PRIMARY, window_, CurrentTime);
    XSync(display_, False);
  }

  // The text PRIMARY's owner hands over; none when there is no owner or it gives no text.
  // Not while this client owns PRIMARY itself: it answers nobody.
  std::optional<std::string> read() {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "QUIVRA_TEST_PRIMARY", False);
    XConvertSelection(display_, XA_PRIMARY, utf8, property, window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    if (!eventually([&] {
          return XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event) == True;
        })) {
      return std::nullopt;
    }
    if (event.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
      text.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// Waits until everything posted to the loop so far has run.
void settle_loop() {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  shared_shell()->post([done] { done->set_value(); });
  future.get();
}

TEST(GuiPrimarySelectionTest, ReleaseDropsOnlyThePagesSelection) {
  QUIVRA_REQUIRE_SHELL();
  SelectionClient client;
  ASSERT_TRUE(client.open());
  struct Row {
    std::string name;
    // Another program takes PRIMARY after the page's selection and before the release.
    bool other_takes_over;
  };
  const std::vector<Row> rows = {
      {"the page's selection", false},
      {"another program's selection", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto selected = page_script("main", std::string(R"(
      document.getElementById('quivra-primary-probe')?.remove();
      const input = document.createElement('input');
      input.id = 'quivra-primary-probe';
      input.value = ')") + kSelected + R"(';
      document.body.appendChild(input);
      input.focus();
      input.select();
      return input.selectionEnd;)");
    ASSERT_TRUE(selected.has_value()) << selected.error();
    // The control: the page's selection is what a middle click pastes now.
    ASSERT_TRUE(eventually([&] { return client.read() == kSelected; }));
    if (row.other_takes_over) client.take();

    shared_shell()->release_primary_selection();
    settle_loop();

    if (row.other_takes_over) {
      EXPECT_EQ(client.owner(), client.window());
    } else {
      EXPECT_EQ(client.owner(), static_cast<Window>(None));
      EXPECT_EQ(client.read(), std::nullopt);
    }
    (void)page_script("main", "document.getElementById('quivra-primary-probe').remove();");
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
