#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/clipboard_item.hpp"
#include "platform/x11/served_text.hpp"
#include "platform/x11/x11_connection.hpp"

namespace quivra_desktop_lib::platform::x11 {

// Serves the item this application put on CLIPBOARD: TARGETS, TIMESTAMP, the text in each form of
// kTextTargets and each typed value, values above the connection's request size by INCR. Dropping
// the item (another client took the selection, a new item, shutdown) wipes it and the text's
// converted forms and abandons every transfer still reading from them. Runs on the connection's
// thread.
class SelectionOwner {
 public:
  explicit SelectionOwner(Connection& connection);
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  // The caller already holds the selection since `since`.
  void serve(ClipboardItem item, Time since);
  void drop();
  // Drops the item and hands it over, so a new connection can serve it again; none when not
  // serving.
  std::optional<ClipboardItem> take_item();
  bool serving() const { return item_.has_value(); }
  // The served item; null when not serving.
  const ClipboardItem* item() const { return item_ ? &*item_ : nullptr; }
  // The target names a reader of the served item sees.
  std::vector<std::string> target_names() const;

  // Whether `change` may pace one of our INCR transfers (a property of its reader's window).
  bool awaits(const XPropertyEvent& change) const;
  // Handles SelectionRequest, SelectionClear and the property deletions that pace INCR transfers.
  // Answers go out with the next `send_answers`.
  void handle(const XEvent& event);
  // Sends the answers made since the last call; with `scrub`, then clears the connection's output
  // buffer if answers since the last scrub carried the item's text or values. Called after each
  // batch of events.
  void send_answers(bool scrub);
  std::optional<SteadyTime> next_deadline() const;
  // Abandons transfers whose reader has stopped reading.
  void expire(SteadyTime now);

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string_view data;
    std::size_t offset;
    SteadyTime last_activity;
  };

  struct TypedBytes {
    Atom type;
    std::string_view bytes;
  };

  bool answer(const XSelectionRequestEvent& request, Atom property);
  // Our text as `target`, one of kTextTargets served in `form`.
  TypedBytes text_as(Atom target, TextForm form);
  bool send(Window requestor, Atom property, Atom type, std::string_view data);
  void continue_transfer(const XPropertyEvent& event);
  void end_transfer(std::size_t index);
  std::vector<Atom> target_atoms() const;

  Connection& connection_;
  std::optional<ClipboardItem> item_;
  std::vector<Atom> value_atoms_;
  std::array<Atom, kTextTargets.size()> text_atoms_{};
  // The text's other encodings, made on the first request for them and kept with the item, as an
  // INCR transfer reads from them until it ends.
  std::optional<Latin1Text> latin1_;
  std::optional<quivra_core::SecretString> compound_;
  Time since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  // An answer since the last scrub put the item's text or values on the wire.
  bool sent_text_ = false;
};

}  // namespace quivra_desktop_lib::platform::x11
