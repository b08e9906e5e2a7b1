/*
 * Tests for engine installation: the file digest helper, run_checked's failure texts and filtered
 * child environment, find_uv's search order, bootstrapping a pinned uv archive, and
 * run_install_python_engine. That last path creates a virtual environment, installs packages,
 * writes the server script and ready marker, and starts and reports the local server. EngineFakes
 * supplies a temporary home and engines root, fake uv and curl programs that log their calls, and
 * the server ports. A RecordingShell captures the progress events, each payload keyed by engine
 * slot. The fixtures keep an EngineState and stop any processes it started.
 */
#include "engines/engine_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <tuple>

#include "engines/engine_layout.hpp"
#include "engines/run_checked.hpp"
#include "engines/sha256.hpp"
#include "engines/sidecar_launch.hpp"
#include "engines/sidecars/sidecar_scripts.hpp"
#include "engines/uv_bootstrap.hpp"
#include "support/engine_fakes.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/recording_shell.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quivra_test::EngineFakes;
using Layout = EngineFakes::ArchiveLayout;
using Report = std::tuple<std::string, int, std::string>;

TEST(Sha256, KnownDigests) {
  const quivra_desktop_lib::testing::TempDir dir;
  // Each row pairs file content, including empty content, with its expected lowercase hex digest.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& [content, digest] : rows) {
    SCOPED_TRACE(content);
    EngineFakes::write_file(dir.path() / "f", content);
    EXPECT_EQ(sha256_file_hex(dir.path() / "f").value(), digest);
  }
  // A missing file yields no value rather than a digest.
  EXPECT_FALSE(sha256_file_hex(dir.path() / "missing").has_value());
}

TEST(RunChecked, FailureTextsCarryTheLabelAndTheEndOfStderr) {
  struct Row {
    const char* name;
    ChildCommand command;
    std::string_view label;
    std::optional<std::string> error;
  };
  auto sh = [](std::string line) { return ChildCommand{"/bin/sh", {"-c", std::move(line)}, {}}; };
  // A failure text is "<label> failed: " followed by at most the last six stderr lines joined with
  // " | ", so line1 and line2 of eight are dropped. Stdout is never quoted, and death by a signal
  // counts as failure. No stderr leaves the text ending after the colon. Invalid UTF-8 becomes
  // U+FFFD and the trailing \r\n is dropped. A program that cannot start gets a separate
  // launch-failure wording.
  const Row rows[] = {
      {"success", sh("echo fine; echo noise >&2"), "L", std::nullopt},
      {"eight lines then exit 1",
       sh("for i in 1 2 3 4 5 6 7 8; do echo line$i >&2; done; echo out; exit 1"),
       "Install gliner2[local]",
       "Install gliner2[local] failed: line3 | line4 | line5 | line6 | line7 | line8"},
      {"no stderr", sh("exit 4"), "L", "L failed: "},
      {"ended by a signal", sh("echo gone >&2; kill -KILL $$"), "L", "L failed: gone"},
      {"invalid UTF-8 replaced", sh("printf 'bad \\377\\r\\n' >&2; exit 1"), "L",
       "L failed: bad \uFFFD"},
      {"missing program", ChildCommand{"/nonexistent/uv", {}, {}}, "L",
       "L: failed to launch command (No such file or directory)"},
  };
  const EngineFakes fakes;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran = run_checked(fakes.environment(), row.command, row.label);
    if (row.error) {
      ASSERT_FALSE(ran.has_value());
      EXPECT_EQ(ran.error(), *row.error);
    } else {
      EXPECT_TRUE(ran.has_value()) << ran.error();
    }
  }
}

