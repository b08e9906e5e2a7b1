/*
 * Tests how local sidecar engines start up. spawn_and_wait_sidecar writes the engine's server
 * script and starts its venv Python with a reduced environment and a private server.log. It then
 * waits for the loopback port and records the outcome in the engine's state slot and in a registry
 * of children kept under the state mutex. Each fixture test builds one EngineState from fake
 * engine directories and a recording shell, and TearDown stops any child still registered.
 * StopChild checks that stop_child sends SIGTERM first and escalates to SIGKILL after stop_grace.
 */
#include "engines/sidecar_launch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engines/engine_layout.hpp"
#include "engines/private_file.hpp"
#include "engines/sidecars/sidecar_scripts.hpp"
#include "support/engine_fakes.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/recording_shell.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quivra_test::EngineFakes;

// The child only sleeps, so it stays alive while a launch is still waiting for its port. exec
// makes sleep the child process itself, so a stop signal reaches it directly.
constexpr std::string_view kSleepForever = "exec /usr/bin/sleep 30\n";

class SidecarLaunchTest : public ::testing::Test {
 protected:
  // Children are swapped out of the registry under the lock and stopped only after the lock is
  // released. This way stop_child, which may wait out its grace period, never runs while the state
  // mutex is held.
  void TearDown() override {
    if (!state_) return;
    std::unordered_map<std::string, ManagedProc> procs;
    {
      std::lock_guard lock(state_->mutex);
      procs.swap(state_->inner.procs);
    }
    for (auto& [id, child] : procs) stop_child(state_->environment, std::move(child));
  }

  EngineState& make_state(EngineEnvironment environment) {
    state_ = std::make_unique<EngineState>(std::move(environment));
    return *state_;
  }
  EngineState& make_state() { return make_state(fakes_.environment()); }

  // The fourth argument is the flag that ChildGetsOnlyTheReducedEnvironment varies as offline.
  // With it set to true, the child also gets the two offline variables.
  [[nodiscard]] std::expected<void, std::string> launch(std::string_view id = "gliner2") {
    return spawn_and_wait_sidecar(*state_, app_, id, true);
  }
  [[nodiscard]] bool registered(std::string_view id) {
    std::lock_guard lock(state_->mutex);
    return state_->inner.procs.contains(std::string(id));
  }
  [[nodiscard]] pid_t registered_pid(std::string_view id) {
    std::lock_guard lock(state_->mutex);
    return state_->inner.procs.at(std::string(id)).pid();
  }
  // This is the error a launch returns when its child exits before its port opens. tail is the end
  // of server.log, joined with " | ", and is empty when nothing usable was logged.
  [[nodiscard]] std::string exited_text(std::string_view tail) const {
    return "Local sidecar exited during startup: " + std::string(tail);
  }

  EngineFakes fakes_;
  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  std::unique_ptr<EngineState> state_;
};

