/*
 * Tests the engine commands against a LocalEngineManager built on fake tools and a fake home
 * directory. Each EngineWorld installs the engine bodies into a command test app and registers its
 * manager with that app. A test then calls one command with an engineId argument while holding the
 * app's state lock. Replies are read as JSON status maps keyed by engine slot, and engine-progress
 * events are read back as (phase, message) pairs. The world's destructor releases any held pip
 * step and waits for background jobs, so no job runs on after a row ends.
 */
#include "commands/engine_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_test_app.hpp"
#include "engines/local_engine_manager.hpp"
#include "support/engine_fakes.hpp"

namespace quivra_desktop_lib::commands {
namespace {

namespace fs = std::filesystem;
using command_testing::CommandTestApp;
using command_testing::reply_error;
using command_testing::reply_value;
using nlohmann::json;
using quivra_test::EngineFakes;
using quivra_test::PortListener;

// The event channel on which the engine commands report progress; reports() reads it.
constexpr std::string_view kEngineProgress = "quivra://engine-progress";
// Upper bound on waiting for the manager's background jobs.
constexpr auto kJobBound = std::chrono::seconds(30);

void install_engines(CommandBodies& bodies) {
  install_engine_bodies(bodies);
}

// With tier 3 enabled and a backend set, a probe with nothing listening reports every live flag
// false and no models; the enabled flag and the backend echo the state, and no model is active.
TEST(ProbeTierEngines, NothingLiveReportsEveryServerOffline) {
  CommandTestApp app(install_engines);
  {
    // Scoped so the guard releases the state lock before the probe runs.
    auto guard = app.lock();
    guard->tiers.tier3_llm_enabled = true;
    guard->tiers.tier3_backend = "ollama";
  }
  const auto status = reply_value(app.invoke("probe_tier_engines"));
  EXPECT_EQ(status["tier2GlinerServerLive"], false);
  EXPECT_EQ(status["tier3Lfm3Live"], false);
  EXPECT_EQ(status["tier3Gemma4Live"], false);
  EXPECT_EQ(status["tier3OllamaLive"], false);
  EXPECT_EQ(status["tier3OllamaModels"], json::array());
  EXPECT_EQ(status["tier3Enabled"], true);
  EXPECT_EQ(status["tier3Backend"], "ollama");
  EXPECT_EQ(status["tier3ActiveModel"], nullptr);
}

// A directory the process cannot remove for the length of a test: write permission taken away,
// or, for root, the immutable attribute. Undone when it goes.
class UndeletableDirectory {
 public:
  // Creates the directory with one file and then locks it. Non-root users lose write permission
  // through chmod 0555. Root bypasses permission bits, so it gets the immutable flag instead, set
  // through the file-system flags ioctl. locked_ becomes true only if the chosen step succeeds.
  explicit UndeletableDirectory(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    EngineFakes::write_file(dir_ / "weights.bin", "w");
    if (::geteuid() != 0) {
      locked_ = ::chmod(dir_.c_str(), 0555) == 0;
      return;
    }
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // immutable_ records which of the two undo steps the destructor must take.
      immutable_ = locked_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  // Undoes only what the constructor managed, restoring mode 0755 or clearing the immutable flag,
  // so the directory can be cleaned up after the test.
  ~UndeletableDirectory() {
    if (!locked_) return;
    if (!immutable_) {
      (void)::chmod(dir_.c_str(), 0755);
      return;
    }
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  UndeletableDirectory(const UndeletableDirectory&) = delete;
  UndeletableDirectory& operator=(const UndeletableDirectory&) = delete;

  [[nodiscard]] bool locked() const { return locked_; }

 private:
  fs::path dir_;
  bool locked_ = false;
  bool immutable_ = false;
};

// Every path under `root`, for telling that nothing was deleted.
std::vector<std::string> tree(const fs::path& root) {
  // Sorted so two listings of the same tree compare equal whatever order the directory iteration
  // returns.
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path());
  std::ranges::sort(paths);
  return paths;
}

// fakes is declared first because the manager is built from its environment and must outlive it
// being read.
struct EngineWorld {
  EngineFakes fakes;
  CommandTestApp app{install_engines};
  std::shared_ptr<engines::LocalEngineManager> manager =
      std::make_shared<engines::LocalEngineManager>(fakes.environment());
  // A server on the sidecar's port that this application did not start.
  std::optional<PortListener> outside;
  std::vector<std::string> tree_before;

  EngineWorld() { (void)app.app().manage(manager); }
  // Releases any held pip step first, since a job blocked on it would never finish within the
  // bound.
  ~EngineWorld() {
    fakes.release_pip();
    EXPECT_TRUE(manager->wait_for_jobs(kJobBound));
  }