TEST(RunChecked, ChildGetsEnrichedPathHomeLangProxiesAndCaBundlesOnly) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  const EngineFakes fakes;
  // The parent environment mixes variables that must be passed on with API_TOKEN and
  // SSL_KEYLOG_FILE, which must not reach the child.
  auto environment = EngineEnvironment::from_environment(Environment::with({
      {"HOME", fakes.home().string()},
      {"PATH", "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"https_proxy", "http://proxy:3128"},
      {"NO_PROXY", "localhost"},
      {"SSL_CERT_FILE", "/ca/file.pem"},
      {"SSL_CERT_DIR", "/ca/dir"},
      {"REQUESTS_CA_BUNDLE", "/ca/requests.pem"},
      {"CURL_CA_BUNDLE", "/ca/curl.pem"},
      {"PIP_CERT", "/ca/pip.pem"},
      {"API_TOKEN", "secret"},
      {"SSL_KEYLOG_FILE", "/tmp/keys"},
  }));
  // The child prints its sorted environment to stderr and exits 1, so run_checked puts the whole
  // environment into the error text.
  const auto ran = run_checked(
      environment,
      ChildCommand{EngineFakes::python(),
                   {"-c",
                    "import os, sys\n"
                    "print(';'.join(k + '=' + v for k, v in sorted(os.environ.items())),\n"
                    "      file=sys.stderr)\n"
                    "sys.exit(1)"},
                   {}},
      "Env");
  // Only the listed names arrive, and PATH is replaced by enriched_path. The lower-case
  // https_proxy sorts after all upper-case names.
  EXPECT_EQ(ran.error(), "Env failed: CURL_CA_BUNDLE=/ca/curl.pem;HOME=" + fakes.home().string() +
                             ";LANG=C.UTF-8;NO_PROXY=localhost;PATH=" + enriched_path(environment) +
                             ";PIP_CERT=/ca/pip.pem;REQUESTS_CA_BUNDLE=/ca/requests.pem;"
                             "SSL_CERT_DIR=/ca/dir;SSL_CERT_FILE=/ca/file.pem;"
                             "https_proxy=http://proxy:3128");
}

TEST(FindUv, FirstRegularFileAmongTheCandidates) {
  struct Row {
    const char* name;
    std::vector<std::string> present;  // relative to the fakes: root, system, system2, local
    std::optional<std::string> chosen;
  };
  // The rows imply this search order: engines-root bin, first system path, second system path,
  // ~/.local/bin, then ~/.cargo/bin. A directory named uv is not a candidate.
  const Row rows[] = {
      {"none", {}, std::nullopt},
      {"private copy first", {"root", "system", "local"}, "root"},
      {"first system location before the second", {"system2", "system"}, "system"},
      {"second system location", {"system2", "local"}, "system2"},
      {"home tools last", {"cargo", "local"}, "local"},
      {"cargo", {"cargo"}, "cargo"},
      {"a directory named uv is skipped", {"root-dir", "cargo"}, "cargo"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const EngineFakes fakes;
    // root-dir is the same path as root, but created as a directory instead of a file.
    const std::map<std::string, fs::path> places = {
        {"root", fakes.engines_root() / "bin" / "uv"},
        {"root-dir", fakes.engines_root() / "bin" / "uv"},
        {"system", fakes.system_uv()},
        {"system2", fakes.second_system_uv()},
        {"local", fakes.home() / ".local" / "bin" / "uv"},
        {"cargo", fakes.home() / ".cargo" / "bin" / "uv"},
    };
    for (const auto& name : row.present) {
      if (name == "root-dir") {
        fs::create_directories(places.at(name));
      } else {
        fakes.install_fake_uv(places.at(name));
      }
    }
    const auto found = find_uv(fakes.environment(), fakes.engines_root());
    if (row.chosen) {
      EXPECT_EQ(found, places.at(*row.chosen));
    } else {
      EXPECT_EQ(found, std::nullopt);
    }
  }
}

// Each bootstrap call builds a fresh EngineState from the given environment. It then fetches and
// unpacks uv into the engines root's bin directory, reporting progress to the recorded shell.
class UvBootstrapTest : public ::testing::Test {
 protected:
  std::expected<fs::path, std::string> bootstrap(EngineEnvironment environment) {
    state_ = std::make_unique<EngineState>(std::move(environment));
    return bootstrap_uv(*state_, app_, "gliner2", fakes_.engines_root());
  }
  fs::path bin() const { return fakes_.engines_root() / "bin"; }

  EngineFakes fakes_;
  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  std::unique_ptr<EngineState> state_;
};

TEST_F(UvBootstrapTest, FetchesChecksAndInstallsThePinnedBuild) {
  // uv must be found whether the archive holds it inside one directory or at the top level.
  for (const auto layout : {Layout::kOneDirectory, Layout::kTopLevel}) {
    SCOPED_TRACE(static_cast<int>(layout));
    // Each layout starts from an empty bin directory.
    fs::remove_all(bin());
    fakes_.make_uv_archive(layout);
    const auto environment = fakes_.environment();
    const auto uv = bootstrap(environment);
    ASSERT_TRUE(uv.has_value()) << uv.error();
    EXPECT_EQ(*uv, bin() / "uv");
    struct stat info {};
    ASSERT_EQ(::stat(uv->c_str(), &info), 0);
    // The installed binary gets mode 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The installed file is the fake uv from the archive, which logs to uv_calls.log.
    EXPECT_NE(EngineFakes::read_file(*uv).find("uv_calls.log"), std::string::npos);
    // The downloaded archive and the extraction directory are removed after success.
    EXPECT_FALSE(fs::exists(bin() / "uv.tar.gz"));
    EXPECT_FALSE(fs::exists(bin() / "extract"));
    // curl fails on HTTP errors, stays silent but shows errors, follows redirects, retries twice
    // and writes to bin/uv.tar.gz.
    EXPECT_EQ(fakes_.curl_calls().back(), "-fsSL --retry 2 -o " + (bin() / "uv.tar.gz").string() +
                                              " " + environment.uv_download->url);
    // Bootstrapping emits exactly one progress event, at 8%.
    const auto payloads = shell_->payloads("quivra://engine-progress");
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0]["gliner2"]["progressPct"], 8);
    EXPECT_EQ(payloads[0]["gliner2"]["message"],
              "Bootstrapping standalone uv package manager (~14 MB)...");
    shell_->clear();
  }
  // Where a pinned build exists for this platform, its URL points at a release archive and its
  // digest has 64 hex characters.
  if (const auto pinned = pinned_uv_download()) {
    EXPECT_TRUE(
        pinned->url.starts_with("https://github.com/astral-sh/uv/releases/download/0.9.10/uv-"));
    EXPECT_TRUE(pinned->url.ends_with("-unknown-linux-gnu.tar.gz"));
    EXPECT_EQ(pinned->sha256.size(), 64u);
  }
}

