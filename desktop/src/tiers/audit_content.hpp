#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"

// Reading the audit a language model wrote into its answer. The answer is hostile input: it is
// scanned once, in linear time, and read strictly.
namespace quivra_desktop_lib::tiers {

// The first balanced JSON object of `content`: from its first "{" to the "}" that closes it,
// skipping braces inside strings (and a quote after a backslash inside one). Nothing when there is
// no "{" or the object never closes. Pure.
[[nodiscard]] std::optional<std::string_view> first_json_object(std::string_view content);

// What an audit says about `text`.
struct AuditFindings {
  std::vector<quivra_core::ExternalSpan> spans;
  // Present only when not blank; as the model wrote it.
  std::optional<std::string> reason;
  bool sensitive_clause = false;
};

// Reads the audit object in `content` and finds its entities in `text`. Of the first 24 entities,
// those whose trimmed text is 3 to 160 bytes, does not begin with "[" and whose kind does not name
// a legal statute or law give a span for every non-overlapping occurrence in `text` (also inside
// words), kind from the label mapping, with `source`, `detector` and priority 72; grouped by
// entity, each group in text order. Nothing when the content holds no balanced object or it is
// not a valid audit (a missing entity text, a value of the wrong type, a repeated known key).
// Pure; never throws.
[[nodiscard]] std::optional<AuditFindings> read_audit_content(std::string_view text,
                                                              std::string_view content,
                                                              std::string_view source,
                                                              std::string_view detector);

}  // namespace quivra_desktop_lib::tiers
