/*
 * Sorts clipboard targets. plain_text_encoding maps the four ICCCM text atoms by exact spelling,
 * and MIME text/plain names after folding, to how their bytes are read. other_text_seam_type gives
 * the seam type for text targets that are not plain text, and refuses anything plain_text_encoding
 * accepts, so a target matches at most one of the two. Both refuse names longer than kMaxMimeName
 * before folding copies them.
 */
#include "platform/x11/text_forms.hpp"

#include <algorithm>
#include <array>

#include "platform/pasteboard_types.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Targets longer than this are no MIME text type worth parsing.
constexpr std::size_t kMaxMimeName = 256;

// `target` in ASCII lower case without spaces and tabs, which MIME allows around parameters.
std::string folded(std::string_view target) {
  // Spaces and tabs are dropped anywhere in the name, not only around parameters: "Text/Plain;
  // charset=UTF-8" becomes "text/plain;charset=utf-8". Only A to Z change; every other byte passes
  // unchanged.
  std::string out;
  out.reserve(target.size());
  for (const char c : target) {
    if (c == ' ' || c == '\t') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return out;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 4> kUtf8PlainText = {
    "text/plain;charset=utf-8", "text/plain;charset=utf8", "text/plain;charset=\"utf-8\"",
    "text/plain;charset=\"utf8\""};
constexpr std::array<std::string_view, 2> kFileLists = {"text/uri-list",
                                                        "x-special/gnome-copied-files"};
constexpr std::array<std::string_view, 3> kRtf = {"text/rtf", "application/rtf",
                                                  "application/x-rtf"};

}  // namespace

std::optional<TextEncoding> plain_text_encoding(std::string_view target) {
  // The ICCCM names are atoms of fixed spelling.
  if (target == "UTF8_STRING") return TextEncoding::utf8;
  if (target == "COMPOUND_TEXT") return TextEncoding::compound;
  if (target == "TEXT") return TextEncoding::owner_chosen;
  if (target == "STRING") return TextEncoding::latin1;
  // Checked before folding, so a very long name is never copied.
  if (target.size() > kMaxMimeName) return std::nullopt;
  const std::string mime = folded(target);
  if (one_of(kUtf8PlainText, mime)) return TextEncoding::utf8;
  if (mime == "text/plain") return TextEncoding::utf8_or_latin1;
  return std::nullopt;
}

std::optional<std::string> other_text_seam_type(std::string_view target) {
  if (target.size() > kMaxMimeName || plain_text_encoding(target)) return std::nullopt;
  std::string mime = folded(target);
  if (one_of(kFileLists, mime)) return std::string(kFileUrlType);
  if (mime == "text/html") return std::string(kHtmlType);
  if (one_of(kRtf, mime)) return std::string(kRtfType);
  // Returns the folded name, so its case and spacing may differ from the target's.
  if (is_mime_text_type(mime)) return mime;
  return std::nullopt;
}

}  // namespace quivra_desktop_lib::platform::x11
