/*
 * Pulls the first balanced JSON object out of a model's answer, parses it, and checks it strictly
 * against the audit shape. It then searches the user's text for each accepted entity. The audit
 * holds views into the parsed document, so that document must outlive it; both live only within
 * one call, and only the reason is copied out. Each match becomes a span carrying the reply's
 * labels and a fixed priority.
 */
#include "tiers/audit_content.hpp"

#include "quivra_core/unicode.hpp"
#include "tiers/json_reader.hpp"
#include "tiers/ner_labels.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;

// These bound the work a hostile answer can cause: entities past the 24th are ignored, and each
// needle must be 3 to 160 bytes.
constexpr std::size_t kEntitiesLooked = 24;
constexpr std::size_t kShortestEntity = 3;
constexpr std::size_t kLongestEntity = 160;
constexpr std::uint8_t kPriority = 72;

struct Entity {
  std::string_view text;
  std::string_view kind;
};

// Views into the parsed document, valid only while that document lives.
struct Audit {
  std::vector<Entity> entities;
  bool sensitive_clause = false;
  std::optional<std::string_view> reason;
};

std::optional<Audit> read_audit(const ParsedJson& document) {
  const RecordFields fields(document, document.root(), {"entities", "sensitive_clause", "reason"},
                            0);
  if (!fields.usable()) return std::nullopt;
  Audit audit;
  // A missing entities key leaves the list empty; a value that is present but not an array rejects
  // the whole audit.
  if (const auto* entities = fields[0]) {
    if (!entities->is_array()) return std::nullopt;
    audit.entities.reserve(entities->size());
    for (const auto& item : *entities) {
      const RecordFields entity(document, item, {"text", "kind"}, 1);
      if (!entity.usable() || !entity[0]->is_string()) return std::nullopt;
      // A missing kind becomes an empty view; any non-string kind rejects the audit.
      if (entity[1] != nullptr && !entity[1]->is_string()) return std::nullopt;
      audit.entities.push_back({entity[0]->get_ref<const std::string&>(),
                                entity[1] != nullptr
                                    ? std::string_view(entity[1]->get_ref<const std::string&>())
                                    : std::string_view()});
    }
  }
  if (const auto* flag = fields[1]) {
    if (!flag->is_boolean()) return std::nullopt;
    audit.sensitive_clause = flag->get<bool>();
  }
  // A null reason counts as absent.
  if (const auto* reason = fields[2]; reason != nullptr && !reason->is_null()) {
    if (!reason->is_string()) return std::nullopt;
    audit.reason = reason->get_ref<const std::string&>();
  }
  return audit;
}

bool names_a_statute(std::string_view kind) {
  // Only ASCII letters are lowered and the words match anywhere, so "Statute", "LAW" and "lawyer"
  // all count.
  std::string lowered(unicode::trim_white_space(kind));
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  for (const std::string_view word : {"legal", "statute", "law"}) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> first_json_object(std::string_view content) {
  const std::size_t open = content.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  // Bytes, not characters: the four bytes that matter are ASCII and never part of a longer
  // UTF-8 sequence, and an escape then simply covers the first byte of the escaped character.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  // Example: in x{"a":"}"}, the brace inside the quotes is skipped, and the result runs from the
  // first brace to the last.
  for (std::size_t i = open; i < content.size(); ++i) {
    const char c = content[i];
    if (escaped) {
      escaped = false;
    } else if (c == '\\' && in_string) {
      escaped = true;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (!in_string && c == '{') {
      ++depth;
    } else if (!in_string && c == '}') {
      if (--depth == 0) return content.substr(open, i - open + 1);
    }
  }
  // Reaching the end still inside the object yields nothing.
  return std::nullopt;
}

std::optional<AuditFindings> read_audit_content(std::string_view text, std::string_view content,
                                                std::string_view source,
                                                std::string_view detector) {
  const auto object = first_json_object(content);
  if (!object) return std::nullopt;
  const auto document = ParsedJson::parse(*object);
  if (!document) return std::nullopt;
  const auto audit = read_audit(*document);
  if (!audit) return std::nullopt;

  AuditFindings findings;
  findings.sensitive_clause = audit->sensitive_clause;
  // A reason made only of white space is dropped.
  if (audit->reason && !unicode::trim_white_space(*audit->reason).empty()) {
    findings.reason = std::string(*audit->reason);
  }
  ReplyLabels labels(source, detector);
  const std::size_t looked = std::min(audit->entities.size(), kEntitiesLooked);
  for (std::size_t i = 0; i < looked; ++i) {
    const std::string_view needle = unicode::trim_white_space(audit->entities[i].text);
    if (needle.size() < kShortestEntity || needle.size() > kLongestEntity) continue;
    if (needle.starts_with('[') || names_a_statute(audit->entities[i].kind)) continue;
    const std::string_view kind = map_ner_label_to_kind(audit->entities[i].kind);
    // Each search resumes after the whole match, so matches never overlap: "aaa" in "aaaaaa" gives
    // spans at 0 and 3.
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
      // Only an invalid byte of the text can follow a match mid-character; such a span would be
      // refused by the engine anyway.
      if (!unicode::is_char_boundary(text, at + needle.size())) continue;
      // Spans are pushed entity by entity, so the list is grouped by entity, not sorted by
      // position.
      findings.spans.push_back({labels.of(kind), at, at + needle.size(), kPriority});
    }
  }
  return findings;
}

}  // namespace quivra_desktop_lib::tiers