TEST_F(UvBootstrapTest, RefusesWhatItCannotTrustOrUse) {
  struct Row {
    const char* name;
    Layout layout;
    int curl_exit;
    void (*adjust)(EngineEnvironment&);
    std::string_view error;
    bool unpacked_anything;
  };
  // uv nested two directories down, or a symlink named uv, is refused after unpacking. Exit 22
  // from curl fails the download, and a different expected digest fails the check. A missing
  // pinned build or curl program fails before anything is fetched.
  const Row rows[] = {
      {"uv two levels deep", Layout::kTwoDirectories, 0, [](EngineEnvironment&) {},
       "Unpacked archive did not contain uv binary.", true},
      {"a link named uv", Layout::kLinkNamedUv, 0, [](EngineEnvironment&) {},
       "Unpacked archive did not contain uv binary.", true},
      {"download refused", Layout::kOneDirectory, 22, [](EngineEnvironment&) {},
       "Failed to download standalone uv binary (check internet connectivity).", false},
      {"archive with another digest", Layout::kOneDirectory, 0,
       [](EngineEnvironment& environment) { environment.uv_download->sha256.assign(64, '0'); },
       "Downloaded uv archive failed its SHA-256 check.", false},
      {"no pinned build", Layout::kOneDirectory, 0,
       [](EngineEnvironment& environment) { environment.uv_download.reset(); },
       "No pinned uv build exists for this platform.", false},
      {"curl missing", Layout::kOneDirectory, 0,
       [](EngineEnvironment& environment) { environment.curl_program = "/nonexistent/curl"; },
       "curl failed to download uv: No such file or directory", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(bin());
    fakes_.make_uv_archive(row.layout);
    fakes_.set_curl_exit(row.curl_exit);
    auto environment = fakes_.environment();
    row.adjust(environment);
    const auto uv = bootstrap(environment);
    ASSERT_FALSE(uv.has_value());
    EXPECT_EQ(uv.error(), row.error);
    // Whatever failed, bin exists and holds neither uv nor the extraction directory.
    EXPECT_TRUE(fs::is_directory(bin()));
    EXPECT_FALSE(fs::exists(bin() / "uv"));
    EXPECT_FALSE(fs::exists(bin() / "extract"));
    // Where the download did not fail and nothing was unpacked, no archive may remain.
    if (!row.unpacked_anything && row.curl_exit == 0) {
      EXPECT_FALSE(fs::exists(bin() / "uv.tar.gz"));
    }
  }
}

class InstallTest : public ::testing::Test {
 protected:
  // Takes the managed processes out under the state mutex, then stops each one outside the lock,
  // so servers a test started do not outlive it.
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
    // Stops whatever the previous state started before replacing that state.
    TearDown();
    state_ = std::make_unique<EngineState>(std::move(environment));
    return *state_;
  }
  // (phase, progress, message) of `slot` in each event.
  std::vector<Report> reports(std::string_view slot) const {
    std::vector<Report> seen;
    for (const auto& payload : shell_->payloads("quivra://engine-progress")) {
      seen.emplace_back(payload[slot]["phase"], payload[slot]["progressPct"],
                        payload[slot]["message"]);
    }
    return seen;
  }

  EngineFakes fakes_;
  std::shared_ptr<quivra_test::RecordingShell> shell_ =
      std::make_shared<quivra_test::RecordingShell>();
  AppHandle app_ = quivra_test::make_app_handle(shell_);
  std::unique_ptr<EngineState> state_;
};

