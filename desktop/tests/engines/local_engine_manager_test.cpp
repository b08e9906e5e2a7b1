#include "engines/local_engine_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

#include "engines/engine_layout.hpp"
#include "engines/ollama_pull.hpp"
#include "engines/sidecar_launch.hpp"
#include "support/engine_fakes.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/foreign_listener.hpp"
#include "support/recording_shell.hpp"
#include "tiers/gliner_client.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quivra_test::EngineFakes;
using quivra_test::ForeignListener;
using quivra_test::PortListener;
using Report = std::tuple<std::string, int, std::string>;

// Upper bound for any background job or awaited event, so a hang fails the test instead of
// blocking it.
constexpr auto kJobBound = 30s;
constexpr std::string_view kInstalledIdle = "Installed locally \u00B7 Click Start (100% offline)";

// Reduces a slot to (phase name, progress, message) so whole reports can be compared in one
// expression.
Report report_of(const EngineUnitStatus& slot) {
  return {std::string(phase_name(slot.phase)), slot.progress_pct, slot.message};
}

class ManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Releasing pip first lets a job parked at the pip step finish; otherwise wait_for_jobs would
    // run out its bound.
    fakes_.release_pip();
    if (manager_) {
      EXPECT_TRUE(manager_->wait_for_jobs(kJobBound));
      manager_.reset();
    }
  }

  LocalEngineManager& make_manager(EngineEnvironment environment) {
    // Assigning a new manager destroys any manager the fixture held before.
    manager_ = std::make_unique<LocalEngineManager>(std::move(environment));
    return *manager_;
  }
  LocalEngineManager& make_manager() { return make_manager(fakes_.environment()); }

  // (phase, progress, message) of `slot` in each event.
  std::vector<Report> reports(std::string_view slot) const {
    std::vector<Report> seen;
    // Payload slots are keyed by camelCase names (gliner2, lfm3Mlx, ollamaLfm3), not by the
    // snake_case engine ids.
    for (const auto& payload : shell_->payloads("quivra://engine-progress")) {
      seen.emplace_back(payload[slot]["phase"], payload[slot]["progressPct"],
                        payload[slot]["message"]);
    }
    return seen;
  }
  bool wait_for_phase(std::string_view slot, std::string_view phase) const {
    // True as soon as one recorded event shows the slot in the phase; false after kJobBound.
    return shell_->wait_for(
        "quivra://engine-progress",
        [&](const nlohmann::ordered_json& payload) { return payload[slot]["phase"] == phase; },
        kJobBound);
  }
  std::string where(std::uint16_t port) const { return "127.0.0.1:" + std::to_string(port); }
  pid_t managed_pid(std::string_view id) const {
    // Reads under the state mutex; at() throws if no process is recorded for the id.
    std::lock_guard lock(manager_->state()->mutex);
    return manager_->state()->inner.procs.at(std::string(id)).pid();
  }
  static bool process_gone(pid_t pid) {
    errno = 0;
    // A zombie still answers kill(pid, 0), and EPERM would mean the process exists under another
    // user. Only ESRCH counts, so this is true only once the child has been reaped.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
  }

  EngineFakes fakes_;
  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  std::unique_ptr<LocalEngineManager> manager_;
};

