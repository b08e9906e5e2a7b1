/*
 * Turns text into quoted AppleScript notification arguments, capped in length and stripped of
 * control characters.
 */
#include "platform/simulated/applescript.hpp"

#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::simulated {

namespace {
constexpr std::size_t kAppleScriptCharacters = 180;
}

std::string escape_applescript_str(std::string_view text) {
  std::string out;
  // At most 180 characters of up to four UTF-8 bytes each are kept; escapes can push past this,
  // which only costs a reallocation.
  out.reserve(std::min(text.size(), kAppleScriptCharacters * 4) + 16);
  std::size_t pos = 0;
  // taken counts every decoded character, dropped ones too, so 200 newlines followed by text give
  // an empty string.
  for (std::size_t taken = 0; pos < text.size() && taken < kAppleScriptCharacters; ++taken) {
    const char32_t cp = support::decode_utf8(text, pos);
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) continue;
    if (cp == U'"' || cp == U'\\') out.push_back('\\');
    support::append_utf8(out, cp);
  }
  return out;
}

std::string notification_script(std::string_view title, std::string_view subtitle,
                                std::string_view body) {
  std::string script = "display notification \"";
  script += escape_applescript_str(body);
  script += "\" with title \"Quivra \u00B7 ";
  script += escape_applescript_str(title);
  script += "\" subtitle \"";
  script += escape_applescript_str(subtitle);
  script += '"';
  return script;
}

}  // namespace quivra_desktop_lib::platform::simulated
