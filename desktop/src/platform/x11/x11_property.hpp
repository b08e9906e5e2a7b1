#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

struct xcb_get_property_reply_t;

namespace quivra_desktop_lib::platform::x11 {

class Connection;

// One GetProperty reply. Property data may be another client's clipboard text, so the reply is
// read through XCB, whose reply buffer is ours to wipe before it is freed (Xlib would copy it and
// free its own buffer unwiped).
class PropertyReply {
 public:
  // Reads up to `length_words` 32-bit units from `offset_words` on; `remove` deletes the property
  // once it has been read to its end. A failed request (a vanished window) leaves `ok()` false.
  PropertyReply(Display* display, Window window, Atom property, std::uint32_t offset_words,
                std::uint32_t length_words, bool remove, Atom type = AnyPropertyType);
  // The same, the events that come before the reply handled meanwhile (Connection::await_reply):
  // for reads outside event handlers while other clients may be flooding us.
  PropertyReply(Connection& connection, Window window, Atom property, std::uint32_t offset_words,
                std::uint32_t length_words, bool remove, Atom type = AnyPropertyType);
  ~PropertyReply();
  PropertyReply(const PropertyReply&) = delete;
  PropertyReply& operator=(const PropertyReply&) = delete;

  bool ok() const { return reply_ != nullptr; }
  // None when the property does not exist.
  Atom type() const;
  int format() const;
  // Items read (bytes, or 32-bit words).
  std::size_t items() const;
  // Bytes of the property beyond what was read; with a zero-length read, its whole size.
  std::size_t bytes_after() const;
  // The 8-bit data read.
  std::string_view bytes() const;
  // Item `i` of 32-bit data.
  std::uint32_t word(std::size_t i) const;

 private:
  xcb_get_property_reply_t* reply_ = nullptr;
};

}  // namespace quivra_desktop_lib::platform::x11
