// Floods of sent events, and a storm of property changes, from another client at the shell's
// windows: queued while that client holds the server, then let go at once. Counted, never timed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/window_records.hpp"
#include "shell/gtk/gui_harness.hpp"
#include "shell/gtk/sent_event_filter.hpp"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::shared_shell;
using quivra_gtk_test::stub_log;

constexpr int kFlood = 100'000;

// Runs `task` on the shell's loop and waits for it.
template <typename Task>
auto wait_on_loop(Task task) {
  auto promise = std::make_shared<std::promise<decltype(task())>>();
  auto future = promise->get_future();
  shared_shell()->post([promise, task = std::move(task)]() mutable {
    if constexpr (std::is_void_v<decltype(task())>) {
      task();
      promise->set_value();
    } else {
      promise->set_value(task());
    }
  });
  return future.get();
}

// What reaches GDK, and how often the loop turns: a display-wide filter added after GDK's own (GDK
// runs those before it makes a GdkEvent), and a source whose check runs once per iteration.
struct LoopWatch {
  static inline std::atomic<int> sent_seen[LASTEvent] = {};
  // Real notices of the two properties the storms rewrite.
  static inline std::atomic<Atom> junk_property = 0;
  static inline std::atomic<Atom> read_property = 0;
  static inline std::atomic<int> junk_notices_seen = 0;
  static inline std::atomic<int> read_notices_seen = 0;
  static inline std::atomic<long> iterations = 0;
  GSource* source = nullptr;

  static GdkFilterReturn count(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->xany.send_event && event->type < LASTEvent) ++sent_seen[event->type];
    if (!event->xany.send_event && event->type == PropertyNotify) {
      if (event->xproperty.atom == junk_property) ++junk_notices_seen;
      if (event->xproperty.atom == read_property) ++read_notices_seen;
    }
    return GDK_FILTER_CONTINUE;
  }

  LoopWatch() {
    static GSourceFuncs funcs = {
        .prepare = [](GSource*, gint* timeout) -> gboolean {
          *timeout = -1;
          return FALSE;
        },
        .check = [](GSource*) -> gboolean {
          ++iterations;
          return FALSE;
        },
        .dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
        .finalize = nullptr,
        .closure_callback = nullptr,
        .closure_marshal = nullptr,
    };
    source = wait_on_loop([] {
      gdk_window_add_filter(nullptr, &LoopWatch::count, nullptr);
      GSource* made = g_source_new(&funcs, sizeof(GSource));
      g_source_attach(made, nullptr);
      return made;
    });
  }
  ~LoopWatch() {
    wait_on_loop([source = source] {
      gdk_window_remove_filter(nullptr, &LoopWatch::count, nullptr);
      g_source_destroy(source);
      g_source_unref(source);
    });
  }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;
};

// While it lives, the leak checker overlooks what the loop thread allocates.
struct LoopLeaksIgnored {
#ifdef __SANITIZE_ADDRESS__
  LoopLeaksIgnored() {
    wait_on_loop([] { __lsan_disable(); });
  }
  ~LoopLeaksIgnored() {
    wait_on_loop([] { __lsan_enable(); });
  }
#else
  LoopLeaksIgnored() = default;
#endif
  LoopLeaksIgnored(const LoopLeaksIgnored&) = delete;
  LoopLeaksIgnored& operator=(const LoopLeaksIgnored&) = delete;
};

// Another X client.
class Client {
 public:
  Client() : display_(XOpenDisplay(nullptr)) {}
  ~Client() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  [[nodiscard]] Display* display() const { return display_; }
  [[nodiscard]] Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // The top-level window whose _NET_WM_NAME is `title`; 0 when there is none.
  Window titled(const std::string& title) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count)) {
      return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], atom("_NET_WM_NAME"), 0, 256, False,
                             atom("UTF8_STRING"), &type, &format, &items, &after,
                             &data) == Success &&
          data != nullptr && title == reinterpret_cast<const char*>(data)) {
        found = children[i];
      }
      if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  void send(Window to, XEvent event, int times) {
    for (int i = 0; i < times; ++i) XSendEvent(display_, to, False, 0, &event);
  }

  // Rewrites a property of another client's window, each time a real notice to that client.
  void rewrite(Window window, Atom property, int times) {
    for (int i = 0; i < times; ++i) {
      const unsigned char value = static_cast<unsigned char>('a' + i % 26);
      XChangeProperty(display_, window, property, XA_STRING, 8, PropModeReplace, &value, 1);
    }
  }

 private:
  Display* display_;
};

