#include "platform/x11/compound_text.hpp"

#include <X11/Xutil.h>

#include <cstring>
#include <limits>

#include "platform/x11/text_conversion.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Xlib's converted strings, overwritten before Xlib frees them.
class WipedStringList {
 public:
  WipedStringList() = default;
  ~WipedStringList() {
    if (list_ == nullptr) return;
    for (int i = 0; i < count_; ++i) explicit_bzero(list_[i], std::strlen(list_[i]));
    XFreeStringList(list_);
  }
  WipedStringList(const WipedStringList&) = delete;
  WipedStringList& operator=(const WipedStringList&) = delete;

  char*** list() { return &list_; }
  int* count() { return &count_; }
  [[nodiscard]] int size() const { return list_ == nullptr ? 0 : count_; }
  [[nodiscard]] std::string_view at(int i) const { return list_[i]; }

 private:
  char** list_ = nullptr;
  int count_ = 0;
};

}  // namespace

std::optional<quivra_core::SecretString> utf8_from_text_property(Display* display, Atom encoding,
                                                                 std::string_view bytes,
                                                                 std::size_t max_bytes) {
  if (bytes.empty()) return quivra_core::SecretString();
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  // Xlib only reads the value, though its field is not const.
  XTextProperty property{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                         encoding, 8, static_cast<unsigned long>(bytes.size())};
  WipedStringList strings;
  // A positive result counts characters Xlib replaced by its default; the text is still there.
  if (Xutf8TextPropertyToTextList(display, &property, strings.list(), strings.count()) < 0) {
    return utf8_from_unlabelled_bytes(bytes, max_bytes);
  }
  // Measured before anything is copied out of Xlib's list.
  std::size_t total = 0;
  for (int i = 0; i < strings.size(); ++i) total += strings.at(i).size() + (i > 0 ? 1 : 0);
  if (total > max_bytes) return std::nullopt;
  auto joined = quivra_core::SecretString::with_capacity(total);
  for (int i = 0; i < strings.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(strings.at(i));
  }
  if (support::is_valid_utf8(joined.view())) return joined;
  return utf8_from_foreign_bytes(joined.view(), max_bytes);
}

}  // namespace quivra_desktop_lib::platform::x11