TEST_F(InstallTest, SystemUvInstallsAndStartsTheNamedEntityEngine) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  fakes_.install_fake_uv(fakes_.system_uv());
  auto& state = make_state(fakes_.environment());
  const auto installed = run_install_python_engine(state, app_, "gliner2");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  // The running message names the loopback address and port the server listens on.
  const std::string where = "127.0.0.1:" + std::to_string(fakes_.ports().gliner2);
  EXPECT_EQ(reports("gliner2"),
            (std::vector<Report>{
                {"installing", 20, "Provisioning isolated Python 3.12 runtime..."},
                {"installing", 42, "Installing gliner2[local] runtime dependencies..."},
                {"installing", 68, "Downloading GLiNER2-PII multilingual weights (~420 MB)..."},
                {"starting", 88, "Starting local 127.0.0.1 server (offline mode)..."},
                {"running", 100, "Live on " + where + " (100% local \u00B7 0 B cloud egress)"},
            }));
  const auto dir = fakes_.engine_dir("gliner2");
  const auto uv = fakes_.system_uv().string();
  // Exactly two uv calls are made: one creates the venv with Python 3.12 under .venv, the other
  // pip-installs the pinned package with that venv's interpreter.
  EXPECT_EQ(fakes_.uv_calls(), (std::vector<std::string>{
                                   uv + " venv --python 3.12 " + (dir / ".venv").string(),
                                   uv + " pip install --python " + venv_python(dir).string() +
                                       " gliner2[local]==2.1.0",
                               }));
  EXPECT_EQ(EngineFakes::read_file(dir / ".quivra_ready_v1"), "ready-v1\n");
  EXPECT_EQ(EngineFakes::read_file(dir / "server.py"), gliner2_server_script());
  // A system uv was found, so nothing is downloaded.
  EXPECT_TRUE(fakes_.curl_calls().empty());

  // Again while the server still answers: the environment is reused, script and marker are
  // written anew, and the live server is reported.
  shell_->clear();
  // Stale contents make the rewrite of the script and marker observable.
  EngineFakes::write_file(dir / "server.py", "old");
  EngineFakes::write_file(dir / ".quivra_ready_v1", "old");
  ASSERT_TRUE(run_install_python_engine(state, app_, "gliner2").has_value());
  // Only one more uv call is made, the pip install, so the existing venv is not recreated.
  EXPECT_EQ(fakes_.uv_calls().size(), 3u);
  EXPECT_NE(fakes_.uv_calls().back().find(" pip install "), std::string::npos);
  EXPECT_EQ(EngineFakes::read_file(dir / "server.py"), gliner2_server_script());
  EXPECT_EQ(EngineFakes::read_file(dir / ".quivra_ready_v1"), "ready-v1\n");
  EXPECT_EQ(reports("gliner2").back(),
            (Report{"running", 100, "Local server already live on " + where}));
}

