// Copy to scrubbed clipboard on a real X server: another X client takes CLIPBOARD with 1 KB of
// personal data, and the time runs until that client reads the Safe Twin back from the clipboard
// the watcher took over. Measured with the watcher woken by the selection change, and with a
// watcher that only looks every 200 ms, for comparison. And what reading an image copy costs the
// watcher: xclip sends its image whatever form is asked. Needs DISPLAY (scripts/bench-clipboard.sh
// starts Xvfb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/mode2_watcher.hpp"
#include "environment.hpp"
#include "platform/make_desktop_platform.hpp"
#include "platform/x11/x11_session.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "target_reporter.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_bench {
namespace {

using namespace quivra_desktop_lib;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCopyBytes = 1024;

// About 1 KB of prose with names, addresses and numbers; `n` keeps every copy distinct.
std::string copied_text(int n) {
  std::string text = "Copy " + std::to_string(n) + ": ";
  const std::string line =
      "Please send the contract to anna.keller@example.ch and call +41 44 668 18 00; "
      "the IBAN is CH93 0076 2011 6238 5295 7. ";
  while (text.size() + line.size() <= kCopyBytes) text += line;
  text.resize(kCopyBytes, ' ');
  return text;
}

// The other application: an X client of its own that copies and then reads the clipboard.
class OtherClient {
 public:
  explicit OtherClient(const std::string& display) {
    auto opened = platform::x11::X11Session::open(display);
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().c_str());
      std::exit(2);
    }
    session_ = std::move(*opened);
    session_->set_change_listener([this] {
      {
        std::lock_guard lock(mutex_);
        ++changes_;
      }
      changed_.notify_all();
    });
  }

  // Copies `text`, then waits until the clipboard holds a scrubbed text; the seconds it took.
  double copy_until_scrubbed(const std::string& text) {
    const auto started = Clock::now();
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      seen = changes_;
    }
    platform::x11::ClipboardItem item;
    item.text = quivra_core::SecretString(text);
    if (!session_->own_if_unchanged(std::nullopt, std::move(item))) std::abort();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return changes_ != seen; })) {
          std::fprintf(stderr, "the watcher never answered the copy (%s)\n",
                       last_summary ? last_summary().c_str() : "");
          std::exit(3);
        }
        seen = changes_;
      }
      const auto read = session_->text(4 * kCopyBytes);
      if (read.status == platform::x11::TextStatus::text &&
          read.text.view().find("[EMAIL_") != std::string_view::npos) {
        return std::chrono::duration<double>(Clock::now() - started).count();
      }
    }
  }

 private:
  std::unique_ptr<platform::x11::X11Session> session_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;

 public:
  // Names what the watcher last did, for a failure.
  std::function<std::string()> last_summary;
};

// The desktop side: the X11 platform, a headless shell, the state with its default tiers.
struct Desktop {
  explicit Desktop(const std::string& display) {
    auto made = platform::make_desktop_platform(Environment::with({{"DISPLAY", display}}));
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      std::exit(2);
    }
    const auto clock = quivra_core::system_clock_source();
    shell = std::make_shared<shell::headless::HeadlessShell>(clock);
    app.emplace(shell, *made, clock, Environment::with({}));
    app->manage(std::make_shared<state::DesktopState>(clock, app->environment()));
    app->manage(std::make_shared<toast::LastToastState>());
  }
  ~Desktop() { shell->stop(); }

  std::shared_ptr<shell::headless::HeadlessShell> shell;
  std::optional<AppHandle> app;
};

// The watcher as it ran before it listened for changes: a pass every 200 ms.
void tick_only(const AppHandle& app, clipboard::WatcherLocal local, std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::this_thread::sleep_for(clipboard::kWatcherInterval);
    (void)clipboard::watcher_tick_guarded(app, local);
  }
}

std::string display_name() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "DISPLAY is not set; run scripts/bench-clipboard.sh\n");
    std::exit(2);
  }
  return display;
}

