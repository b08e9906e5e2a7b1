/*
 * Runs probe_tier_status against real loopback sockets. FakeLoopbackServer answers scripted HTTP
 * requests, unused_loopback_port supplies ports with no listener, and ForeignListener holds a port
 * under another user. Each test builds a TierConfig and a TierEnvironment, probes, and checks the
 * TierRuntimeStatus it gets back. Together the tests show how the chosen backend, the tier 3
 * switch, which servers answer and whether installation is possible combine into the liveness
 * flags, the active model and the label text.
 */
#include "tiers/tier_status_probe.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_loopback_server.hpp"
#include "support/foreign_listener.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using quivra_test::FakeLoopbackServer;
using quivra_test::ForeignListener;
using quivra_test::unused_loopback_port;
using Reply = FakeLoopbackServer::Reply;

// Builds an environment from the three LLM ports. The fourth loopback port always has no listener.
// The trailing true is the installability flag, which a later test clears through
// env.mlx_installable.
TierEnvironment environment(std::uint16_t lfm3, std::uint16_t gemma4, std::uint16_t ollama) {
  return TierEnvironment{LoopbackPorts{lfm3, gemma4, ollama, unused_loopback_port()},
                         "\u2318\u21E7V", true};
}

// Keeps the default TierConfig (tiers 1 and 2 on, tier 3 off, backend "auto") and changes only the
// tier 2 port, so each test decides whether tier 2 is live.
TierConfig defaults_on(std::uint16_t tier2_port) {
  TierConfig config;
  config.tier2_port = tier2_port;
  return config;
}

// With no port answering, tier 2 falls back to its built-in label. Tier 3 is off by default, so it
// shows the disabled label and a null active model.
TEST(TierStatusProbe, NothingRunningWithDefaults) {
  const auto status = probe_tier_status(
      defaults_on(unused_loopback_port()),
      environment(unused_loopback_port(), unused_loopback_port(), unused_loopback_port()));
  EXPECT_EQ(
      to_compact_json(nlohmann::ordered_json(status)),
      R"j({"tier1AlwaysOn":true,"tier1Enabled":true,"tier2Enabled":true,)j"
      R"j("tier2GlinerServerLive":false,"tier2ActiveLabel":"Built-In Multilingual NER )j"
      R"j((Addresses · Orgs · Names · Dossiers)","tier3Enabled":false,"tier3Backend":"auto",)j"
      R"j("tier3Lfm3Live":false,"tier3Gemma4Live":false,"tier3OllamaLive":false,)j"
      R"j("tier3OllamaModels":[],"tier3ActiveLabel":"Disabled (opt-in semantic audit)",)j"
      R"j("tier3ActiveModel":null})j");
}

