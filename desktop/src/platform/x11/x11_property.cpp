#include "platform/x11/x11_property.hpp"

#include <cstring>

namespace quivra_desktop_lib::platform::x11 {

PropertyReply::PropertyReply(Display* display, Window window, Atom property, long offset_words,
                             long length_words, bool remove, Atom type) {
  ok_ = XGetWindowProperty(display, window, property, offset_words, length_words,
                           remove ? True : False, type, &type_, &format_, &items_, &bytes_after_,
                           &data_) == Success;
  if (!ok_) {
    type_ = None;
    format_ = 0;
    items_ = 0;
    bytes_after_ = 0;
  }
}

PropertyReply::~PropertyReply() {
  if (data_ == nullptr) return;
  const std::size_t unit = format_ == 32 ? sizeof(long) : format_ == 16 ? sizeof(short) : 1;
  explicit_bzero(data_, items_ * unit);
  XFree(data_);
}

std::string_view PropertyReply::bytes() const {
  if (data_ == nullptr || format_ != 8) return {};
  return {reinterpret_cast<const char*>(data_), items_};
}

unsigned long PropertyReply::word(std::size_t i) const {
  if (data_ == nullptr || format_ != 32 || i >= items_) return 0;
  return reinterpret_cast<const unsigned long*>(data_)[i];
}

}  // namespace quivra_desktop_lib::platform::x11
