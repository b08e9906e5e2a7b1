/*
 * Tests for the child-process helpers: ChildProcess::spawn with a command, environment and stream
 * setup, waiting on the child, and the run_inheriting and run_capturing wrappers. They check that
 * the child gets exactly the listed environment, an empty stdin, only the three standard
 * descriptors, and default signal dispositions and mask. They also check that captured output is
 * drained from both pipes while only the end of stderr is kept.
 */
#include "engines/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/engine_fakes.hpp"
#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::engines {
namespace {

// Runs one shell line under /bin/sh -c, with an empty environment unless one is given.
ChildCommand shell(std::string line, std::vector<std::string> environment = {}) {
  return ChildCommand{"/bin/sh", {"-c", std::move(line)}, std::move(environment)};
}

// Fails the test if spawning failed but still returns a status (exit code -1), so callers can
// continue their checks.
ExitStatus run(const ChildCommand& command) {
  auto status = run_inheriting(command);
  EXPECT_TRUE(status.has_value()) << status.error();
  return status.value_or(ExitStatus{-1});
}

TEST(ChildProcess, MissingProgramIsAnErrorAndNothingRuns) {
  const auto child =
      ChildProcess::spawn(ChildCommand{"/nonexistent/program", {}, {}}, ChildStreams::inherit());
  ASSERT_FALSE(child.has_value());
  // The error is the system's message for the missing file.
  EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(ChildProcess, ChildSeesExactlyTheGivenEnvironment) {
  const testing::TempDir dir;
  const auto out = dir.path() / "env.txt";
  // The parent's descriptor is close-on-exec. The child receives the file only as its output
  // through to_file, and the parent closes its copy once the child is spawned.
  const auto file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  auto child = ChildProcess::spawn(ChildCommand{"/usr/bin/env", {}, {"A=1", "B=two words"}},
                                   ChildStreams::to_file(file));
  ::close(file);
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(child->wait().value().success());
  // env prints just the two given variables, so nothing of the parent's environment is passed on.
  EXPECT_EQ(quivra_test::EngineFakes::read_file(out), "A=1\nB=two words\n");
}

TEST(ChildProcess, StdinIsEmptyAndOnlyTheStandardStreamsAreInherited) {
  // A descriptor another part of the process opened without close-on-exec.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GT(leaked, 2);
  const auto fd = std::to_string(leaked);
  // The shell finds no /proc/self/fd entry for the leaked number, and cat reads end-of-file at
  // once, which shows that stdin is empty.
  EXPECT_TRUE(run(shell("test ! -e /proc/self/fd/" + fd + " && test -z \"$(cat)\"")).success());
  ::close(leaked);
}

TEST(ChildProcess, SignalsAreAtTheirDefaultsInTheChild) {
  // The parent ignores SIGUSR1 and blocks SIGUSR2, then each child shell signals itself. If either
  // setting were inherited, the shell would survive and exit 0 instead of dying.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &ignore, &previous);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigset_t old_mask;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  const auto ignored = run(shell("kill -USR1 $$; exit 0"));
  const auto masked = run(shell("kill -USR2 $$; exit 0"));
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
  // Each shell died of its signal, so both were at their defaults in the child.
  EXPECT_EQ(ignored.signal(), SIGUSR1);
  EXPECT_EQ(masked.signal(), SIGUSR2);
}

TEST(ChildProcess, TryWaitReportsRunningThenTheEndingSignal) {
  auto child =
      ChildProcess::spawn(ChildCommand{"/usr/bin/sleep", {"30"}, {}}, ChildStreams::inherit());
  ASSERT_TRUE(child.has_value());
  // nullopt means the child is still running.
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  child->kill();
  EXPECT_EQ(child->wait().value().signal(), SIGKILL);
  EXPECT_TRUE(child->reaped());
  // Remembered: the pid is never asked about (or signalled) again.
  EXPECT_EQ(child->try_wait().value()->signal(), SIGKILL);
}

TEST(RunCapturing, DrainsBothStreamsAndKeepsTheEndOfStderr) {
  // Each stream alone overfills a pipe while the other waits to be read.
  const auto run = run_capturing(
      shell("head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero; printf 'x\\nlast\\n' >&2; "
            "exit 3"),
      8);
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->status.exit_code(), 3);
  // The tail limit is 8 bytes. The last 8 bytes of stderr are one zero byte from the 300000-byte
  // run, then the 7 bytes of "x\nlast\n".
  EXPECT_EQ(run->stderr_tail, std::string("\0x\nlast\n", 8));
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
