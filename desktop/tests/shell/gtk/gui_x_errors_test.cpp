// X errors of the shell's display: one that no trap of GDK's covers no longer ends the program
// (this test program would end with it) and is written once; GDK's own traps still get theirs.
#include <gtest/gtest.h>

#include <future>

#include "shell/gtk/gdk_x_errors.hpp"
#include "shell/gtk/gui_harness.hpp"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::shared_shell;

// Runs `f` on the loop and waits for it.
void run_on_loop(std::function<void()> f) {
  std::promise<void> done;
  shared_shell()->post([&] {
    f();
    done.set_value();
  });
  done.get_future().wait();
}

// A request that fails: a property of a window that no longer exists.
void fail_on(Display* display, Window gone) {
  const long value = 1;
  XChangeProperty(display, gone, XA_CARDINAL, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

struct ErrorCase {
  const char* how;
  // Makes the errors on the loop thread; `gone` is a window that no longer exists. The display's
  // answers to them are read once it returns.
  void (*make)(GdkDisplay* display, Display* xdisplay, Window gone);
  std::uint64_t errors;
  std::uint64_t untrapped;
};

const ErrorCase kErrorCases[] = {
    {"outside any trap",
     [](GdkDisplay*, Display* xdisplay, Window gone) { fail_on(xdisplay, gone); }, 1, 1},
    {"inside a trap that asks for its code",
     [](GdkDisplay* display, Display* xdisplay, Window gone) {
       gdk_x11_display_error_trap_push(display);
       fail_on(xdisplay, gone);
       EXPECT_EQ(gdk_x11_display_error_trap_pop(display), BadWindow);
     },
     1, 0},
    {"inside a trap popped before the error came",
     [](GdkDisplay* display, Display* xdisplay, Window gone) {
       gdk_x11_display_error_trap_push(display);
       fail_on(xdisplay, gone);
       gdk_x11_display_error_trap_pop_ignored(display);
     },
     1, 0},
    // What ended the program before: GDK's handler meets the earlier error while a later trap
    // waits for its answers.
    {"outside any trap, read while a later trap waits",
     [](GdkDisplay* display, Display* xdisplay, Window gone) {
       fail_on(xdisplay, gone);
       gdk_x11_display_error_trap_push(display);
       XNoOp(xdisplay);
       EXPECT_EQ(gdk_x11_display_error_trap_pop(display), Success);
     },
     1, 1},
    {"expected by the shell, beside one outside any trap",
     [](GdkDisplay*, Display* xdisplay, Window gone) {
       {
         const ExpectedXErrors expected;
         fail_on(xdisplay, gone);
       }
       fail_on(xdisplay, gone);
     },
     2, 1},
};

TEST(GuiXErrorsTest, AnErrorNoTrapCoversIsWrittenOnceAndTheProgramGoesOn) {
  QUIVRA_REQUIRE_SHELL();
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(eventually([] { return x_error_tally().looked_at == x_error_tally().seen; }));
    const XErrorTally before = x_error_tally();
    run_on_loop([&] {
      GdkDisplay* display = gdk_display_get_default();
      Display* xdisplay = gdk_x11_display_get_xdisplay(display);
      const Window gone =
          XCreateSimpleWindow(xdisplay, DefaultRootWindow(xdisplay), 0, 0, 1, 1, 0, 0, 0);
      XDestroyWindow(xdisplay, gone);
      c.make(display, xdisplay, gone);
      XSync(xdisplay, False);
    });
    // Others (the web view's) may come meanwhile; any GDK traps.
    ASSERT_TRUE(eventually([] { return x_error_tally().looked_at == x_error_tally().seen; }));
    const XErrorTally after = x_error_tally();
    EXPECT_GE(after.seen - before.seen, c.errors);
    EXPECT_EQ(after.untrapped - before.untrapped, c.untrapped);
    EXPECT_EQ(after.written - before.written, c.untrapped);
  }
  // The loop still runs.
  EXPECT_TRUE(shared_shell()->window_facts("main").get().exists);
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