// A server already listening on the engine's port counts as running, so no child is spawned or
// registered. server.py is still rewritten from "old" to the bundled script, and exactly one
// progress event is emitted.
TEST_F(SidecarLaunchTest, ServerAlreadyLiveIsReportedWithoutAChild) {
  const quivra_test::FakeLoopbackServer server;
  auto environment = fakes_.environment();
  environment.ports.gliner2 = server.port();
  auto& state = make_state(environment);
  EngineFakes::write_file(fakes_.engine_dir("gliner2") / "server.py", "old");
  ASSERT_TRUE(launch().has_value());
  const auto& slot = state.inner.slots[0];
  EXPECT_EQ(slot.phase, EnginePhase::running);
  EXPECT_EQ(slot.progress_pct, 100);
  EXPECT_EQ(slot.message,
            "Local server already live on 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_FALSE(registered("gliner2"));
  EXPECT_EQ(EngineFakes::read_file(fakes_.engine_dir("gliner2") / "server.py"),
            gliner2_server_script());
  EXPECT_EQ(shell_->payloads("quivra://engine-progress").size(), 1u);
}

TEST_F(SidecarLaunchTest, RealScriptComesUpAsOurChild) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  auto& state = make_state();
  fakes_.install_stub_python("gliner2");
  const auto launched = launch();
  ASSERT_TRUE(launched.has_value()) << launched.error();
  const std::string where = "127.0.0.1:" + std::to_string(fakes_.ports().gliner2);
  EXPECT_EQ(state.inner.slots[0].phase, EnginePhase::running);
  EXPECT_EQ(state.inner.slots[0].message,
            "Live on " + where + " (100% local \u00B7 0 B cloud egress)");
  EXPECT_TRUE(registered("gliner2"));
  const auto log = EngineFakes::read_file(fakes_.engine_dir("gliner2") / "server.log");
  EXPECT_NE(log.find("[quivra-gliner2] Loading fastino/gliner2-privacy-filter-PII-multi..."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[quivra-gliner2] Model ready on " + where), std::string::npos) << log;
}

// Each row replaces the venv Python with a script that dumps its environment and arguments to
// got.json and then exits with status 3. The launch fails with an empty tail because nothing was
// logged.
TEST_F(SidecarLaunchTest, ChildGetsOnlyTheReducedEnvironment) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  struct Row {
    const char* name;
    std::string_view id;
    bool offline;
    std::string_view port_variable;
  };
  const Row rows[] = {
      {"named-entity engine offline", "gliner2", true, "QUIVRA_GLINER2_PORT"},
      {"language-model engine online", "lfm3_mlx", false, "QUIVRA_LFM3_PORT"},
  };
  // The parent environment holds extra variables, port variables set to 1, and API_TOKEN. The
  // ports are then overwritten from fakes_, so the child's port value must come from
  // environment.ports and not from the inherited variables.
  auto environment = EngineEnvironment::from_environment(Environment::with({
      {"HOME", fakes_.home().string()},
      {"PATH", "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"QUIVRA_GLINER2_PORT", "1"},
      {"QUIVRA_LFM3_PORT", "1"},
      {"API_TOKEN", "secret"},
  }));
  environment.ports = fakes_.ports();
  auto& state = make_state(environment);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dump = fakes_.fakes_dir() / "got.json";
    EngineFakes::write_executable(
        venv_python(fakes_.engine_dir(row.id)),
        "#!" + EngineFakes::python() +
            "\nimport json, os, sys\n"
            "json.dump({'env': dict(os.environ), 'argv': sys.argv[1:]}, open('" +
            dump.string() + "', 'w'))\nsys.exit(3)\n");
    EXPECT_EQ(spawn_and_wait_sidecar(state, app_, row.id, row.offline).error(), exited_text(""));
    const auto got = nlohmann::json::parse(EngineFakes::read_file(dump));
    const auto port =
        std::to_string(row.id == "gliner2" ? fakes_.ports().gliner2 : fakes_.ports().lfm3);
    // The dumped environment must equal this object exactly. PATH comes from enriched_path, only
    // the launched engine's port variable is set, and any extra entry such as API_TOKEN fails the
    // comparison.
    nlohmann::json expected = {
        {"PATH", enriched_path(environment)},
        {"HOME", fakes_.home().string()},
        {"LANG", "C.UTF-8"},
        {"PYTHONUNBUFFERED", "1"},
        {std::string(row.port_variable), port},
    };
    if (row.offline) {
      expected["HF_HUB_OFFLINE"] = "1";
      expected["TRANSFORMERS_OFFLINE"] = "1";
    }
    EXPECT_EQ(got["env"], expected);
    EXPECT_EQ(got["argv"],
              nlohmann::json::array({(fakes_.engine_dir(row.id) / "server.py").string()}));
  }
}

// When the child exits during startup, the error quotes the last five lines of server.log, which
// also receives stderr. Eight lines leave line4 to line8, CRLF endings lose their carriage return,
// and an empty or non-UTF-8 log quotes nothing.
TEST_F(SidecarLaunchTest, ExitDuringStartupQuotesTheEndOfTheLog) {
  struct Row {
    const char* name;
    std::string_view body;
    std::string_view tail;
  };
  const Row rows[] = {
      {"eight stderr lines", "for i in 1 2 3 4 5 6 7 8; do echo line$i >&2; done\nexit 1\n",
       "line4 | line5 | line6 | line7 | line8"},
      {"line endings with carriage returns", "printf 'a\\r\\nb\\r\\n'\nexit 1\n", "a | b"},
      {"empty log", "exit 0\n", ""},
      {"log that is not UTF-8", "printf 'ok\\n\\377\\n' >&2\nexit 1\n", ""},
  };
  make_state();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fakes_.install_fake_python("gliner2", row.body);
    EXPECT_EQ(launch().error(), exited_text(row.tail));
    // The exited child stays registered until something reaps it.
    EXPECT_TRUE(registered("gliner2"));
  }
}

// Another thread takes the child out of the registry and stops it while the launch is still
// waiting. The waiting launch then returns the exited error with an empty tail.
TEST_F(SidecarLaunchTest, ChildRemovedDuringTheWaitEndsTheLaunch) {
  auto& state = make_state();
  fakes_.install_fake_python("gliner2", kSleepForever);
  auto launched = std::async(std::launch::async, [&] { return launch(); });
  for (auto waited = 0ms; !registered("gliner2") && waited < 10s; waited += 10ms) {
    std::this_thread::sleep_for(10ms);
  }
  std::optional<ManagedProc> child;
  {
    std::lock_guard lock(state.mutex);
    // extract removes the entry under the lock, so TearDown will not try to stop this child a
    // second time.
    auto entry = state.inner.procs.extract("gliner2");
    ASSERT_FALSE(entry.empty());
    child = std::move(entry.mapped());
  }
  EXPECT_EQ(stop_child(state.environment, std::move(*child))->signal(), SIGTERM);
  EXPECT_EQ(launched.get().error(), exited_text(""));
}

