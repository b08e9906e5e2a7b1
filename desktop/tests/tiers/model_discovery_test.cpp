/*
 * Tests how a local model is picked and how model lists are read from a loopback server.
 * pick_preferred_ollama_model is checked against a table of listed models and optional requests.
 * fetch_first_model_id and fetch_ollama_models run against a FakeLoopbackServer that answers GET
 * /v1/models and GET /api/tags with fixed bodies. Both readers give nothing when no server
 * listens.
 */
#include "tiers/model_discovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_loopback_server.hpp"

namespace quivra_desktop_lib::tiers {
namespace {

using quivra_test::FakeLoopbackServer;

TEST(PickPreferredOllamaModel, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> models;
    std::optional<std::string> requested;
    std::optional<std::string> picked;
  };
  // A request is trimmed, then matched case-sensitively. When listed, it wins. A request with an
  // empty list is returned as is, and a blank request is ignored. Otherwise a built-in ranking of
  // some model families beats list order, as the first and fifth cases show, and failing that the
  // first listed model is picked.
  const std::vector<Case> cases = {
      {"qwen_preferred_to_the_first", {"llama3:8b", "Qwen2.5:7b"}, std::nullopt, "Qwen2.5:7b"},
      {"unlisted_request_ignored", {"llama3:8b", "Qwen2.5:7b"}, "mistral", "Qwen2.5:7b"},
      {"request_with_empty_list", {}, "mistral", "mistral"},
      {"nothing_requested_nothing_listed", {}, std::nullopt, std::nullopt},
      {"lfm2_before_gemma3", {"gemma3:4b", "lfm2:1.2b"}, std::nullopt, "lfm2:1.2b"},
      {"listed_request_trimmed", {"llama3:8b", "mistral"}, "  mistral\t", "mistral"},
      {"blank_request_ignored", {"llama3:8b"}, "   ", "llama3:8b"},
      {"request_is_case_sensitive", {"Mistral", "phi"}, "mistral", "Mistral"},
      {"no_preference_gives_first", {"phi", "llama"}, std::nullopt, "phi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pick_preferred_ollama_model(c.models, c.requested), c.picked);
  }
}

TEST(FetchModels, ReadsTheListsOfTheServers) {
  struct Case {
    const char* name;
    std::string models_reply;  // to GET /v1/models
    std::string tags_reply;    // to GET /api/tags
    std::optional<std::string> first;
    std::vector<std::string> ollama;
  };
  // The first id comes from data[0].id. An empty "data" falls back to the first name under
  // "models", and a first element without an id gives nothing. The tags list keeps only entries
  // whose name is a string.
  const std::vector<Case> cases = {
      {"data_id_and_model_names",
       R"({"data":[{"id":"g4"},{"id":"g5"}]})",
       R"({"models":[{"name":"a"},{"size":1},{"name":2},{"name":"b"}]})",
       "g4",
       {"a", "b"}},
      {"empty_data_falls_back_to_models",
       R"({"data":[],"models":[{"name":"x"}]})",
       R"({"models":[]})",
       "x",
       {}},
      {"only_the_first_element_looked_at",
       R"({"data":[{"x":1},{"id":"late"}]})",
       R"({"models":{}})",
       std::nullopt,
       {}},
      {"not_json", "oops", "oops", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoopbackServer server;
    server.on("GET /v1/models",
              FakeLoopbackServer::Reply::whole("HTTP/1.1 200 OK\r\n\r\n" + c.models_reply));
    server.on("GET /api/tags",
              FakeLoopbackServer::Reply::whole("HTTP/1.1 200 OK\r\n\r\n" + c.tags_reply));
    // Only the field the tags reader uses is pointed at the fake server.
    LoopbackPorts ports;
    ports.ollama = server.port();
    EXPECT_EQ(fetch_first_model_id(server.port()), c.first);
    EXPECT_EQ(fetch_ollama_models(ports), c.ollama);
  }
}

TEST(FetchModels, NothingListeningGivesNothing) {
  LoopbackPorts ports;
  ports.ollama = quivra_test::unused_loopback_port();
  EXPECT_EQ(fetch_first_model_id(ports.ollama), std::nullopt);
  EXPECT_TRUE(fetch_ollama_models(ports).empty());
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