TEST_F(ManagerTest, OneClickInstallRunsAndStopsTheNamedEntityEngine) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  fakes_.install_fake_uv(fakes_.system_uv());
  // The canned extraction result the stub server returns. The span check below expects it as one
  // PERSON span.
  EngineFakes::write_file(fakes_.stub_result_file(),
                          R"({"entities":{"person":[{"text":"Anna Meier","confidence":0.9}]}})");
  auto& manager = make_manager();
  // The returned snapshot is the state at acceptance, already at 5%, before any step of the job.
  const auto accepted = manager.install_and_start("gliner2", app_);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(report_of(accepted->gliner2),
            (Report{"installing", 5, "Starting 1-click local setup..."}));
  ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
  const auto port = fakes_.ports().gliner2;
  // The 5% acceptance state is not among the emitted events. The job's own reports follow in
  // order: 20, 42, 68, 88, 100.
  EXPECT_EQ(
      reports("gliner2"),
      (std::vector<Report>{
          {"installing", 20, "Provisioning isolated Python 3.12 runtime..."},
          {"installing", 42, "Installing gliner2[local] runtime dependencies..."},
          {"installing", 68, "Downloading GLiNER2-PII multilingual weights (~420 MB)..."},
          {"starting", 88, "Starting local 127.0.0.1 server (offline mode)..."},
          {"running", 100, "Live on " + where(port) + " (100% local \u00B7 0 B cloud egress)"},
      }));
  // A finished install leaves the ready marker with its versioned content.
  EXPECT_EQ(EngineFakes::read_file(fakes_.engine_dir("gliner2") / ".quivra_ready_v1"),
            "ready-v1\n");
  // Queries the live server over loopback. "Anna Meier" starts after "Ruf " at offset 4 and is 10
  // characters long, hence end 14.
  const auto spans = tiers::extract_tier2_gliner_server("Ruf Anna Meier an.", port);
  ASSERT_TRUE(spans.has_value());
  ASSERT_EQ(spans->size(), 1u);
  EXPECT_EQ((*spans)[0].kind(), "PERSON");
  EXPECT_EQ((*spans)[0].start, 4u);
  EXPECT_EQ((*spans)[0].end, 14u);
  // overview() sees the process as managed by Quivra and says so in the message, which differs
  // from the last progress event.
  const auto live = manager.overview();
  EXPECT_TRUE(live.gliner2.managed_by_quivra);
  EXPECT_EQ(live.gliner2.message,
            "Managed by Quivra \u00B7 Live on " + where(port) + " (0 B egress)");

  // The pid is taken before stopping, so the child's exit can be checked afterwards.
  const pid_t child = managed_pid("gliner2");
  shell_->clear();
  const auto stopped = manager.stop_engine("gliner2", app_);
  // The child is already gone right after the call, so stop_engine kills and reaps it before
  // returning.
  EXPECT_TRUE(process_gone(child));
  EXPECT_EQ(reports("gliner2"),
            (std::vector<Report>{{"stopped", 0, "Stopped cleanly \u00B7 RAM released"}}));
  // The returned snapshot shows the installed-idle text, not the message of the stop event.
  EXPECT_EQ(report_of(stopped.gliner2), (Report{"stopped", 0, std::string(kInstalledIdle)}));
  EXPECT_FALSE(stopped.gliner2.managed_by_quivra);
  EXPECT_TRUE(stopped.gliner2.installed);
}