// With launch_wait at 150 ms, the sleeping child times out but stays registered and alive. A
// second launch registers a new pid, and kill(first, 0) then fails with ESRCH because the first
// process no longer exists.
TEST_F(SidecarLaunchTest, ShortWaitTimesOutAndASecondLaunchReplacesTheChild) {
  auto environment = fakes_.environment();
  environment.launch_wait = 150ms;
  make_state(environment);
  fakes_.install_fake_python("gliner2", kSleepForever);
  const std::string timed_out =
      "Timed out waiting for 127.0.0.1:" + std::to_string(fakes_.ports().gliner2) +
      " (check ~/.quivra/engines/.../server.log)";
  EXPECT_EQ(launch().error(), timed_out);
  ASSERT_TRUE(registered("gliner2"));
  const pid_t first = registered_pid("gliner2");
  EXPECT_EQ(::kill(first, 0), 0);  // still loading
  EXPECT_EQ(launch().error(), timed_out);
  EXPECT_NE(registered_pid("gliner2"), first);
  errno = 0;
  EXPECT_EQ(::kill(first, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// server.log is created with mode 0600, and a relaunch resets a loosened 0644 back to 0600. If
// server.log is a symbolic link, the launch fails with the ELOOP message, the link target keeps
// its content, and the earlier child stays registered.
TEST_F(SidecarLaunchTest, LogIsPrivateAndNeverFollowsALink) {
  make_state();
  fakes_.install_fake_python("gliner2", "exit 1\n");
  const auto log = fakes_.engine_dir("gliner2") / "server.log";
  // With a zero umask, the 0600 can only come from the launch code and not from the process mask.
  // The old mask is restored once both checks are done.
  const mode_t old_mask = ::umask(0);
  EXPECT_EQ(launch().error(), exited_text(""));
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  fs::permissions(log, fs::perms(0644));
  EXPECT_EQ(launch().error(), exited_text(""));
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::umask(old_mask);

  const pid_t earlier = registered_pid("gliner2");
  fs::remove(log);
  const auto target = fakes_.fakes_dir() / "elsewhere.txt";
  EngineFakes::write_file(target, "keep");
  fs::create_symlink(target, log);
  EXPECT_EQ(launch().error(), "Create server.log failed: Too many levels of symbolic links");
  EXPECT_EQ(EngineFakes::read_file(target), "keep");
  EXPECT_EQ(registered_pid("gliner2"), earlier);
}

// An engines root with mode 0755 makes the launch fail before anything is written or started. No
// server.py appears, nothing is registered, and "touch ran" never executes.
TEST_F(SidecarLaunchTest, UnusableEnginesRootIsRefusedBeforeAnythingRuns) {
  make_state();
  fakes_.install_fake_python("gliner2", "touch ran\n");
  fs::permissions(fakes_.engines_root(), fs::perms(0755));
  const auto launched = launch();
  ASSERT_FALSE(launched.has_value());
  EXPECT_TRUE(launched.error().starts_with("Cannot use the local engines directory: "));
  EXPECT_FALSE(fs::exists(fakes_.engine_dir("gliner2") / "server.py"));
  EXPECT_FALSE(registered("gliner2"));
}

// Each row stops a shell child once it has printed "ready". The signal in the returned status
// shows whether SIGTERM ended the child or whether SIGKILL was needed after stop_grace.
TEST(StopChild, TermFirstThenKillOnceTheGraceHasPassed) {
  struct Row {
    const char* name;
    std::string_view line;
    int ending_signal;
    std::chrono::milliseconds grace;
  };
  // A child that ends on SIGTERM gets a grace no loaded machine runs out of before it is gone;
  // one that ignores it never ends on it, so a short grace shows the kill as well as any.
  const Row rows[] = {
      {"sleep ends on SIGTERM", "echo ready; exec /usr/bin/sleep 30", SIGTERM, 20s},
      {"a child ignoring SIGTERM is killed", "trap '' TERM; echo ready; exec /usr/bin/sleep 30",
       SIGKILL, 300ms},
  };
  const EngineFakes fakes;
  auto environment = fakes.environment();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    environment.stop_grace = row.grace;
    const auto out = fakes.fakes_dir() / "ready.txt";
    auto file = open_private_file(out);
    ASSERT_TRUE(file.has_value());
    auto child = ChildProcess::spawn(ChildCommand{"/bin/sh", {"-c", std::string(row.line)}, {}},
                                     ChildStreams::to_file(file->get()));
    ASSERT_TRUE(child.has_value());
    // The trap must be set before the signal comes.
    for (auto waited = 0ms; EngineFakes::read_file(out).empty() && waited < 10s; waited += 10ms) {
      std::this_thread::sleep_for(10ms);
    }
    const auto status = stop_child(environment, std::move(*child));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->signal(), row.ending_signal);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
