/*
 * Acts as a minimal XEmbed system tray host for tests, on an X connection of its own. The
 * constructor claims the _NET_SYSTEM_TRAY_S<screen> selection with a 1x1 manager window and
 * announces it with MANAGER on the root. Only when ownership holds does it set manager_, which
 * gates running, dock_next and serve. dock_next and holds_icon both drain pending events through
 * serve, which passes each dock request to dock; dock reparents the icon into a new embedder and
 * records it in icon_ and docks_. destroy_embedder and end tear this down again.
 */
#include "tray_host.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <string>
#include <utility>

namespace quivra_program_test {

namespace {

// Opcode expected in data.l[1] of a _NET_SYSTEM_TRAY_OPCODE message; serve docks only messages
// carrying it.
constexpr long kRequestDock = 0;
// XEmbed message code placed in data.l[1] of the _XEMBED message that dock sends to the icon.
constexpr long kEmbeddedNotify = 0;
// Bit in the flags word of _XEMBED_INFO asking to be mapped; it is also the default when the
// property cannot be read.
constexpr long kXembedMapped = 1;
// Side in pixels of each embedder window and the size the icon is resized to before reparenting.
constexpr int kIconSize = 24;

// Keeps X types out of the header: display_ is held as void* and cast back here.
Display* as_display(void* display) {
  return static_cast<Display*>(display);
}

// A ClientMessage of `type` about `window`, sent to it at the current time: l[1..3] as given.
void send_message(Display* display, Window window, long mask, const char* type, long l1, long l2,
                  long l3 = 0) {
  // Zero-initialised, so data.l[4] and every field not set below are zero.
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = XInternAtom(display, type, False);
  // Format 32 makes data.l, five longs, the meaningful view of the payload.
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = l1;
  message.xclient.data.l[2] = l2;
  message.xclient.data.l[3] = l3;
  // With propagate False and an empty mask the event goes to the client that created the window;
  // on the root with StructureNotifyMask it reaches clients selecting that mask.
  XSendEvent(display, window, False, mask, &message);
}

// The icon's XEmbed flags (_XEMBED_INFO); mapped when it has none.
long xembed_flags(Display* display, Window icon) {
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Result when the property is absent, malformed or unreadable, so an icon without XEmbed info is
  // still shown.
  long flags = kXembedMapped;
  // Reads two 32-bit items, version then flags; Xlib hands format-32 data back as an array of
  // long, hence the long cast at index 1.
  if (XGetWindowProperty(display, icon, info, 0, 2, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && items == 2) {
    flags = reinterpret_cast<const long*>(data)[1];
  }
  // The buffer may be allocated even when the checks above fail, so it is freed on every path.
  if (data != nullptr) XFree(data);
  return flags;
}

}  // namespace

// If the display cannot be opened, display_ stays null and every method becomes a no-op or returns
// false or 0.
TrayHost::TrayHost(bool save_set) : display_(XOpenDisplay(nullptr)), save_set_(save_set) {
  Display* display = as_display(display_);
  if (display == nullptr) return;
  // For example, screen 0 gives _NET_SYSTEM_TRAY_S0.
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  const Window root = DefaultRootWindow(display);
  // Unmapped 1x1 window used only as the selection owner and as the window id in MANAGER.
  const Window manager = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, manager, CurrentTime);
  // Another host may keep the selection; then manager_ stays 0 and running() is false, although
  // the connection stays open.
  if (XGetSelectionOwner(display, selection) != manager) return;
  // MANAGER layout: l[0] the time, l[1] the selection atom, l[2] the owner window. It is sent to
  // the root so that icons waiting for a tray learn of this host.
  send_message(display, root, StructureNotifyMask, "MANAGER", static_cast<long>(selection),
               static_cast<long>(manager));
  // Waits until the server has processed the announcement before the constructor returns.
  XSync(display, False);
  manager_ = manager;
}

TrayHost::~TrayHost() {
  end();
}

// Compares docks_ with its value on entry instead of checking icon_, so a request already served
// by an earlier holds_icon call is not reported again. An icon that docks again with the same
// window still counts as a new dock.
unsigned long TrayHost::dock_next(std::chrono::milliseconds limit) {
  Display* display = as_display(display_);
  if (display == nullptr || manager_ == 0) return 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  const int docked = docks_;
  for (;;) {
    serve();
    if (docks_ != docked) return icon_;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Waits for the connection's socket to become readable. The result is ignored: timeouts and
    // interruptions both loop back to serve and the deadline check.
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

void TrayHost::serve() {
  Display* display = as_display(display_);
  if (display == nullptr || manager_ == 0) return;
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // In a dock request, l[1] is the opcode and l[2] the id of the icon window.
    if (event.type == ClientMessage && event.xclient.message_type == opcode &&
        event.xclient.data.l[1] == kRequestDock) {
      dock(static_cast<Window>(event.xclient.data.l[2]));
    }
  }
}

// Each call makes a new embedder and overwrites embedder_ and icon_, so holds_icon and
// destroy_embedder act on the last dock only.
void TrayHost::dock(unsigned long icon) {
  Display* display = as_display(display_);
  const Window root = DefaultRootWindow(display);
  embedder_ = XCreateSimpleWindow(display, root, 0, 0, kIconSize, kIconSize, 0, 0, 0xdddddd);
  // Asks for the icon's structure and property events; serve only acts on dock requests.
  XSelectInput(display, icon, StructureNotifyMask | PropertyChangeMask);
  XResizeWindow(display, icon, kIconSize, kIconSize);
  // The icon itself is not mapped here; holds_icon maps it once its XEmbed flags ask for it.
  XReparentWindow(display, icon, embedder_, 0, 0);
  if (save_set_) XAddToSaveSet(display, icon);
  XMapWindow(display, embedder_);
  // Embedded notification: l[1] the message code, l[2] detail 0, l[3] the embedder window. The
  // empty mask delivers it to the icon's own client.
  send_message(display, icon, NoEventMask, "_XEMBED", kEmbeddedNotify, 0,
               static_cast<long>(embedder_));
  XSync(display, False);
  icon_ = icon;
  // dock_next watches this counter to spot a new dock.
  ++docks_;
}

// Serves pending requests first, so a dock made since the last call is seen. It then maps the icon
// if its flags ask for it, and checks that the window still exists, sits in the current embedder
// and is viewable.
bool TrayHost::holds_icon() {
  Display* display = as_display(display_);
  if (display == nullptr) return false;
  serve();
  if (icon_ == 0) return false;
  // The icon says in its XEmbed flags whether it wants to be shown; a host follows them.
  if ((xembed_flags(display, icon_) & kXembedMapped) != 0) XMapWindow(display, icon_);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  // Fails once the icon's window is gone.
  if (XQueryTree(display, icon_, &root, &parent, &children, &count) == 0) return false;
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes{};
  // IsViewable also requires the embedder to be mapped, so an unmapped embedder makes this false.
  return parent == embedder_ && XGetWindowAttributes(display, icon_, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// XDestroyWindow also destroys every subwindow, so the icon window goes with the embedder. The
// save-set plays no part here because the connection stays open.
void TrayHost::destroy_embedder() {
  Display* display = as_display(display_);
  if (display == nullptr || embedder_ == 0) return;
  XDestroyWindow(display, embedder_);
  XSync(display, False);
  embedder_ = 0;
  icon_ = 0;
}

void TrayHost::end() {
  // std::exchange nulls display_ before closing, so calling end() again, or the destructor after
  // end(), does nothing. Closing makes the server destroy this client's windows and reparent
  // save-set icons out of them.
  if (display_ != nullptr) XCloseDisplay(as_display(std::exchange(display_, nullptr)));
  manager_ = 0;
}

}  // namespace quivra_program_test