TEST_F(InstallTest, BootstrappedUvIsTheOneUsed) {
  fakes_.make_uv_archive(Layout::kOneDirectory);
  // The package step is made to fail so the run ends early; what matters here is which uv ran
  // first.
  fakes_.fail_pip({"resolver said no"});
  auto& state = make_state(fakes_.environment());
  EXPECT_EQ(run_install_python_engine(state, app_, "gliner2").error(),
            "Install gliner2[local] failed: resolver said no");
  const auto reported = reports("gliner2");
  ASSERT_GE(reported.size(), 2u);
  // The 8% event is the bootstrap, and it comes before the 20% venv step.
  EXPECT_EQ(std::get<1>(reported[0]), 8);
  EXPECT_EQ(std::get<1>(reported[1]), 20);
  const auto private_uv = (fakes_.engines_root() / "bin" / "uv").string();
  ASSERT_FALSE(fakes_.uv_calls().empty());
  EXPECT_TRUE(fakes_.uv_calls()[0].starts_with(private_uv + " venv ")) << fakes_.uv_calls()[0];
  // Failed before the weights: not installed.
  EXPECT_FALSE(fs::exists(fakes_.engine_dir("gliner2") / ".quivra_ready_v1"));
}

TEST_F(InstallTest, PackageFailureQuotesTheLastSixLines) {
  fakes_.install_fake_uv(fakes_.system_uv());
  fakes_.fail_pip({"line1", "line2", "line3", "line4", "line5", "line6", "line7", "line8"});
  auto& state = make_state(fakes_.environment());
  EXPECT_EQ(run_install_python_engine(state, app_, "gliner2").error(),
            "Install gliner2[local] failed: line3 | line4 | line5 | line6 | line7 | line8");
}

// Each row must fail before any progress event, uv or curl call, or engine directory.
TEST_F(InstallTest, RefusedBeforeAnythingRuns) {
  struct Row {
    const char* name;
    std::string_view id;
    bool open_root;
    std::string_view error_start;
  };
  const Row rows[] = {
      {"MLX engine on Linux", "lfm3_mlx", false,
       "LFM3 MLX needs macOS on Apple Silicon; it cannot be installed on Linux."},
      {"engines root open to others", "gliner2", true, "Cannot use the local engines directory: "},
  };
  fakes_.install_fake_uv(fakes_.system_uv());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Opening the engines root to group and others (0755) makes the install refuse to use it.
    if (row.open_root) fs::permissions(fakes_.engines_root(), fs::perms(0755));
    auto& state = make_state(fakes_.environment());
    const auto installed = run_install_python_engine(state, app_, row.id);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with(row.error_start)) << installed.error();
    EXPECT_FALSE(fs::exists(fakes_.engine_dir(row.id)));
    EXPECT_TRUE(fakes_.uv_calls().empty());
    EXPECT_TRUE(fakes_.curl_calls().empty());
    EXPECT_TRUE(shell_->events().empty());
  }
}

TEST_F(InstallTest, LanguageModelEngineRunsOnItsStubWhereMlxIsSupported) {
  if (!EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  fakes_.install_fake_uv(fakes_.system_uv());
  auto environment = fakes_.environment();
  // Forcing MLX support lets this engine install and run its stub server on Linux.
  environment.mlx_supported = true;
  auto& state = make_state(environment);
  const auto installed = run_install_python_engine(state, app_, "lfm3_mlx");
  ASSERT_TRUE(installed.has_value()) << installed.error();
  const auto dir = fakes_.engine_dir("lfm3_mlx");
  EXPECT_EQ(fakes_.uv_calls().back(), fakes_.system_uv().string() + " pip install --python " +
                                          venv_python(dir).string() + " -U mlx-vlm==0.7.11");
  // Progress for this engine is reported under the lfm3Mlx slot, not under its id.
  const auto reported = reports("lfm3Mlx");
  ASSERT_EQ(reported.size(), 5u);
  EXPECT_EQ(reported[1], (Report{"installing", 42,
                                 "Installing Apple Silicon MLX runtime (mlx-vlm>=0.7.11)..."}));
  EXPECT_EQ(
      reported[2],
      (Report{"installing", 68, "Downloading LiquidAI LFM3-1.7B MLX 4-bit weights (~0.97 GB)..."}));
  EXPECT_EQ(std::get<0>(reported[4]), "running");
  EXPECT_EQ(EngineFakes::read_file(dir / "server.py"), lfm3_server_script());
  // The server's log shows it came up on its assigned port.
  const auto log = EngineFakes::read_file(dir / "server.log");
  EXPECT_NE(
      log.find("[quivra-lfm3-mlx] Model ready on 127.0.0.1:" + std::to_string(fakes_.ports().lfm3)),
      std::string::npos)
      << log;
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
