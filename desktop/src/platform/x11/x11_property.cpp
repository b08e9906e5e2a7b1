/*
 * Wraps one GetProperty reply read through XCB, in one of two ways. The first waits on XCB
 * directly and discards any error. The second waits through Connection::await_reply, so events
 * that arrive meanwhile are sorted and handled. The reply is owned, wiped and then freed. Every
 * accessor returns None, 0 or empty while the reply is null.
 */
#include "platform/x11/x11_property.hpp"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/x11_connection.hpp"

namespace quivra_desktop_lib::platform::x11 {

PropertyReply::PropertyReply(Display* display, Window window, Atom property,
                             std::uint32_t offset_words, std::uint32_t length_words, bool remove,
                             Atom type) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection, remove ? 1 : 0, static_cast<xcb_window_t>(window),
      static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type), offset_words, length_words);
  xcb_generic_error_t* error = nullptr;
  reply_ = xcb_get_property_reply(connection, cookie, &error);
  // The error itself is not used: a failed request only leaves `reply_` null. Freeing a null
  // pointer does nothing.
  std::free(error);
}

PropertyReply::PropertyReply(Connection& connection, Window window, Atom property,
                             std::uint32_t offset_words, std::uint32_t length_words, bool remove,
                             Atom type) {
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      XGetXCBConnection(connection.display()), remove ? 1 : 0, static_cast<xcb_window_t>(window),
      static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type), offset_words, length_words);
  // `await_reply` returns null on an error or a broken connection, so `ok()` reports either one.
  reply_ = static_cast<xcb_get_property_reply_t*>(connection.await_reply(cookie.sequence));
}

PropertyReply::~PropertyReply() {
  if (reply_ == nullptr) return;
  // The whole reply: its 32-byte header and `length` more words of data.
  explicit_bzero(reply_, sizeof(xcb_get_property_reply_t) + std::size_t{reply_->length} * 4);
  std::free(reply_);
}

Atom PropertyReply::type() const {
  return reply_ != nullptr ? reply_->type : None;
}

int PropertyReply::format() const {
  return reply_ != nullptr ? reply_->format : 0;
}

std::size_t PropertyReply::items() const {
  return reply_ != nullptr ? reply_->value_len : 0;
}

std::size_t PropertyReply::bytes_after() const {
  return reply_ != nullptr ? reply_->bytes_after : 0;
}

std::string_view PropertyReply::bytes() const {
  // Data in any other format yields an empty view, so 32-bit words are never read as text.
  if (reply_ == nullptr || reply_->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply_)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply_))};
}

std::uint32_t PropertyReply::word(std::size_t i) const {
  // An index past the items read, or data not in 32-bit format, yields 0. Item `i` starts at byte
  // `i * 4`, so item 2 is bytes 8 to 11, and it is copied out with memcpy rather than read through
  // a cast pointer.
  if (reply_ == nullptr || reply_->format != 32 || i >= reply_->value_len) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, static_cast<const char*>(xcb_get_property_value(reply_)) + i * 4, 4);
  return value;
}

}  // namespace quivra_desktop_lib::platform::x11
