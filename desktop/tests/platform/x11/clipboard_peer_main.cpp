// Another application on the X clipboard, run as a program of its own. Texts cross its command
// line and its output masked (support/masked_text.hpp), so the test that starts it never holds
// them whole.
//   quivra_clipboard_peer own <delay-ms|never> <masked-hex-text>
//     Takes CLIPBOARD with the text (UTF8_STRING, text/plain;charset=utf-8, STRING), prints
//     "owner" once it holds it, answers every request (TARGETS too) that many milliseconds after
//     it came, as a busy or hung application does, or never; exits 0 as soon as another client
//     takes the selection.
//   quivra_clipboard_peer paste [<target>]
//     Prints the clipboard's `target` (UTF8_STRING when left out), masked, as hex; exits 1 when
//     the owner refuses or does not answer in 5 s, saying which.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "support/masked_text.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
  XSelectionRequestEvent request;
  Clock::time_point due;
};

// Requestors' windows may be gone by the time a late answer comes.
int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

std::string unmasked(std::string_view hex) {
  std::string text = quivra_test::masked_bytes(hex);
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ quivra_test::kMask);
  return text;
}

void answer(Display* display, const XSelectionRequestEvent& request, const std::string& text) {
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom plain = XInternAtom(display, "text/plain;charset=utf-8", False);
  const Atom property = request.property != None ? request.property : request.target;
  bool given = true;
  if (request.target == targets) {
    const Atom list[] = {targets, utf8, plain, XA_STRING};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 4);
  } else if (request.target == utf8 || request.target == plain || request.target == XA_STRING) {
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  } else {
    given = false;
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = given ? property : None;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

int own(Display* display, std::optional<std::chrono::milliseconds> delay, const std::string& text) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) return 1;
  std::puts("owner");
  std::fflush(stdout);

  std::deque<Pending> pending;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionClear) return 0;
      if (event.type == SelectionRequest && delay) {
        pending.push_back({event.xselectionrequest, Clock::now() + *delay});
      }
    }
    while (!pending.empty() && pending.front().due <= Clock::now()) {
      answer(display, pending.front().request, text);
      pending.pop_front();
    }
    // Answering may have read the next request into Xlib's queue, where poll() cannot see it.
    if (XEventsQueued(display, QueuedAfterReading) > 0) continue;
    int timeout = -1;
    if (!pending.empty()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, timeout);
  }
}

int paste(Display* display, const char* target) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom wanted = XInternAtom(display, target, False);
  const Atom property = XInternAtom(display, "QUIVRA_PEER_PASTE", False);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, clipboard, wanted, property, window, CurrentTime);
  XFlush(display);
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != SelectionNotify || event.xselection.requestor != window) continue;
      if (event.xselection.property == None) {
        std::puts("refused");
        return 1;
      }
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                             &format, &items, &after, &data) != Success ||
          format != 8) {
        std::puts("no text");
        return 1;
      }
      std::fputs(quivra_test::masked_hex({reinterpret_cast<char*>(data), items}).c_str(), stdout);
      XFree(data);
      return 0;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  std::puts("no answer");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool owning = argc == 4 && std::strcmp(argv[1], "own") == 0;
  const bool pasting = (argc == 2 || argc == 3) && std::strcmp(argv[1], "paste") == 0;
  if (!owning && !pasting) {
    std::fputs(
        "usage: quivra_clipboard_peer own <delay-ms|never> <masked-hex-text>\n"
        "       quivra_clipboard_peer paste [<target>]\n",
        stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSetErrorHandler(ignore_errors);
  if (!owning) return paste(display, argc == 3 ? argv[2] : "UTF8_STRING");
  std::optional<std::chrono::milliseconds> delay;
  if (std::strcmp(argv[2], "never") != 0) delay = std::chrono::milliseconds(std::atol(argv[2]));
  return own(display, delay, unmasked(argv[3]));
}
