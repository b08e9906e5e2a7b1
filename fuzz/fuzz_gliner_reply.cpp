// Feeds arbitrary reply bodies of the named-entity sidecar to the reply reader, against a text
// taken from the input too, and checks every kept span: inside the text, on character boundaries,
// labelled as a sidecar finding.
//
// Layout: one byte giving the text's length, the text, then the reply body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "quivra_core/unicode.hpp"
#include "tiers/gliner_client.hpp"

namespace {

constexpr std::string_view kKinds[] = {"EMAIL",    "PHONE",   "IBAN",   "AHV", "UID",
                                       "PASSPORT", "DATE",    "PERSON", "ORG", "ADDRESS",
                                       "MEDICAL",  "CASE_ID", "PII"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quivra_fuzz::ByteReader in(data, size);
  const std::string_view text = in.take(in.byte());
  const std::string_view body = in.rest();
  const auto spans = quivra_desktop_lib::tiers::gliner_spans_from_reply(text, body);
  if (!spans) return 0;
  for (const auto& span : *spans) {
    quivra_fuzz::require(span.start < span.end && span.end <= text.size(),
                         "kept span outside the text");
    quivra_fuzz::require(quivra_core::unicode::is_char_boundary(text, span.start) &&
                             quivra_core::unicode::is_char_boundary(text, span.end),
                         "kept span cuts a character");
    bool known = false;
    for (const auto kind : kKinds) known = known || span.kind() == kind;
    quivra_fuzz::require(known, "kind outside the engine's kinds");
    quivra_fuzz::require(span.source() == "T2 \u00B7 GLiNER2" && span.priority == 78,
                         "not labelled as a sidecar finding");
  }
  return 0;
}