  // The command's reply, given while the test holds the state lock: the engine commands never
  // take it.
  shell::CommandOutcome invoke_with_state_locked(std::string_view name, std::string_view id) {
    const auto held = app.lock();
    return app.invoke(name, json{{"engineId", id}}.dump());
  }
  // (phase, message) of `slot` in each engine event so far.
  std::vector<std::pair<std::string, std::string>> reports(std::string_view slot) const {
    // One pair per event in emission order. Slots are camel case (lfm3Mlx, ollamaLfm3) while
    // command ids are snake case.
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& payload : app.events(kEngineProgress)) {
      seen.emplace_back(payload[slot]["phase"], payload[slot]["message"]);
    }
    return seen;
  }
};

using Report = std::pair<std::string, std::string>;
// The first report the stop and uninstall rows below expect for their engine.
const Report kStopped{"stopped", "Stopped cleanly · RAM released"};

// Each row builds a fresh world, runs its setup and snapshots the home tree and the manager
// overview before invoking. Error rows must leave the overview unchanged and emit no event; reply
// rows run their own check.
TEST(EngineCommands, PassIdsToTheManagerAndReplyItsAnswer) {
  struct Row {
    const char* name;
    std::function<void(EngineWorld&)> setup;
    const char* command;
    const char* id;
    std::string error;  // "" for a reply
    std::function<void(const json&, EngineWorld&)> check;
  };
  const std::vector<Row> rows = {
      {"unknown id changes no status", nullptr, "install_and_start_engine", "whisper",
       "Unknown local engine id: whisper", nullptr},
      {"offline start of the Ollama model", nullptr, "start_local_engine", "ollama_lfm3",
       "Only Quivra-managed sidecars support offline Start.", nullptr},
      {"offline start without the ready marker installs",
       [](EngineWorld& w) {
         // Start without the ready marker falls back to install. pip is held, so the job stays in
         // installing at 5%.
         w.fakes.install_fake_uv(w.fakes.system_uv());
         w.fakes.hold_pip();
         w.fakes.install_fake_python("gliner2", "exit 0\n");
       },
       "start_local_engine", "gliner2", "",
       [](const json& reply, EngineWorld& w) {
         EXPECT_EQ(reply["gliner2"]["phase"], "installing");
         EXPECT_EQ(reply["gliner2"]["progressPct"], 5);
         EXPECT_EQ(reply["gliner2"]["message"], "Starting 1-click local setup...");
         // A second request while it installs starts no second job.
         const auto again =
             reply_value(w.invoke_with_state_locked("install_and_start_engine", "gliner2"));
         EXPECT_EQ(again["gliner2"]["phase"], "installing");
         w.fakes.fail_pip({"stop here"});
         w.fakes.release_pip();
         ASSERT_TRUE(w.manager->wait_for_jobs(kJobBound));
         // After pip is failed and released, exactly one uv call contains " pip ", so the second
         // request started no job.
         std::size_t pips = 0;
         for (const auto& call : w.fakes.uv_calls())
           pips += call.find(" pip ") != std::string::npos;
         EXPECT_EQ(pips, 1u);
       }},
      {"stop leaves a server we did not start running",
       [](EngineWorld& w) { w.outside.emplace(w.fakes.ports().gliner2); }, "stop_local_engine",
       "gliner2", "",
       [](const json& reply, EngineWorld& w) {
         EXPECT_EQ(w.reports("gliner2"), std::vector<Report>{kStopped});
         EXPECT_EQ(reply["gliner2"]["phase"], "running");
       }},
      {"uninstall of a sidecar never installed", nullptr, "uninstall_local_engine", "lfm3_mlx", "",
       [](const json& reply, EngineWorld& w) {
         EXPECT_EQ(w.reports("lfm3Mlx"),
                   (std::vector<Report>{kStopped,
                                        {"not_installed", "Uninstalled local engine cleanly"}}));
         EXPECT_EQ(reply["lfm3Mlx"]["phase"], "not_installed");
       }},
      {"uninstall of the Ollama model deletes nothing",
       [](EngineWorld& w) {
         w.fakes.install_fake_python("gliner2", "exit 0\n");
         w.fakes.mark_ready("gliner2");
       },
       "uninstall_local_engine", "ollama_lfm3", "",
       [](const json&, EngineWorld& w) {
         // The tree compares paths only: every path under the fake home survives, though gliner2
         // is installed and marked ready.
         EXPECT_EQ(w.reports("ollamaLfm3"), std::vector<Report>{kStopped});
         EXPECT_EQ(tree(w.fakes.home()), w.tree_before);
       }},
      {"overview", nullptr, "get_local_engines_status", "", "",
       [](const json& reply, EngineWorld& w) {
         // Reading the overview names the engines root and emits no progress event.
         EXPECT_EQ(reply["enginesDir"], w.fakes.engines_root().string());
         EXPECT_EQ(reply["gliner2"]["phase"], "not_installed");
         EXPECT_TRUE(w.app.events(kEngineProgress).empty());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EngineWorld world;
    if (row.setup) row.setup(world);
    // Taken after setup, so only the command's own changes to the tree count.
    world.tree_before = tree(world.fakes.home());
    const auto before = world.manager->overview();
    const auto outcome = world.invoke_with_state_locked(row.command, row.id);
    if (row.error.empty()) {
      row.check(reply_value(outcome), world);
      continue;
    }
    EXPECT_EQ(reply_error(outcome), row.error);
    // A rejected id must leave every engine's status as it was.
    EXPECT_EQ(world.manager->overview(), before);
    EXPECT_TRUE(world.app.events(kEngineProgress).empty());
  }
}

// When the engine directory cannot be removed, uninstall replies "Failed to remove <dir>: " plus a
// reason, after emitting only the stopped report. The test is skipped where neither chmod nor the
// immutable flag takes effect.
TEST(EngineCommands, FailedRemovalNamesTheDirectory) {
  EngineWorld world;
  const fs::path dir = world.fakes.engine_dir("gliner2");
  const UndeletableDirectory locked(dir);
  if (!locked.locked()) GTEST_SKIP() << "cannot make a directory undeletable here";
  const std::string error =
      reply_error(world.invoke_with_state_locked("uninstall_local_engine", "gliner2"));
  EXPECT_TRUE(error.starts_with("Failed to remove " + dir.string() + ": ")) << error;
  // Checks that a non-empty reason follows the colon.
  EXPECT_GT(error.size(), ("Failed to remove " + dir.string() + ": ").size());
  EXPECT_EQ(world.reports("gliner2"), std::vector<Report>{kStopped});
}

}  // namespace
}  // namespace quivra_desktop_lib::commands
