/*
 * Measures a single scrub in a fresh process. measure_first_copy starts this same program again
 * through /proc/self/exe with the first-copy switch and a case name. In the child,
 * report_first_copy scrubs that case once and prints the seconds, the resident growth in megabytes
 * and the minor faults on one line. That line goes to a pipe the parent reads. The parent keeps
 * the sample only when the child exits with status 0 and all three numbers parse.
 */
#include "first_copy.hpp"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "quivra_core/vault.hpp"

extern char** environ;

namespace quivra_bench {
namespace {

// A line of /proc/self/status such as "VmHWM:   1234 kB", in bytes; 0 when it cannot be read.
double status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon check keeps a field from matching a longer field name that begins with it.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      // stod skips the leading spaces and stops at " kB", so "VmHWM:   1234 kB" yields 1234 × 1024
      // = 1263616 bytes.
      return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
  }
  return 0;
}

double minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// Starts the peak of resident memory afresh from what is resident now (Linux 4.0 and later).
void reset_peak_memory() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
}

}  // namespace

int report_first_copy(std::string_view name) {
  const std::optional<WorstCase> worst = make_worst_case(name);
  if (!worst) return 2;
  const quivra_core::EngineConfig config = worst_case_config(*worst);
  quivra_core::vault::SessionVault vault;
  // Resetting first makes the later VmHWM start from the current resident size, so peak minus
  // resident_before counts only growth during the scrub.
  reset_peak_memory();
  const double resident_before = status_bytes("VmRSS");
  const double faults_before = minor_faults();
  const auto started = std::chrono::steady_clock::now();
  const quivra_core::SanitizeOutcome outcome = quivra_core::sanitize(worst->text, config, vault);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  const double faults = minor_faults() - faults_before;
  const double peak = status_bytes("VmHWM");
  if (outcome.blocked != worst->refused) return 3;
  std::printf("%.9f %.3f %.0f\n", elapsed.count(), (peak - resident_before) / 1e6, faults);
  return 0;
}

std::optional<FirstCopySample> measure_first_copy(std::string_view name) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string program = "/proc/self/exe";
  std::string flag(kFirstCopySwitch);
  std::string case_name(name);
  char* argv[] = {program.data(), flag.data(), case_name.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read never sees end-of-file and the loop blocks.
  close(pipe_ends[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof(buffer))) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  // Checked only after both pipe ends are closed, so a failed spawn leaks no descriptor.
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  FirstCopySample sample;
  if (std::sscanf(reply.c_str(), "%lf %lf %lf", &sample.seconds, &sample.peak_megabytes,
                  &sample.page_faults) != 3) {
    return std::nullopt;
  }
  return sample;
}

}  // namespace quivra_bench