XEvent client_message(Window to, Atom type, long first = 0, long second = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = to;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  return event;
}

XEvent property_notify(Window to, Atom property) {
  XEvent event{};
  event.xproperty.type = PropertyNotify;
  event.xproperty.window = to;
  event.xproperty.atom = property;
  event.xproperty.state = PropertyNewValue;
  return event;
}

XEvent input_event(Window to, int type) {
  XEvent event{};
  event.xany.type = type;
  event.xany.window = to;
  // Key, button and motion events share the layout up to the root and the child.
  event.xkey.root = 0;
  event.xkey.same_screen = True;
  event.xkey.keycode = type == KeyPress ? 38 : 0;
  return event;
}

XEvent selection_notify(Window to, Atom selection, Atom property) {
  XEvent event{};
  event.xselection.type = SelectionNotify;
  event.xselection.requestor = to;
  event.xselection.selection = selection;
  event.xselection.target = XA_STRING;
  event.xselection.property = property;
  return event;
}

std::uint64_t dropped(const SentEventTally& tally, SentEventClass kind) {
  return tally.dropped[static_cast<std::size_t>(kind)];
}

// Serves CLIPBOARD as UTF8_STRING from its own window, answering with a sent SelectionNotify as
// every owner does; a text longer than a chunk goes by INCR, a chunk each time the requestor has
// deleted the last.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(Client& client, std::string text) : client_(client), text_(text) {
    window_ = XCreateSimpleWindow(client.display(), DefaultRootWindow(client.display()), 0, 0, 1, 1,
                                  0, 0, 0);
    XSetSelectionOwner(client.display(), client.atom("CLIPBOARD"), window_, CurrentTime);
    XSync(client.display(), False);
  }
  ~ClipboardOwner() { XDestroyWindow(client_.display(), window_); }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  static constexpr std::size_t kChunk = 4096;

  void serve() {
    Display* display = client_.display();
    XEvent event;
    while (transfer_ &&
           XCheckTypedWindowEvent(display, transfer_->requestor, PropertyNotify, &event)) {
      if (event.xproperty.atom != transfer_->property ||
          event.xproperty.state != PropertyDelete) {
        continue;
      }
      // The last chunk is an empty one.
      const std::size_t length = std::min(kChunk, text_.size() - transfer_->sent);
      XChangeProperty(display, transfer_->requestor, transfer_->property, client_.atom("UTF8_STRING"),
                      8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data() + transfer_->sent),
                      static_cast<int>(length));
      transfer_->sent += length;
      if (length == 0) transfer_.reset();
    }
    while (XCheckTypedWindowEvent(display, window_, SelectionRequest, &event)) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent answer = selection_notify(request.requestor, request.selection, None);
      answer.xselection.target = request.target;
      answer.xselection.time = request.time;
      const Atom targets[] = {client_.atom("TARGETS"), client_.atom("UTF8_STRING")};
      if (request.target == targets[0]) {
        XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
        answer.xselection.property = request.property;
      } else if (request.target == targets[1] && text_.size() > kChunk) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(text_.size());
        XChangeProperty(display, request.requestor, request.property, client_.atom("INCR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        transfer_ = Transfer{request.requestor, request.property, 0};
        answer.xselection.property = request.property;
      } else if (request.target == targets[1]) {
        XChangeProperty(display, request.requestor, request.property, targets[1], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                        static_cast<int>(text_.size()));
        answer.xselection.property = request.property;
      }
      XSendEvent(display, request.requestor, False, 0, &answer);
    }
    XFlush(display);
  }

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    std::size_t sent;
  };
  Client& client_;
  std::string text_;
  Window window_ = 0;
  std::optional<Transfer> transfer_;
};

