/*
 * Checks the compact JSON form of the tier records. Each case turns a TierConfig,
 * TierRunTelemetry, TierExecutionTrace or TierRuntimeStatus into nlohmann::ordered_json and
 * compares the output of to_compact_json with one exact string, so key order, key spelling, null
 * for absent optionals and number formatting are all fixed by a single comparison. Small builders
 * supply filled records, and the telemetry builder is reused as tier 2 inside the trace. A second
 * test feeds an invalid byte to show that text is repaired rather than rejected. The
 * static_asserts require PrecomputedExternalSpans to be move-only with a move constructor that
 * cannot throw.
 */
#include "tiers/tier_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace quivra_desktop_lib::tiers {
namespace {

// Sets every telemetry field except note and accepted_spans, so the expected JSON shows what those
// two print when left at their defaults: an empty array and null.
TierRunTelemetry telemetry_without_note() {
  TierRunTelemetry telemetry;
  telemetry.tier = 2;
  telemetry.name = kTier2Name;
  telemetry.executed = true;
  telemetry.status = "ran";
  telemetry.engine_detail = "Built-In Multilingual NER";
  telemetry.elapsed_us = 1234;
  telemetry.candidates_found = 3;
  return telemetry;
}

// total_elapsed_us is the largest unsigned 64-bit value, 18446744073709551615, so the expected
// text proves the full integer is written digit for digit. tier1 carries multi-byte characters and
// an embedded quote, and tier3 keeps its other fields at their defaults.
TierExecutionTrace sample_trace() {
  TierExecutionTrace trace;
  trace.total_elapsed_us = 18'446'744'073'709'551'615ULL;
  trace.tier1.tier = 1;
  trace.tier1.name = kTier1Name;
  trace.tier1.executed = true;
  trace.tier1.status = "ran";
  trace.tier1.engine_detail = "quivra-core L1\u2013L7";
  trace.tier1.candidates_found = 2;
  trace.tier1.accepted_spans = {"[PERSON_1] \u00B7 PERSON", "[IBAN_1] \u00B7 IBAN"};
  trace.tier1.note = "Blocked \"quoted\"";
  trace.tier2 = telemetry_without_note();
  trace.tier3.tier = 3;
  trace.tier3.name = kTier3Name;
  trace.tier3.status = "disabled";
  return trace;
}

// tier3_active_model is left unset, so the expected JSON has null there even though the model list
// is not empty.
TierRuntimeStatus status_with_models() {
  TierRuntimeStatus status;
  status.tier1_always_on = true;
  status.tier1_enabled = true;
  status.tier2_enabled = true;
  status.tier2_active_label = "Built-In";
  status.tier3_enabled = true;
  status.tier3_backend = "ollama";
  status.tier3_ollama_live = true;
  status.tier3_ollama_models = {"qwen2.5:7b", "llama3:8b"};
  status.tier3_active_label = "Ollama Live";
  return status;
}

TEST(TierRecordsJson, WritesEveryKeyInOrderCompactly) {
  struct Case {
    const char* name;
    nlohmann::ordered_json json;
    std::string expected;
  };
  // In the expected strings, non-ASCII characters such as the middle dot stay as raw UTF-8 bytes,
  // while a double quote inside a value appears as backslash-quote. Every field is written,
  // including those still at their default values.
  const std::vector<Case> cases = {
      {"default_config", TierConfig{},
       R"({"tier1PrimeEnabled":true,"tier2GlinerEnabled":true,"tier3LlmEnabled":false,)"
       R"("tier3Backend":"auto","tier3OllamaModel":null,"tier2Port":8192})"},
      {"config_with_model", TierConfig{false, false, true, "ollama", std::string("qwen"), 65535},
       R"({"tier1PrimeEnabled":false,"tier2GlinerEnabled":false,"tier3LlmEnabled":true,)"
       R"("tier3Backend":"ollama","tier3OllamaModel":"qwen","tier2Port":65535})"},
      {"telemetry_without_note_or_spans", telemetry_without_note(),
       "{\"tier\":2,\"name\":\"Tier 2 \u00B7 GLiNER2 / Local NER\",\"executed\":true,"
       "\"status\":\"ran\",\"engineDetail\":\"Built-In Multilingual NER\",\"elapsedUs\":1234,"
       "\"candidatesFound\":3,\"acceptedSpans\":[],\"note\":null}"},
      {"trace", sample_trace(),
       "{\"totalElapsedUs\":18446744073709551615,"
       "\"tier1\":{\"tier\":1,\"name\":\"Tier 1 \u00B7 Prime Deterministic Core\","
       "\"executed\":true,\"status\":\"ran\",\"engineDetail\":\"quivra-core L1\u2013L7\","
       "\"elapsedUs\":0,\"candidatesFound\":2,"
       "\"acceptedSpans\":[\"[PERSON_1] \u00B7 PERSON\",\"[IBAN_1] \u00B7 IBAN\"],"
       "\"note\":\"Blocked \\\"quoted\\\"\"},"
       "\"tier2\":{\"tier\":2,\"name\":\"Tier 2 \u00B7 GLiNER2 / Local NER\",\"executed\":true,"
       "\"status\":\"ran\",\"engineDetail\":\"Built-In Multilingual NER\",\"elapsedUs\":1234,"
       "\"candidatesFound\":3,\"acceptedSpans\":[],\"note\":null},"
       "\"tier3\":{\"tier\":3,\"name\":\"Tier 3 \u00B7 Local Semantic LLM\",\"executed\":false,"
       "\"status\":\"disabled\",\"engineDetail\":\"\",\"elapsedUs\":0,\"candidatesFound\":0,"
       "\"acceptedSpans\":[],\"note\":null}}"},
      {"status_with_models_and_no_active_model", status_with_models(),
       R"({"tier1AlwaysOn":true,"tier1Enabled":true,"tier2Enabled":true,)"
       R"("tier2GlinerServerLive":false,"tier2ActiveLabel":"Built-In","tier3Enabled":true,)"
       R"("tier3Backend":"ollama","tier3Lfm3Live":false,"tier3Gemma4Live":false,)"
       R"("tier3OllamaLive":true,"tier3OllamaModels":["qwen2.5:7b","llama3:8b"],)"
       R"("tier3ActiveLabel":"Ollama Live","tier3ActiveModel":null})"},
      {"status_without_models", TierRuntimeStatus{},
       R"({"tier1AlwaysOn":false,"tier1Enabled":false,"tier2Enabled":false,)"
       R"("tier2GlinerServerLive":false,"tier2ActiveLabel":"","tier3Enabled":false,)"
       R"("tier3Backend":"","tier3Lfm3Live":false,"tier3Gemma4Live":false,)"
       R"("tier3OllamaLive":false,"tier3OllamaModels":[],"tier3ActiveLabel":"",)"
       R"("tier3ActiveModel":null})"},
  };
  // All cases share one assertion, so SCOPED_TRACE adds the case name to any failure message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_compact_json(c.json), c.expected);
  }
}

TEST(TierRecordsJson, InvalidUtf8InATextIsReplacedNotThrown) {
  TierRunTelemetry telemetry;
  telemetry.engine_detail = "model \xFF";
  const std::string written = to_compact_json(telemetry);
  // 0xFF can never appear in valid UTF-8. Instead of throwing, the writer puts the three-byte
  // UTF-8 replacement character in its place and keeps the rest of the text.
  EXPECT_NE(written.find("\"engineDetail\":\"model \xEF\xBF\xBD\""), std::string::npos);
}

// The unlocked half hands its findings over by move only.
static_assert(!std::is_copy_constructible_v<PrecomputedExternalSpans>);
static_assert(!std::is_copy_assignable_v<PrecomputedExternalSpans>);
static_assert(std::is_nothrow_move_constructible_v<PrecomputedExternalSpans>);

}  // namespace
}  // namespace quivra_desktop_lib::tiers
