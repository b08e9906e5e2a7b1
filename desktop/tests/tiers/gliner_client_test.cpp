/*
 * Checks the tier 2 span extractor in two layers: turning a sidecar reply body into spans, and the
 * whole round trip over loopback. Reply bodies from two tables are parsed against one fixed
 * 11-byte text. expect_spans compares each kept span's kind and byte offsets, plus the source,
 * detector and priority every span must carry. The extract_tier2_gliner_server tests run against
 * FakeLoopbackServer. They check the exact request body, how invalid text bytes are sent, and
 * which SidecarMiss is reported when nothing listens or the sidecar stops reading.
 */
#include "tiers/gliner_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/fake_loopback_server.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using quivra_test::FakeLoopbackServer;

// "Jürg Meier": 11 bytes, the ü at bytes 1 and 2.
const std::string kText = "J\u00FCrg Meier";

// One expected span: the kind after label mapping, and half-open byte offsets into kText.
struct Found {
  std::string kind;
  std::size_t start;
  std::size_t end;
};

// `spans`: the reader's optional or the client's expected list.
template <typename Spans>
void expect_spans(const Spans& spans, const std::vector<Found>& expected) {
  // An ASSERT inside a helper returns only from the helper, so a missing value or a wrong count
  // stops here, before the loop below indexes past either list.
  ASSERT_TRUE(spans.has_value());
  ASSERT_EQ(spans->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The index joins the case name traced by the caller, so a failure names both the case and the
    // span.
    SCOPED_TRACE(i);
    const auto& span = (*spans)[i];
    EXPECT_EQ(span.kind(), expected[i].kind);
    // Comparing the offsets as a tuple reports start and end together when either is off.
    EXPECT_EQ(std::tie(span.start, span.end), std::tie(expected[i].start, expected[i].end));
    // Source, detector and priority are the same for every kept span, whatever its label.
    EXPECT_EQ(span.source(), "T2 \u00B7 GLiNER2");
    EXPECT_EQ(span.detector(), "GLiNER2-PII (fastino/gliner2-privacy-filter-PII-multi)");
    EXPECT_EQ(span.priority, 78);
  }
}

// Of these five entries, only two spans are expected. The two 0..5 entries come out as one PERSON
// span. The entry starting at 2 begins inside the two-byte ü. End 12 runs past the 11-byte text.
// The labels map to kinds here: "Full Name" and "person" to PERSON, "organization" to ORG.
constexpr const char* kMixedReply =
    R"({"model":"x","spans":[{"start":0,"end":5,"label":"person","score":0.39},)"
    R"({"start":0,"end":5,"label":"Full Name","score":0.4},[6,11,"organization"],)"
    R"({"start":2,"end":5,"label":"person"},{"start":6,"end":12,"label":"person"}]})";

