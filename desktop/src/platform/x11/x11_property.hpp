#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string_view>

namespace quivra_desktop_lib::platform::x11 {

// One XGetWindowProperty reply. Property data may be another client's clipboard text, so the
// buffer Xlib allocated is wiped before it is freed.
class PropertyReply {
 public:
  // Reads up to `length_words` 32-bit units from `offset_words` on; `remove` deletes the property
  // once it has been read to its end. A failed request (a vanished window) leaves `ok()` false.
  PropertyReply(Display* display, Window window, Atom property, long offset_words,
                long length_words, bool remove, Atom type = AnyPropertyType);
  ~PropertyReply();
  PropertyReply(const PropertyReply&) = delete;
  PropertyReply& operator=(const PropertyReply&) = delete;

  bool ok() const { return ok_; }
  // None when the property does not exist.
  Atom type() const { return type_; }
  int format() const { return format_; }
  unsigned long items() const { return items_; }
  // Bytes of the property beyond what was read; with a zero-length read, its whole size.
  unsigned long bytes_after() const { return bytes_after_; }
  // The 8-bit data read.
  std::string_view bytes() const;
  // Item `i` of 32-bit data (Xlib hands these over as longs).
  unsigned long word(std::size_t i) const;

 private:
  bool ok_ = false;
  Atom type_ = None;
  int format_ = 0;
  unsigned long items_ = 0;
  unsigned long bytes_after_ = 0;
  unsigned char* data_ = nullptr;
};

}  // namespace quivra_desktop_lib::platform::x11