void copy_to_scrubbed(benchmark::State& state, bool woken_by_change) {
  const std::string display = display_name();
  Desktop desktop(display);
  OtherClient other(display);
  other.last_summary = [&] {
    return lock_state(*desktop.app->state<state::DesktopState>())->last_event_summary;
  };
  // Taken before the first copy, so that copy is new to the watcher.
  clipboard::WatcherLocal local = clipboard::watcher_init(*desktop.app);
  std::jthread watcher([&](std::stop_token stop) {
    if (woken_by_change) {
      clipboard::run_mode2_watcher(*desktop.app, std::move(local), clipboard::kWatcherInterval,
                                   std::move(stop));
    } else {
      tick_only(*desktop.app, std::move(local), std::move(stop));
    }
  });
  // The first copy pays for the engine's first use.
  (void)other.copy_until_scrubbed(copied_text(0));

  std::vector<double> seconds;
  int n = 1;
  for (auto _ : state) {
    // People copy at any moment, not in step with the watcher's tick.
    std::this_thread::sleep_for(std::chrono::milliseconds((n * 37) % 200));
    const double taken = other.copy_until_scrubbed(copied_text(n++));
    state.SetIterationTime(taken);
    seconds.push_back(taken);
  }
  std::sort(seconds.begin(), seconds.end());
  const auto at = [&](double share) {
    return seconds[std::min(seconds.size() - 1,
                            static_cast<std::size_t>(share * static_cast<double>(seconds.size())))];
  };
  state.counters["median_ms"] = at(0.5) * 1e3;
  state.counters["p90_ms"] = at(0.9) * 1e3;
  state.counters["p99_ms"] = at(0.99) * 1e3;
  state.counters["max_ms"] = seconds.back() * 1e3;
}

// One read of an image copied as `xclip -t image/png` copies it (an image of `size` bytes, by
// INCR past about 1 MB): asked a text form it did not list, xclip sends its image, which is no
// text and, by INCR, is taken to its end unread.
void image_copy_read(benchmark::State& state, std::size_t size) {
  const std::string display = display_name();
  auto opened = platform::x11::X11Session::open(display);
  if (!opened) std::exit(2);
  platform::x11::X11Session& session = **opened;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quivra-bench-image-" + std::to_string(getpid()));
  {
    std::string image(size, '\x5a');
    image.replace(0, 8, "\x89PNG\r\n\x1a\n");
    std::ofstream(file, std::ios::binary) << image;
  }
  const std::int64_t before = session.change_count();
  const std::string path = file.string();
  const char* argv[] = {"xclip", "-selection", "clipboard", "-quiet", "-t",
                        "image/png", "-i", path.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t xclip = -1;
  if (posix_spawnp(&xclip, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "xclip cannot be started\n");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (session.change_count() == before && Clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto _ : state) {
    const platform::x11::TextRead read = session.text(524'288);
    if (read.status != platform::x11::TextStatus::absent) {
      state.SkipWithError("the image copy was not read as one");
      break;
    }
  }
  kill(xclip, SIGTERM);
  waitpid(xclip, nullptr, 0);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quivra_bench

int main(int argc, char** argv) {
  using quivra_bench::Target;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* const woken = "copy_to_scrubbed/1KB";
  benchmark::RegisterBenchmark(woken, quivra_bench::copy_to_scrubbed, true)
      ->UseManualTime()
      ->Iterations(200)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("copy_to_scrubbed/1KB/every_200ms", quivra_bench::copy_to_scrubbed,
                               false)
      ->UseManualTime()
      ->Iterations(60)
      ->Unit(benchmark::kMillisecond);
  for (const auto& [name, size] : {std::pair{"image_copy_read/300KB", 300'000},
                                   std::pair{"image_copy_read/700KB", 700'000},
                                   std::pair{"image_copy_read/1.5MB_INCR", 1'500'000},
                                   std::pair{"image_copy_read/6MB_INCR", 6'000'000}}) {
    benchmark::RegisterBenchmark(name, quivra_bench::image_copy_read, std::size_t(size))
        ->Iterations(100)
        ->Unit(benchmark::kMillisecond);
  }
  quivra_bench::TargetReporter reporter({{Target::Kind::kMaxCounter, woken, "median_ms", 30},
                                         {Target::Kind::kMaxCounter, woken, "p99_ms", 100}},
                                        {});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
