// The headless shell's run: set-up, ready, exit, and second launches.
#include <future>

#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::shell::headless {

void HeadlessShell::set_setup_hook(SetupHook hook) {
  // Stored behind a shared_ptr so readers copy the pointer under state_mutex_ and call it
  // unlocked, where it may call back into the shell; an empty function stores null, which later
  // calls skip.
  auto shared = hook ? std::make_shared<SetupHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(state_mutex_);
  setup_hook_ = std::move(shared);
}

void HeadlessShell::set_run_event_handler(RunEventHandler handler) {
  auto shared = handler ? std::make_shared<RunEventHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_mutex_);
  run_event_handler_ = std::move(shared);
}

void HeadlessShell::set_second_instance_handler(SecondInstanceHandler handler) {
  auto shared = handler ? std::make_shared<SecondInstanceHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_mutex_);
  second_instance_handler_ = std::move(shared);
}

bool HeadlessShell::run_on_loop_and_wait(std::function<void()> task) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post([task = std::move(task), done] {
    // The task runs before set_value, so once the caller's wait returns, everything the task wrote
    // is visible to it.
    task();
    done->set_value();
  });
  // A stopped loop drops the task, which breaks the promise.
  finished.wait();
  try {
    finished.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

void HeadlessShell::deliver_run_event(RunEvent event) {
  std::shared_ptr<RunEventHandler> handler;
  {
    std::lock_guard lock(state_mutex_);
    handler = run_event_handler_;
  }
  if (handler) (*handler)(event);
}

std::expected<int, std::string> HeadlessShell::run() {
  // run waits on the loop for set-up and for the exit, so calling it from the loop would block the
  // very thread that must do that work.
  if (on_loop_thread()) return std::unexpected("The headless shell cannot run on its own loop.");
  {
    std::lock_guard lock(run_mutex_);
    if (run_started_) return std::unexpected("The shell has run already.");
    run_started_ = true;
  }

  std::expected<void, std::string> set_up;
  const bool ran = run_on_loop_and_wait([this, &set_up] {
    std::shared_ptr<SetupHook> hook;
    {
      std::lock_guard lock(state_mutex_);
      hook = setup_hook_;
    }
    // Without a hook set_up keeps its default value, which is a success.
    if (hook) set_up = (*hook)();
  });
  if (!ran) return std::unexpected("The shell was stopped before set-up.");
  if (!set_up) {
    (void)run_on_loop_and_wait([this] {
      // A failed set-up still reports an exit, with kSetupFailedExitCode, and halts the loop so
      // nothing queued after this task runs.
      deliver_run_event(RunEvent{RunEvent::Kind::exit, kSetupFailedExitCode});
      halt_after_this_task();
    });
    stop();
    return std::unexpected(set_up.error());
  }
  // Posted ahead of the exit task below, so the loop's first-in first-out order delivers ready
  // before exit.
  post([this] { deliver_run_event(RunEvent{RunEvent::Kind::ready, 0}); });

  int code = 0;
  {
    std::unique_lock lock(run_mutex_);
    exit_wake_.wait(lock, [this] { return exit_request_.has_value() || stopped_; });
    // When only stop woke the wait, no code was requested and the run returns 0.
    code = exit_request_.value_or(0);
  }
  (void)run_on_loop_and_wait([this, code] {
    deliver_run_event(RunEvent{RunEvent::Kind::exit, code});
    halt_after_this_task();
  });
  stop();
  return code;
}

void HeadlessShell::request_exit(int code) {
  {
    std::lock_guard lock(run_mutex_);
    // The first requested code wins; later requests change nothing.
    if (exit_request_) return;
    exit_request_ = code;
  }
  exit_wake_.notify_all();
}

std::optional<int> HeadlessShell::exit_request() const {
  std::lock_guard lock(run_mutex_);
  return exit_request_;
}

void HeadlessShell::second_launch(std::vector<std::string> argv, std::string cwd) {
  post([this, argv = std::move(argv), cwd = std::move(cwd)] {
    std::shared_ptr<SecondInstanceHandler> handler;
    {
      std::lock_guard lock(state_mutex_);
      handler = second_instance_handler_;
    }
    // The handler is read when the task runs, not when the launch is posted.
    if (handler) (*handler)(argv, cwd);
  });
}

}  // namespace quivra_desktop_lib::shell::headless