TEST(GlinerReply, UsableRepliesGiveTheirKeptSpans) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<Found> spans;
  };
  // A reply is either an object with "spans" or a top-level array whose one element is the span
  // list. Each span is an object or an array of start, end, label and optional score. Empty and
  // past-the-end spans drop out one by one while the rest are kept. A score beyond float range
  // still parses.
  const std::vector<Case> cases = {
      {"filters_score_offsets_and_boundaries", kMixedReply, {{"PERSON", 0, 5}, {"ORG", 6, 11}}},
      {"empty_object_answered", "{}", {}},
      {"empty_array_answered", " [] ", {}},
      {"no_spans_in_array_form", "[[]]", {}},
      {"spans_as_arrays_in_array_form", R"([[[0,5,"person"]]])", {{"PERSON", 0, 5}}},
      {"integer_negative_and_missing_scores_kept",
       R"({"spans":[{"start":0,"end":5,"label":"person","score":1},)"
       R"({"start":6,"end":11,"label":"person","score":-2.5},[0,11,"email"]]})",
       {{"PERSON", 0, 5}, {"PERSON", 6, 11}, {"EMAIL", 0, 11}}},
      {"score_beyond_float_range_is_infinity",
       R"({"spans":[[0,5,"person",1e39],[6,11,"person",-1e39]]})",
       {{"PERSON", 0, 5}, {"PERSON", 6, 11}}},
      {"empty_and_past_the_end_spans_dropped_alone",
       R"({"spans":[[3,3,"person"],[6,12,"person"],[0,11,"person"]]})",
       {{"PERSON", 0, 11}}},
      {"unknown_keys_ignored_even_repeated",
       R"({"model":"a","model":"b","spans":[{"start":6,"end":11,"label":"org","x":{"y":[1]}}]})",
       {{"ORG", 6, 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parser returns an optional, which expect_spans reads the same way as the client's
    // expected.
    expect_spans(gliner_spans_from_reply(kText, c.body), c.spans);
  }
}

TEST(GlinerReply, UnusableRepliesGiveNothing) {
  struct Case {
    const char* name;
    std::string body;
  };
  // Unlike the dropped spans above, one malformed span here fails the whole reply. So do a
  // repeated known key, an "error" key even next to valid spans, a number beyond double range, and
  // nesting that runs very deep, whether or not the brackets are closed.
  const std::vector<Case> cases = {
      {"empty_body", ""},
      {"not_json", "oops"},
      {"trailing_text", R"({"spans":[]}{"spans":[]})"},
      {"spans_null", R"({"spans":null})"},
      {"spans_not_an_array", R"({"spans":{}})"},
      {"span_without_label", R"({"spans":[{"start":0,"end":5}]})"},
      {"label_null", R"({"spans":[{"start":0,"end":5,"label":null}]})"},
      {"score_null", R"({"spans":[{"start":0,"end":5,"label":"x","score":null}]})"},
      {"score_text", R"({"spans":[{"start":0,"end":5,"label":"x","score":"1"}]})"},
      {"negative_start", R"({"spans":[{"start":-1,"end":5,"label":"x"}]})"},
      {"fractional_start", R"({"spans":[{"start":3.0,"end":5,"label":"x"}]})"},
      {"start_past_64_bits", R"({"spans":[{"start":18446744073709551616,"end":5,"label":"x"}]})"},
      {"repeated_start", R"({"spans":[{"start":0,"start":1,"end":5,"label":"x"}]})"},
      {"repeated_spans", R"({"spans":[],"spans":[]})"},
      {"array_item_of_five_values", R"({"spans":[[0,5,"x",0.9,1]]})"},
      {"array_item_of_two_values", R"({"spans":[[0,5]]})"},
      {"array_record_too_long", R"([[],1])"},
      {"sidecar_failure_reply", R"({"error":"boom","spans":[]})"},
      {"other_server_not_found", R"({"error":"not_found"})"},
      {"string_root", R"("spans")"},
      {"number_beyond_double_range", R"({"spans":[[0,5,"person",1e400]]})"},
      {"deep_nesting", std::string(262'144, '[')},
      {"deep_nesting_closed", std::string(100'000, '[') + std::string(100'000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No value means the caller cannot tell these apart from each other, only from a usable reply.
    EXPECT_FALSE(gliner_spans_from_reply(kText, c.body).has_value());
  }
}

TEST(ExtractTier2GlinerServer, NothingListeningGivesNothing) {
  // A port with no listener must come back as kNotAnswering, not as an empty span list.
  const auto spans = extract_tier2_gliner_server(kText, quivra_test::unused_loopback_port());
  ASSERT_FALSE(spans.has_value());
  EXPECT_EQ(spans.error(), SidecarMiss::kNotAnswering);
}

TEST(ExtractTier2GlinerServer, SendsTheLabelsAndTextAndReadsTheReply) {
  FakeLoopbackServer server;
  server.on("POST /extract",
            FakeLoopbackServer::Reply::whole(std::string("HTTP/1.1 200 OK\r\n\r\n") + kMixedReply));
  expect_spans(extract_tier2_gliner_server(kText, server.port()),
               {{"PERSON", 0, 5}, {"ORG", 6, 11}});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Matched byte for byte, so the label order, key order, threshold value and the raw UTF-8 of the
  // text are all fixed by this test.
  const std::string body =
      R"({"labels":["person","full_name","organization","street_address","address","email",)"
      R"("phone_number","iban","bank_account","account_number","national_id_number",)"
      R"("passport_number","date_of_birth","tax_id"],"text":")"
      "J\u00FCrg Meier"
      R"(","threshold":0.45})";
  // Only the part after the header block is compared, so header lines may vary.
  EXPECT_TRUE(requests[0].ends_with("\r\n\r\n" + body)) << requests[0];
  EXPECT_EQ(server.connections(), 2);  // the probe, then the request
}

TEST(ExtractTier2GlinerServer, InvalidBytesAreSentAsOneQuestionMarkEach) {
  FakeLoopbackServer server;
  server.on("POST /extract", FakeLoopbackServer::Reply::whole("\r\n\r\n[[[4,8,\"person\"]]]"));
  // E2 82 is a cut-off multi-byte sequence. Each of its two bytes is sent as one '?', so the text
  // keeps its length and the reply's offsets still fit the original. "Hans" sits at bytes 4 to 8:
  // a at 0, the two bad bytes at 1 and 2, the space at 3.
  const std::string text = "a\xE2\x82 Hans";
  expect_spans(extract_tier2_gliner_server(text, server.port()), {{"PERSON", 4, 8}});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find(R"("text":"a?? Hans")"), std::string::npos) << requests[0];
}

TEST(ExtractTier2GlinerServer, SidecarThatStopsReadingHasRunOutOfTime) {
  FakeLoopbackServer server;
  server.stop_reading();
  // Larger than both ends' socket buffers together, so the request's write has to wait.
  const std::string text(64 << 20, 'x');
  const auto spans =
      extract_tier2_gliner_server(text, server.port(), std::chrono::milliseconds{250});
  ASSERT_FALSE(spans.has_value());
  // Counted as a time-out, which pauses the sidecar, not as a sidecar that is not there.
  EXPECT_EQ(spans.error(), SidecarMiss::kTimedOut);
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
