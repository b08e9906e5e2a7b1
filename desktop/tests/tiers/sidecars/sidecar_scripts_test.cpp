// The embedded sidecar scripts are the files, and the C++ clients read what the scripts answer.

#include "engines/sidecars/sidecar_scripts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_loopback_server.hpp"
#include "tiers/gliner_client.hpp"
#include "tiers/loopback_socket.hpp"
#include "tiers/tier3_audit.hpp"

extern char** environ;

namespace quivra_desktop_lib::tiers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as raw bytes, so the test compares the embedded script with the file byte
// for byte; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each embedded script must equal the file of the same name under QUIVRA_SIDECAR_DIR, and the LFM3
// script must begin with its env python3 shebang line.
TEST(SidecarScripts, EmbeddedTextIsTheFile) {
  EXPECT_EQ(engines::gliner2_server_script(),
            read_file(fs::path(QUIVRA_SIDECAR_DIR) / "gliner2_server.py"));
  EXPECT_EQ(engines::lfm3_server_script(),
            read_file(fs::path(QUIVRA_SIDECAR_DIR) / "lfm3_server.py"));
  EXPECT_TRUE(engines::lfm3_server_script().starts_with("#!/usr/bin/env python3\n"));
}

// One script run by Debian's python3 on a free port with the stub packages; stopped with SIGTERM.
class ScriptProcess {
 public:
  // The folder is named after this process id and the port is picked before the child starts; the
  // constructor leaves started() true only once that port accepts a loopback connection.
  ScriptProcess(const std::string& script, const std::string& port_variable,
                const std::map<std::string, std::string>& files)
      : folder_(fs::temp_directory_path() / ("quivra-sidecar-" + std::to_string(::getpid()))),
        port_(quivra_test::unused_loopback_port()) {
    fs::create_directories(folder_);
    std::map<std::string, std::string> env = {
        {"PYTHONPATH", QUIVRA_SIDECAR_STUBS},
        {"PYTHONDONTWRITEBYTECODE", "1"},
        {port_variable, std::to_string(port_)},
    };
    // Each stub value is written to a file named after its variable, and the variable is set to
    // that file's path, e.g. QUIVRA_STUB_RESULT becomes <folder>/QUIVRA_STUB_RESULT.
    for (const auto& [variable, content] : files) {
      const fs::path path = folder_ / variable;
      std::ofstream(path, std::ios::binary) << content;
      env[variable] = path.string();
    }
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const auto& [variable, value] : env) entries.push_back(variable + "=" + value);
    std::vector<char*> envp;
    // envp points into the strings owned by entries, so entries must stay alive through the
    // posix_spawn call.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string python = QUIVRA_PYTHON3;
    std::string path = (fs::path(QUIVRA_SIDECAR_DIR) / script).string();
    char* argv[] = {python.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    started_ = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Polls for up to 15 s of sleeps; waited counts only the 20 ms pauses, not the up to 100 ms
    // each probe may take, so the real wait can run longer. A child that never listens leaves
    // started_ false but pid_ set, so the destructor still stops it.
    for (auto waited = 0ms; started_ && waited < 15s; waited += 20ms) {
      if (loopback_port_accepts(port_, 100ms)) return;
      std::this_thread::sleep_for(20ms);
    }
    started_ = false;
  }
  // Stops and reaps the child with waitpid before deleting the folder, so the stub files stay in
  // place while the script runs.
  ~ScriptProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    fs::remove_all(folder_);
  }
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  fs::path folder_;
  std::uint16_t port_;
  pid_t pid_ = -1;
  bool started_ = false;
};

// The stub reports "Jürg" at character offsets 0 to 4, but the client is expected to give byte
// offsets 0 to 5, since ü takes two bytes in UTF-8; the label person comes back as PERSON.
TEST(SidecarRoundTrip, NamedEntityScriptAnswersTheTier2Client) {
  if (std::string(QUIVRA_PYTHON3).empty()) GTEST_SKIP() << "no python3";
  const ScriptProcess sidecar(
      "gliner2_server.py", "QUIVRA_GLINER2_PORT",
      {{"QUIVRA_STUB_RESULT",
        R"({"entities":{"person":[{"text":"J\u00fcrg","start":0,"end":4,"confidence":0}]}})"}});
  ASSERT_TRUE(sidecar.started());
  const auto spans = extract_tier2_gliner_server("J\u00FCrg Meier", sidecar.port());
  ASSERT_TRUE(spans.has_value());
  ASSERT_EQ(spans->size(), 1u);
  EXPECT_EQ((*spans)[0].kind(), "PERSON");
  EXPECT_EQ((*spans)[0].start, 0u);
  EXPECT_EQ((*spans)[0].end, 5u);
}

// The stub answer arrives in pieces, with trailing words after the JSON object, and the client
// must still read it. "Anna Meier" lands at bytes 4 to 14 because "Ruf " is 4 bytes and the name
// is 10. Only the LFM3 slot of the ports is live.
TEST(SidecarRoundTrip, LanguageModelScriptAnswersTheTier3Audit) {
  if (std::string(QUIVRA_PYTHON3).empty()) GTEST_SKIP() << "no python3";
  const ScriptProcess sidecar(
      "lfm3_server.py", "QUIVRA_LFM3_PORT",
      {{"QUIVRA_STUB_PIECES",
        R"(["{\"entities\":[{\"text\":\"Anna Meier\",\"kind\":\"PERSON\"}],",)"
        R"("\"sensitive_clause\":true,\"reason\":\"NDA\"} and", " more"])"}});
  ASSERT_TRUE(sidecar.started());
  const auto unused = quivra_test::unused_loopback_port();
  const LoopbackPorts ports{sidecar.port(), unused, unused, unused};
  const auto result = run_tier3_local_llm("Ruf Anna Meier an.", "lfm3", std::nullopt, ports);
  EXPECT_TRUE(result.audited);
  EXPECT_EQ(result.model, "LFM3-1.7B-MLX-4bit");
  EXPECT_TRUE(result.sensitive_clause);
  EXPECT_EQ(result.reason, "NDA");
  ASSERT_EQ(result.spans.size(), 1u);
  EXPECT_EQ(result.spans[0].kind(), "PERSON");
  EXPECT_EQ(result.spans[0].start, 4u);
  EXPECT_EQ(result.spans[0].end, 14u);
  EXPECT_EQ(result.spans[0].source(), "T3 \u00B7 LFM3");
  EXPECT_EQ(result.spans[0].detector(), "Local LLM (LFM3-1.7B-MLX-4bit)");
}

}  // namespace
}  // namespace quivra_desktop_lib::tiers