TEST_F(ManagerTest, StartingStateComesFromDiskThePortsAndOllama) {
  struct Row {
    const char* name;
    bool gliner_live;
    bool gliner_installed;
    std::optional<std::string> ollama_tags;  // none: nothing listens on the Ollama port
    Report gliner;
    Report ollama;
    bool ollama_installed;
  };
  const std::string idle(kInstalledIdle);
  // Each row sets which servers answer and what is on disk; the expected reports are what a
  // freshly built manager holds.
  const std::vector<Row> rows = {
      {"engine live, Ollama with the model",
       true,
       false,
       "HTTP/1.1 200 OK\r\n\r\n{\"models\":[{\"name\":\"lfm3:latest\"}]}",
       {"running", 100, "Live on GLINER"},
       {"running", 100, "lfm3 ready in local Ollama"},
       true},
      {"engine installed, Ollama without it",
       false,
       true,
       "HTTP/1.1 200 OK\r\n\r\n{\"models\":[]}",
       {"stopped", 0, idle},
       {"not_installed", 0,
        "Ollama detected \u00B7 Click Pull lfm3 or pick any installed Ollama model"},
       false},
      {"neither, no Ollama",
       false,
       false,
       std::nullopt,
       {"not_installed", 0,
        "Not installed \u00B7 1-Click downloads weights once to ~/.quivra/engines/"},
       {"stopped", 0, "Ollama not running on OLLAMA"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const EngineFakes fakes;
    quivra_test::FakeLoopbackServer ollama;
    auto environment = fakes.environment();
    // Without tags, the Ollama port stays the fakes' port, where nothing listens.
    if (row.ollama_tags) {
      ollama.on("GET /api/tags", quivra_test::FakeLoopbackServer::Reply::whole(*row.ollama_tags));
      environment.ports.ollama = ollama.port();
    }
    std::optional<PortListener> gliner;
    // A bare listener on the gliner2 port is enough for the slot to be running.
    if (row.gliner_live) gliner.emplace(environment.ports.gliner2);
    if (row.gliner_installed) {
      fakes.install_fake_python("gliner2", "exit 0\n");
      fakes.mark_ready("gliner2");
    }
    // The state is read without calling overview(), so these phases come from probes the manager
    // made while being constructed.
    const LocalEngineManager manager(environment);
    const auto overview = [&] {
      std::lock_guard lock(manager.state()->mutex);
      return snapshot_locked(*manager.state());
    }();
    // Rewrites expected messages ending in GLINER or OLLAMA into the full text with this row's
    // ports, known only once the fakes and server exist.
    auto fill = [&](Report report) {
      auto& message = std::get<2>(report);
      if (message.ends_with("GLINER")) message = "Live on " + where(environment.ports.gliner2);
      if (message.ends_with("OLLAMA")) {
        message = "Ollama not running on " + where(environment.ports.ollama);
      }
      return report;
    };
    EXPECT_EQ(report_of(overview.gliner2), fill(row.gliner));
    EXPECT_EQ(overview.gliner2.installed, row.gliner_installed);
    EXPECT_EQ(overview.gliner2.running, row.gliner_live);
    EXPECT_FALSE(overview.gliner2.managed_by_quivra);
    EXPECT_EQ(report_of(overview.ollama_lfm3), fill(row.ollama));
    EXPECT_EQ(overview.ollama_lfm3.installed, row.ollama_installed);
    // Ollama counts as running whenever its port answers tags, with or without the model.
    EXPECT_EQ(overview.ollama_lfm3.running, row.ollama_tags.has_value());
    EXPECT_EQ(report_of(overview.lfm3_mlx),
              (Report{"not_installed", 0,
                      "Not installed \u00B7 1-Click downloads MLX 4-bit weights once (~0.97 GB)"}));
    EXPECT_EQ(overview.engines_dir, fakes.engines_root().string());
  }
}

TEST_F(ManagerTest, RefusedRequestsChangeNothing) {
  auto& manager = make_manager();
  const auto before = manager.overview();
  // Refusals come back synchronously as errors; state and events stay untouched.
  EXPECT_EQ(manager.install_and_start("foo", app_).error(), "Unknown local engine id: foo");
  // ollama_lfm3 is not a managed sidecar. An unknown id gets the same refusal from
  // start_installed, not the unknown-id error.
  EXPECT_EQ(manager.start_installed("ollama_lfm3", app_).error(),
            "Only Quivra-managed sidecars support offline Start.");
  EXPECT_EQ(manager.start_installed("foo", app_).error(),
            "Only Quivra-managed sidecars support offline Start.");
  EXPECT_EQ(manager.overview(), before);
  EXPECT_TRUE(shell_->events().empty());
}

TEST_F(ManagerTest, StartWithoutMarkerInstallsAndBusyEnginesStartNoSecondJob) {
  fakes_.install_fake_uv(fakes_.system_uv());
  // Holding pip parks the first job in its install step, so the second request arrives while the
  // engine is busy.
  fakes_.hold_pip();
  auto& manager = make_manager();
  fakes_.install_fake_python("gliner2", "exit 0\n");  // an interpreter, but no ready marker
  // Without the ready marker, start_installed falls back to a full install, as the 5% setup report
  // shows.
  const auto accepted = manager.start_installed("gliner2", app_);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(report_of(accepted->gliner2),
            (Report{"installing", 5, "Starting 1-click local setup..."}));
  ASSERT_TRUE(wait_for_phase("gliner2", "installing"));
  // A second install while busy is accepted and returns the current installing snapshot without
  // starting a second job.
  const auto again = manager.install_and_start("gliner2", app_);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->gliner2.phase, EnginePhase::installing);
  // The held pip call is set to fail before it is released, so the one job ends in error.
  fakes_.fail_pip({"stop here"});
  fakes_.release_pip();
  ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
  // One job: one pip call, and it failed.
  std::size_t pips = 0;
  // Counts uv invocations containing " pip "; exactly one shows no second job ran.
  for (const auto& call : fakes_.uv_calls()) pips += call.find(" pip ") != std::string::npos;
  EXPECT_EQ(pips, 1u);
  const auto failed = manager.overview();
  EXPECT_EQ(report_of(failed.gliner2),
            (Report{"error", 0, "Install gliner2[local] failed: stop here"}));
  EXPECT_EQ(failed.gliner2.last_error, "Install gliner2[local] failed: stop here");
}

TEST_F(ManagerTest, InstallWhileLaunchingReturnsTheSnapshot) {
  auto& manager = make_manager();
  // An interpreter that only sleeps never serves on the port, which keeps the sidecar in its
  // launch phase.
  fakes_.install_fake_python("gliner2", "exec /usr/bin/sleep 30\n");
  fakes_.mark_ready("gliner2");
  const auto started = manager.start_installed("gliner2", app_);
  ASSERT_TRUE(started.has_value());
  // With the ready marker present, start_installed skips installing and begins at 60%.
  EXPECT_EQ(report_of(started->gliner2),
            (Report{"starting", 60, "Starting local 127.0.0.1 sidecar (100% offline)..."}));
  const auto again = manager.install_and_start("gliner2", app_);
  ASSERT_TRUE(again.has_value());
  // install_and_start during the launch returns the same snapshot and starts no install.
  EXPECT_EQ(report_of(again->gliner2), report_of(started->gliner2));
  // Stopping during the launch ends it as an exit during startup.
  for (auto waited = 0ms; waited < 10s; waited += 10ms) {
    {
      // Polls until the launch has recorded its child in procs, so the stop below has a process to
      // kill. It gives up after 10 s.
      std::lock_guard lock(manager.state()->mutex);
      if (manager.state()->inner.procs.contains("gliner2")) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  (void)manager.stop_engine("gliner2", app_);
  ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
  // The launch's error and the stop's report race; both are shown.
  const auto reported = reports("gliner2");
  EXPECT_NE(std::find(reported.begin(), reported.end(),
                      Report{"error", 0, "Local sidecar exited during startup: "}),
            reported.end());
  EXPECT_NE(std::find(reported.begin(), reported.end(),
                      Report{"stopped", 0, "Stopped cleanly \u00B7 RAM released"}),
            reported.end());
  // No uv calls at all: neither request ran an install step.
  EXPECT_TRUE(fakes_.uv_calls().empty());
}

TEST_F(ManagerTest, OverviewFollowsOutsideServersAndKeepsErrorsWhileDark) {
  auto& manager = make_manager();
  const auto port = fakes_.ports().gliner2;
  {
    // A listener Quivra did not start makes gliner2 running but not managed.
    const PortListener outside(port);
    const auto live = manager.overview();
    EXPECT_EQ(report_of(live.gliner2),
              (Report{"running", 100, "External GLiNER2-PII live on " + where(port)}));
    EXPECT_TRUE(live.gliner2.running);
    EXPECT_FALSE(live.gliner2.managed_by_quivra);
  }
  // Once the listener closes, the phase falls back to not_installed, yet the message keeps the
  // last external text.
  const auto gone = manager.overview();
  EXPECT_EQ(report_of(gone.gliner2),
            (Report{"not_installed", 0, "External GLiNER2-PII live on " + where(port)}));

  // A failed job: the MLX engine cannot be installed here.
  ASSERT_TRUE(manager.install_and_start("lfm3_mlx", app_).has_value());
  // The MLX job fails at once because the fake environment does not support MLX.
  ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
  const std::string refusal =
      "LFM3 MLX needs macOS on Apple Silicon; it cannot be installed on Linux.";
  EXPECT_EQ(reports("lfm3Mlx").back(), (Report{"error", 0, refusal}));
  // The error survives repeated overview() calls while nothing answers on the lfm3 port.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(report_of(manager.overview().lfm3_mlx), (Report{"error", 0, refusal}));
  }
  // A refused install leaves no engine directory behind.
  EXPECT_FALSE(fs::exists(fakes_.engine_dir("lfm3_mlx")));
  // When something answers on the lfm3 port, the running report replaces the error.
  const PortListener answering(fakes_.ports().lfm3);
  EXPECT_EQ(report_of(manager.overview().lfm3_mlx),
            (Report{"running", 100, "Local LFM3 live on " + where(fakes_.ports().lfm3)}));
}

TEST_F(ManagerTest, PortsHeldByAnotherUserAreNeverReportedRunning) {
  // Running listeners as another user needs the right to switch users.
  if (!ForeignListener::can_switch_users()) GTEST_SKIP() << "needs root to run as nobody";
  const auto gliner = ForeignListener::as_nobody();
  const auto lfm3 = ForeignListener::as_nobody();
  const auto ollama = ForeignListener::as_nobody();
  auto environment = fakes_.environment();
  environment.ports.gliner2 = gliner->port();
  environment.ports.lfm3 = lfm3->port();
  environment.ports.ollama = ollama->port();
  auto& manager = make_manager(environment);
  // A port answered by another user's process is never counted as live, in any slot.
  const auto overview = manager.overview();
  for (const auto* slot : {&overview.gliner2, &overview.lfm3_mlx, &overview.ollama_lfm3}) {
    SCOPED_TRACE(slot->id);
    EXPECT_FALSE(slot->running);
    EXPECT_NE(slot->phase, EnginePhase::running);
  }

  EngineState& state = *manager.state();
  const auto held = [](std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port) + " held by another user's program.";
  };
  // Starting and pulling are both refused with the "held by another user's program" text before
  // anything is spawned, so procs stays empty.
  EXPECT_EQ(spawn_and_wait_sidecar(state, app_, "gliner2", true).error(),
            "Cannot start: " + held(gliner->port()));
  EXPECT_EQ(run_ollama_pull_lfm3(state, app_).error(), "Cannot pull: " + held(ollama->port()));
  {
    std::lock_guard lock(state.mutex);
    EXPECT_TRUE(state.inner.procs.empty());
  }
  for (auto* listener : {gliner.get(), lfm3.get(), ollama.get()}) {
    // Each foreign listener saw at least one connection but zero bytes, so probes only connect and
    // never send a request to another user's process.
    const auto heard = listener->finish();
    ASSERT_TRUE(heard.has_value());
    EXPECT_GE(heard->connections, 1);
    EXPECT_EQ(heard->bytes, 0u);
  }
}

TEST_F(ManagerTest, ExitedChildIsReaped) {
  auto& manager = make_manager();
  // The fake interpreter exits at once with status 1.
  fakes_.install_fake_python("gliner2", "exit 1\n");
  fakes_.mark_ready("gliner2");
  ASSERT_TRUE(manager.start_installed("gliner2", app_).has_value());
  ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
  {
    std::lock_guard lock(manager.state()->mutex);
    // After the job ends, the dead child is still in procs. Only the next overview() reaps it and
    // drops the entry.
    EXPECT_TRUE(manager.state()->inner.procs.contains("gliner2"));
  }
  const auto after = manager.overview();
  EXPECT_FALSE(after.gliner2.managed_by_quivra);
  std::lock_guard lock(manager.state()->mutex);
  EXPECT_FALSE(manager.state()->inner.procs.contains("gliner2"));
}

TEST_F(ManagerTest, StopAndUninstallOfOtherIdsWriteTheOllamaSlot) {
  auto& manager = make_manager();
  // Stopping ollama_lfm3 or any unknown id reports a stop on the Ollama slot.
  for (const std::string_view id : {"ollama_lfm3", "foo"}) {
    SCOPED_TRACE(id);
    shell_->clear();
    const auto stopped = manager.stop_engine(id, app_);
    EXPECT_EQ(reports("ollamaLfm3"),
              (std::vector<Report>{{"stopped", 0, "Stopped cleanly \u00B7 RAM released"}}));
    // The returned snapshot then shows Ollama as not running on its port.
    EXPECT_EQ(report_of(stopped.ollama_lfm3),
              (Report{"stopped", 0, "Ollama not running on " + where(fakes_.ports().ollama)}));
  }
  shell_->clear();
  // Uninstalling ollama_lfm3 succeeds but removes nothing; its single event is the stop.
  const auto kept = manager.uninstall_engine("ollama_lfm3", app_);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(shell_->events().size(), 1u);  // only the stop
}

TEST_F(ManagerTest, UninstallRemovesTheEngineDirectory) {
  auto& manager = make_manager();
  // lfm3_mlx has nothing installed, yet uninstalling it still succeeds and reports not_installed.
  for (const std::string_view id : {"lfm3_mlx", "gliner2"}) {
    SCOPED_TRACE(id);
    if (id == "gliner2") {
      fakes_.install_fake_python("gliner2", "exit 0\n");
      fakes_.mark_ready("gliner2");
    }
    shell_->clear();
    const auto removed = manager.uninstall_engine(id, app_);
    ASSERT_TRUE(removed.has_value());
    const auto slot = id == "gliner2" ? "gliner2" : "lfm3Mlx";
    EXPECT_EQ(reports(slot).back(),
              (Report{"not_installed", 0, "Uninstalled local engine cleanly"}));
    const auto& status = id == "gliner2" ? removed->gliner2 : removed->lfm3_mlx;
    EXPECT_FALSE(status.installed);
    EXPECT_EQ(report_of(status), (Report{"not_installed", 0, "Uninstalled local engine cleanly"}));
    // Uninstall deletes the engine's directory.
    EXPECT_FALSE(fs::exists(fakes_.engine_dir(id)));
  }
}

TEST_F(ManagerTest, ChildrenOutliveTheirWorkerAndEndWithStopAllOrTheManager) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  // A stub interpreter that serves on the port, so the start reaches running.
  fakes_.install_stub_python("gliner2");
  fakes_.mark_ready("gliner2");
  for (const bool release_manager : {false, true}) {
    SCOPED_TRACE(release_manager ? "manager released" : "stop_all");
    auto& manager = make_manager();
    ASSERT_TRUE(manager.start_installed("gliner2", app_).has_value());
    ASSERT_TRUE(manager.wait_for_jobs(kJobBound));
    ASSERT_EQ(manager.overview().gliner2.phase, EnginePhase::running);
    const pid_t child = managed_pid("gliner2");
    EXPECT_FALSE(process_gone(child));  // the worker has ended; its child runs on
    shell_->clear();
    // Destroying the manager alone must end the child.
    if (release_manager) {
      manager_.reset();
    } else {
      // A snapshot before stop_all, to show stop_all changes no status.
      const auto before = [&] {
        std::lock_guard lock(manager.state()->mutex);
        return snapshot_locked(*manager.state());
      }();
      // Unlike stop_engine, stop_all ends children without updating slots or emitting events.
      manager.stop_all();
      std::lock_guard lock(manager.state()->mutex);
      EXPECT_EQ(snapshot_locked(*manager.state()), before);
    }
    // Both paths end and reap the child, and neither emits an event.
    EXPECT_TRUE(process_gone(child));
    EXPECT_TRUE(shell_->events().empty());
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
