#include "commands/engine_commands.hpp"

#include <gtest/gtest.h>

#include "commands/command_test_app.hpp"

namespace quivra_desktop_lib::commands {
namespace {

using command_testing::CommandTestApp;
using command_testing::reply_value;

TEST(ProbeTierEngines, NothingLiveReportsEveryServerOffline) {
  CommandTestApp app([](CommandBodies& bodies) { install_engine_bodies(bodies); });
  {
    auto guard = app.lock();
    guard->tiers.tier3_llm_enabled = true;
    guard->tiers.tier3_backend = "ollama";
  }
  const auto status = reply_value(app.invoke("probe_tier_engines"));
  EXPECT_EQ(status["tier2GlinerServerLive"], false);
  EXPECT_EQ(status["tier3Lfm3Live"], false);
  EXPECT_EQ(status["tier3Gemma4Live"], false);
  EXPECT_EQ(status["tier3OllamaLive"], false);
  EXPECT_EQ(status["tier3OllamaModels"], nlohmann::json::array());
  EXPECT_EQ(status["tier3Enabled"], true);
  EXPECT_EQ(status["tier3Backend"], "ollama");
  EXPECT_EQ(status["tier3ActiveModel"], nullptr);
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
