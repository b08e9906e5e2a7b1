#include "platform/x11/served_text.hpp"

#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// The switch into a UTF-8 segment and back to ISO 2022, as X compound text spells them.
constexpr std::string_view kEnterUtf8 = "\x1B%G";
constexpr std::string_view kLeaveUtf8 = "\x1B%@";

}  // namespace

Latin1Text latin1_from_utf8(std::string_view utf8) {
  // A Latin-1 text is never longer than its UTF-8 form, so the buffer never has to move.
  Latin1Text latin1{quivra_core::SecretString::with_capacity(utf8.size())};
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = support::decode_utf8(utf8, pos);
    const bool fits = cp <= 0xFF;
    latin1.bytes.push_back(fits ? static_cast<char>(cp) : '?');
    latin1.complete = latin1.complete && fits;
  }
  return latin1;
}

bool compound_text_carries(std::string_view utf8) {
  return utf8.find_first_of(std::string_view("\x1B\0", 2)) == std::string_view::npos;
}

quivra_core::SecretString compound_text_from_utf8(std::string_view utf8) {
  auto compound =
      quivra_core::SecretString::with_capacity(kEnterUtf8.size() + utf8.size() + kLeaveUtf8.size());
  compound.append(kEnterUtf8);
  compound.append(utf8);
  compound.append(kLeaveUtf8);
  return compound;
}

}  // namespace quivra_desktop_lib::platform::x11
