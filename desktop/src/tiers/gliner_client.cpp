#include "tiers/gliner_client.hpp"

#include <string>

#include "quivra_core/unicode.hpp"
#include "tiers/json_reader.hpp"
#include "tiers/loopback_cancel.hpp"
#include "tiers/loopback_http.hpp"
#include "tiers/loopback_socket.hpp"
#include "tiers/ner_labels.hpp"
#include "tiers/secret_json.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

namespace unicode = quivra_core::unicode;
using quivra_core::ExternalSpan;

constexpr const char* kGlinerSource = "T2 \u00B7 GLiNER2";
constexpr const char* kDetector = "GLiNER2-PII (fastino/gliner2-privacy-filter-PII-multi)";
constexpr std::uint8_t kGlinerPriority = 78;
constexpr double kThreshold = 0.45;
constexpr float kLowestKeptScore = 0.4F;

struct SidecarSpan {
  std::uint64_t start;
  std::uint64_t end;
  std::string_view label;
  float score;
};

std::optional<SidecarSpan> read_span(const ParsedJson& document, const nlohmann::json& item) {
  const RecordFields fields(document, item, {"start", "end", "label", "score"}, 3);
  if (!fields.usable()) return std::nullopt;
  const auto start = read_unsigned(*fields[0]);
  const auto end = read_unsigned(*fields[1]);
  if (!start || !end || !fields[2]->is_string()) return std::nullopt;
  float score = 0;
  if (fields[3] != nullptr) {
    const auto read = read_float(*fields[3]);
    if (!read) return std::nullopt;
    score = *read;
  }
  return SidecarSpan{*start, *end, fields[2]->get_ref<const std::string&>(), score};
}

bool keeps(const SidecarSpan& span, std::string_view text) {
  if (span.score > 0 && span.score < kLowestKeptScore) return false;
  if (span.start >= span.end || span.end > text.size()) return false;
  return unicode::is_char_boundary(text, span.start) && unicode::is_char_boundary(text, span.end);
}

// The request body. The text is written into the tree in place (reserved first) and every
// string of the tree is wiped once serialised.
std::optional<quivra_core::SecretString> request_body(std::string_view text) {
  nlohmann::ordered_json request = nlohmann::ordered_json::object();
  auto& labels = request["labels"] = nlohmann::ordered_json::array();
  for (const std::string_view label : kTier2Labels) labels.push_back(label);
  auto& sent = request["text"] = std::string();
  auto& sent_text = sent.get_ref<std::string&>();
  sent_text.reserve(text.size());
  // The sidecar counts offsets in the bytes it receives: an invalid byte becomes one "?" so
  // every offset still means the same place in `text`.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = unicode::decode_at(text, pos);
    if (decoded.valid) {
      sent_text.append(text.substr(pos, decoded.length));
    } else {
      sent_text.push_back('?');
    }
    pos += decoded.length;
  }
  request["threshold"] = kThreshold;
  auto body = dump_secret(request);
  wipe_strings(request);
  return body;
}

}  // namespace

std::optional<std::vector<ExternalSpan>> gliner_spans_from_reply(std::string_view text,
                                                                 std::string_view body) {
  const auto document = ParsedJson::parse(body);
  if (!document) return std::nullopt;
  const nlohmann::json& root = document->root();
  const RecordFields response(*document, root, {"spans"}, 0);
  if (!response.usable()) return std::nullopt;
  // The sidecar's own failure reply, or another server's, is not "answered, found nothing".
  if (response.is_object() && root.contains("error")) return std::nullopt;
  std::vector<ExternalSpan> found;
  const nlohmann::json* spans = response[0];
  if (spans == nullptr) return found;
  if (!spans->is_array()) return std::nullopt;
  std::vector<SidecarSpan> read;
  read.reserve(spans->size());
  for (const auto& item : *spans) {
    auto span = read_span(*document, item);
    if (!span) return std::nullopt;
    read.push_back(*span);
  }
  ReplyLabels labels(kGlinerSource, kDetector);
  for (const SidecarSpan& span : read) {
    if (!keeps(span, text)) continue;
    found.push_back({labels.of(map_ner_label_to_kind(span.label)),
                     static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end),
                     kGlinerPriority});
  }
  return found;
}

std::expected<std::vector<ExternalSpan>, SidecarMiss> extract_tier2_gliner_server(
    std::string_view text, std::uint16_t port, std::chrono::milliseconds timeout,
    const LoopbackCancel* cancel) {
  const auto not_answering = std::unexpected(SidecarMiss::kNotAnswering);
  switch (probe_loopback_port(port, kTier2ProbeTimeout)) {
    case PortAnswer::kNone:
      return not_answering;
    case PortAnswer::kForeign:
      return std::unexpected(SidecarMiss::kForeignOwner);
    case PortAnswer::kOurs:
      break;
  }
  auto body = request_body(text);
  if (!body) return not_answering;
  // The request's own connection is checked again: the probe's says nothing about this one.
  const auto reply = loopback_http_request(port, "POST", "/extract", body->view(), timeout, cancel);
  body->wipe();
  if (!reply) {
    if (cancel != nullptr && cancel->raised()) return std::unexpected(SidecarMiss::kCancelled);
    // A sidecar that stopped reading our request ran out of time as much as one that is slow to
    // answer.
    if (reply.error() == kLoopbackReadTimedOut || reply.error() == kLoopbackWriteTimedOut) {
      return std::unexpected(SidecarMiss::kTimedOut);
    }
    return not_answering;
  }
  auto spans = gliner_spans_from_reply(text, reply->view());
  if (!spans) return not_answering;
  return std::move(*spans);
}

}  // namespace quivra_desktop_lib::tiers
