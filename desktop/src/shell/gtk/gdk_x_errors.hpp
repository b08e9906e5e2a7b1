#pragma once

#include <cstdint>

// GDK ends the program (exit status 1) on any X error of its display that none of its error traps
// covers. X reports an error long after its request, and another program can cause one at will: a
// tray host that destroys the window it embedded the tray icon in takes the icon's window with it,
// and GDK's own clean-up of that window then fails. None of these is a reason to end. The shell
// keeps one trap of GDK's pushed for the rest of the process, beneath all of GDK's own, so such an
// error lands there and GDK's own traps still get theirs. Each error that landed there is written
// to standard error as one line (its name, codes, resource and serial; nothing the program holds),
// a few a second at most.
namespace quivra_desktop_lib::shell::gtk {

// Loop thread, once the display is open and before any other thread reads it; later calls do
// nothing. False without an X display.
bool outlive_x_errors();

// Loop thread. From now on no error is written: while the shell winds down, windows go away under
// GTK (a tray host drops the icon's embedding, a window manager its frame) while GTK still has
// events of theirs to handle or requests to send.
void quiet_x_errors();

// Loop thread. A trap of GDK's around requests the shell makes knowing they may fail (on a window
// another program destroyed): their errors are neither fatal nor written, also when they come
// together with one that is.
class ExpectedXErrors {
 public:
  ExpectedXErrors();
  ~ExpectedXErrors();
  ExpectedXErrors(const ExpectedXErrors&) = delete;
  ExpectedXErrors& operator=(const ExpectedXErrors&) = delete;

 private:
  unsigned long first_ = 0;
};

// Errors of the display so far: seen as they were read, looked at (whether a trap of GDK's took
// them), found in no trap of GDK's, and written. Any thread.
struct XErrorTally {
  std::uint64_t seen = 0;
  std::uint64_t looked_at = 0;
  std::uint64_t untrapped = 0;
  std::uint64_t written = 0;
};
[[nodiscard]] XErrorTally x_error_tally();

}  // namespace quivra_desktop_lib::shell::gtk