TEST(TierStatusProbe, ALiveServerWithoutAModelListKeepsItsFixedModel) {
  FakeLoopbackServer lfm3;
  // This server answers the model-list request with a 500. It still counts as live because it
  // accepted the connection and replied, and it is reported with its fixed model name.
  lfm3.on("GET /v1/models", Reply::whole("HTTP/1.1 500 X\r\n\r\nerr"));
  const std::uint16_t gemma4 = unused_loopback_port();
  const auto env = environment(lfm3.port(), gemma4, unused_loopback_port());
  struct Row {
    const char* backend;
    bool tier3_on;
    std::string label;
    std::optional<std::string> model;
  };
  // Rows: a backend whose server is live reports the fixed model and its address. A backend whose
  // port has no listener is offline, with a start hint and no model. "auto" with tier 3 off shows
  // the disabled label but still names the model of the live server.
  const std::vector<Row> rows = {
      {"lfm3", true,
       "LFM3 Live (LFM3-1.7B-MLX-4bit \u00B7 127.0.0.1:" + std::to_string(lfm3.port()) + ")",
       "LFM3-1.7B-MLX-4bit"},
      {"gemma4", true, "Gemma 4 Offline (start 127.0.0.1:" + std::to_string(gemma4) + ")",
       std::nullopt},
      {"auto", false, "Disabled (opt-in semantic audit)", "LFM3-1.7B-MLX-4bit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.backend);
    TierConfig config = defaults_on(unused_loopback_port());
    config.tier3_backend = row.backend;
    config.tier3_llm_enabled = row.tier3_on;
    const auto status = probe_tier_status(config, env);
    EXPECT_EQ(status.tier3_active_label, row.label);
    EXPECT_EQ(status.tier3_active_model, row.model);
    // Liveness is probed and recorded whatever the backend and whether or not tier 3 is enabled.
    EXPECT_TRUE(status.tier3_lfm3_live);
  }
}

TEST(TierStatusProbe, AutoFallsToOllamaAndTier2NamesItsPort) {
  FakeLoopbackServer ollama;
  ollama.on("GET /api/tags",
            Reply::whole("HTTP/1.1 200 OK\r\n\r\n"
                         R"({"models":[{"name":"qwen3:4b"},{"name":"lfm3:1b"}]})"));
  FakeLoopbackServer tier2;
  TierConfig config = defaults_on(tier2.port());
  config.tier3_llm_enabled = true;
  const auto status = probe_tier_status(
      config, environment(unused_loopback_port(), unused_loopback_port(), ollama.port()));
  // The two fixed-model ports have no listener, so "auto" settles on the tag-listing server. The
  // test expects the second listed tag to become the active model, not the first.
  EXPECT_EQ(status.tier3_active_label,
            "Auto \u00B7 Ollama Live (lfm3:1b \u00B7 :" + std::to_string(ollama.port()) + ")");
  EXPECT_EQ(status.tier3_ollama_models, (std::vector<std::string>{"qwen3:4b", "lfm3:1b"}));
  EXPECT_EQ(status.tier2_active_label,
            "GLiNER2-PII Local (127.0.0.1:" + std::to_string(tier2.port()) + ")");
  // The Tier 2 sidecar is only connected to, never asked anything.
  EXPECT_TRUE(tier2.requests().empty());
}

// Listeners owned by another user accept connections, yet none of them may be reported as live or
// asked for a model list.
TEST(TierStatusProbe, PortsHeldByAnotherUserAreNotLive) {
  // Running listeners as the nobody user needs root, so the test is skipped without it.
  if (!ForeignListener::can_switch_users()) GTEST_SKIP() << "needs root to run as nobody";
  const auto tier2 = ForeignListener::as_nobody();
  const auto gemma4 = ForeignListener::as_nobody();
  const auto ollama = ForeignListener::as_nobody();
  TierConfig config = defaults_on(tier2->port());
  config.tier3_llm_enabled = true;
  const auto status = probe_tier_status(
      config, environment(unused_loopback_port(), gemma4->port(), ollama->port()));
  EXPECT_FALSE(status.tier2_gliner_server_live);
  EXPECT_EQ(status.tier2_active_label,
            "Built-In Multilingual NER (Addresses \u00B7 Orgs \u00B7 Names \u00B7 Dossiers)");
  EXPECT_FALSE(status.tier3_gemma4_live);
  EXPECT_FALSE(status.tier3_ollama_live);
  EXPECT_TRUE(status.tier3_ollama_models.empty());
  // With no usable server, tier 3 gives the no-LLM label. Its install hint is the one used while
  // the installability flag is true.
  EXPECT_EQ(status.tier3_active_label, "No local LLM running (1-Click Install LFM3 MLX below)");
  // finish reports what each listener received. At least one connection shows that the probe did
  // try the port, and zero bytes shows that it sent nothing to a listener owned by someone else.
  for (auto* listener : {tier2.get(), gemma4.get(), ollama.get()}) {
    const auto heard = listener->finish();
    ASSERT_TRUE(heard.has_value());
    EXPECT_GE(heard->connections, 1);
    EXPECT_EQ(heard->bytes, 0u);
  }
}

TEST(TierStatusProbe, InstallHintsPointToOllamaWhereMlxCannotRun) {
  auto env = environment(unused_loopback_port(), unused_loopback_port(), unused_loopback_port());
  // Clearing mlx_installable changes the install hint. The tests check it both for "auto" with
  // nothing running and for an explicitly chosen backend that is offline.
  env.mlx_installable = false;
  TierConfig config = defaults_on(unused_loopback_port());
  config.tier3_llm_enabled = true;
  EXPECT_EQ(probe_tier_status(config, env).tier3_active_label,
            "No local LLM running (1-Click Install Ollama below)");
  config.tier3_backend = "lfm3";
  EXPECT_EQ(probe_tier_status(config, env).tier3_active_label,
            "LFM3 Offline (1-Click Install Ollama below)");
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