// The shell's loop pastes CLIPBOARD as text; none when GTK got no text.
std::optional<std::string> paste_from_loop(ClipboardOwner& owner) {
  auto pasted = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = pasted->get_future();
  shared_shell()->post([pasted] {
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* promise = static_cast<std::promise<std::optional<std::string>>*>(data);
          promise->set_value(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
          delete promise;
        },
        new std::promise<std::optional<std::string>>(std::move(*pasted)));
  });
  const bool answered = eventually([&] {
    owner.serve();
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  return answered ? future.get() : std::nullopt;
}

TEST(GuiSentEventFloodTest, FloodsAreDroppedBeforeGdkAndKeptEventsStillWork) {
  QUIVRA_REQUIRE_SHELL();
  auto& shell = *shared_shell();
  shell.show("toast");
  ASSERT_TRUE(eventually([&] { return shell.window_facts("toast").get().mapped; }));
  ASSERT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));

  Client flooder;
  Client listener;
  ASSERT_NE(flooder.display(), nullptr);
  ASSERT_NE(listener.display(), nullptr);
  const Window main = flooder.titled(std::string(app::find_window("main")->title));
  const Window toast = flooder.titled(std::string(app::find_window("toast")->title));
  ASSERT_NE(main, 0u);
  ASSERT_NE(toast, 0u);
  // GDK answers a window manager's ping by sending it on to the root window.
  XSelectInput(listener.display(), DefaultRootWindow(listener.display()), SubstructureNotifyMask);
  XSync(listener.display(), False);

  const Atom wm_protocols = flooder.atom("WM_PROTOCOLS");
  const Atom ping = flooder.atom("_NET_WM_PING");
  const Atom clipboard = flooder.atom("CLIPBOARD");
  struct Row {
    std::string name;
    XEvent event;
    SentEventClass kind;
  };
  const std::vector<Row> rows = {
      // First, so the window-manager allowance has refilled when the close below comes.
      {"pings from a forged window manager",
       client_message(toast, wm_protocols, static_cast<long>(ping), CurrentTime),
       SentEventClass::window_manager},
      {"a junk client message", client_message(main, flooder.atom("QUIVRA_FLOOD_JUNK")),
       SentEventClass::drop},
      {"a junk property notice", property_notify(toast, flooder.atom("QUIVRA_FLOOD_JUNK")),
       SentEventClass::drop},
      {"the window state GDK reads back", property_notify(main, flooder.atom("_NET_WM_STATE")),
       SentEventClass::drop},
      {"answers in a property GDK never asks into",
       selection_notify(toast, clipboard, flooder.atom("QUIVRA_FLOOD_JUNK")), SentEventClass::drop},
      {"answers shaped as GDK's own",
       selection_notify(main, clipboard, flooder.atom("GDK_SELECTION")),
       SentEventClass::selection_answer},
      {"keys sent to the workbench", input_event(main, KeyPress), SentEventClass::input},
      {"pointer motion sent to the alert", input_event(toast, MotionNotify),
       SentEventClass::input},
  };
  // Real property storms at the workbench: one of a property nothing reads, one of a property
  // whose notices are kept (the tray's; nothing in the shell writes it on the workbench).
  const Atom junk_property = flooder.atom("QUIVRA_FLOOD_JUNK_PROPERTY");
  const Atom read_property = flooder.atom("_XEMBED_INFO");

  LoopWatch watch;
  for (auto& seen : LoopWatch::sent_seen) seen = 0;
  LoopWatch::junk_property = junk_property;
  LoopWatch::read_property = read_property;
  LoopWatch::junk_notices_seen = 0;
  LoopWatch::read_notices_seen = 0;
  const SentEventTally before = sent_event_tally();
  const long iterations_before = LoopWatch::iterations;
  const std::size_t closes_before = stub_log().count("window close_requested main");

  XGrabServer(flooder.display());
  for (const Row& row : rows) flooder.send(row.event.xany.window, row.event, kFlood);
  flooder.rewrite(main, junk_property, kFlood);
  flooder.rewrite(main, read_property, kFlood);
  // After the floods, a close from the window manager: handled once everything before it is.
  flooder.send(
      main, client_message(main, wm_protocols, static_cast<long>(flooder.atom("WM_DELETE_WINDOW"))),
      1);
  XUngrabServer(flooder.display());
  XFlush(flooder.display());

  ASSERT_TRUE(
      eventually([&] { return stub_log().count("window close_requested main") > closes_before; },
                 std::chrono::seconds(60)));
  // Every event GDK hands on costs the loop an iteration or more; without the filter the floods
  // cost hundreds of thousands. What is left is the kept events' allowance and the loop's work.
  EXPECT_LT(LoopWatch::iterations - iterations_before, 10'000);

  const SentEventTally after = sent_event_tally();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::uint64_t drops = dropped(after, row.kind) - dropped(before, row.kind);
    if (row.kind == SentEventClass::drop) continue;
    // A kept kind lets through its allowance for the burst and for the moments the flood lasted.
    EXPECT_GT(drops, static_cast<std::uint64_t>(kFlood * 9 / 10));
  }
  const std::uint64_t junk =
      dropped(after, SentEventClass::drop) - dropped(before, SentEventClass::drop);
  EXPECT_GE(junk, static_cast<std::uint64_t>(kFlood * 4));
  EXPECT_EQ(LoopWatch::sent_seen[PropertyNotify], 0);
  // Sent input gets no further than its allowance.
  EXPECT_GT(LoopWatch::sent_seen[KeyPress], 0);
  EXPECT_LT(LoopWatch::sent_seen[KeyPress] + LoopWatch::sent_seen[MotionNotify], kFlood / 10);
  // Not one notice of the junk property reaches GDK; of the kept one, at least one does, and
  // every other was held back while its twin waited.
  EXPECT_EQ(dropped(after, SentEventClass::unread_property) -
                dropped(before, SentEventClass::unread_property),
            static_cast<std::uint64_t>(kFlood));
  EXPECT_EQ(LoopWatch::junk_notices_seen, 0);
  const std::uint64_t coalesced = dropped(after, SentEventClass::property_notice) -
                                  dropped(before, SentEventClass::property_notice);
  EXPECT_GT(LoopWatch::read_notices_seen, 0);
  EXPECT_LT(LoopWatch::read_notices_seen, kFlood / 10);
  // Other twins may have been held back meanwhile (the shell's own notices).
  EXPECT_GE(coalesced + static_cast<std::uint64_t>(LoopWatch::read_notices_seen),
            static_cast<std::uint64_t>(kFlood));
  std::printf("of %d sent key presses %d reached GDK, of %d sent motions %d; of %d notices of a "
              "kept property %d reached GDK, %llu were held back\n",
              kFlood, LoopWatch::sent_seen[KeyPress].load(), kFlood,
              LoopWatch::sent_seen[MotionNotify].load(), kFlood,
              LoopWatch::read_notices_seen.load(), static_cast<unsigned long long>(coalesced));
  // GDK's own filters take the pings kept and the close; no junk message gets this far.
  EXPECT_EQ(LoopWatch::sent_seen[ClientMessage], 0);
  EXPECT_GT(LoopWatch::sent_seen[SelectionNotify], 0);
  EXPECT_LT(LoopWatch::sent_seen[SelectionNotify], kFlood / 10);

  // The pings kept were answered; the rest never reached GDK. Once the shell's requests are all
  // through, so are the answers.
  wait_on_loop([] { gdk_display_sync(gdk_display_get_default()); });
  XSync(listener.display(), False);
  int answered = 0;
  XEvent event;
  while (XCheckTypedEvent(listener.display(), ClientMessage, &event)) {
    if (event.xclient.message_type == wm_protocols &&
        static_cast<Atom>(event.xclient.data.l[0]) == ping) {
      ++answered;
    }
  }
  EXPECT_GT(answered, 0);
  EXPECT_LT(answered, kFlood / 10);

  // The toolkit's own conversions are still answered.
  {
    ClipboardOwner owner(flooder, "Grüezi after the flood");
    EXPECT_EQ(paste_from_loop(owner), "Grüezi after the flood");
  }
  // A long one comes in chunks, each announced by a notice of GDK's property on its window.
  {
    std::string long_text;
    while (long_text.size() < 16 * ClipboardOwner::kChunk) long_text += "Grüezi in chunks. ";
    ClipboardOwner owner(flooder, long_text);
    // GTK 3 never frees the one byte it reads for the closing empty chunk.
    [[maybe_unused]] const LoopLeaksIgnored ignored;
    EXPECT_EQ(paste_from_loop(owner), long_text);
  }
  // Once the floods are over, the heap goes back to the system.
  EXPECT_TRUE(eventually([&] { return sent_event_tally().trims > after.trims; }));

  shell.hide("toast");
  shell.show("main");
  EXPECT_TRUE(eventually([&] { return shell.window_facts("main").get().mapped; }));
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
