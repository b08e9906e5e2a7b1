// Feeds arbitrary model answers to the audit reader, against a text taken from the input too, and
// checks every span: inside the text, 3 to 160 bytes, on character boundaries, labelled as an
// audit finding; a blank reason is never kept.
//
// Layout: two bytes giving the text's length, the text, then the model's answer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "quivra_core/unicode.hpp"
#include "tiers/audit_content.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quivra_fuzz::ByteReader in(data, size);
  const std::string_view text = in.take(in.u16() % 8193);
  const std::string_view content = in.rest();
  const auto object = quivra_desktop_lib::tiers::first_json_object(content);
  if (object) {
    quivra_fuzz::require(object->front() == '{' && object->back() == '}',
                         "cut object does not run from brace to brace");
  }
  const auto findings = quivra_desktop_lib::tiers::read_audit_content(
      text, content, "T3 \u00B7 LFM3", "Local LLM (m)");
  if (!findings) return 0;
  quivra_fuzz::require(object.has_value(), "an audit read without a balanced object");
  for (const auto& span : findings->spans) {
    quivra_fuzz::require(span.start < span.end && span.end <= text.size(), "span outside the text");
    quivra_fuzz::require(span.end - span.start >= 3 && span.end - span.start <= 160,
                         "entity text outside 3 to 160 bytes");
    quivra_fuzz::require(quivra_core::unicode::is_char_boundary(text, span.start) &&
                             quivra_core::unicode::is_char_boundary(text, span.end),
                         "span cuts a character");
    quivra_fuzz::require(span.priority == 72 && span.source() == "T3 \u00B7 LFM3",
                         "not labelled as an audit finding");
  }
  if (findings->reason) {
    quivra_fuzz::require(!quivra_core::unicode::trim_white_space(*findings->reason).empty(),
                         "blank reason kept");
  }
  return 0;
}
