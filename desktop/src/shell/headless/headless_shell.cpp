/*
 * Runs a window shell without a display: one loop thread takes posted tasks in order and timers by
 * due time, while a window table, visibility cache and logs sit under state_mutex_. Window
 * operations post a task that changes the window, logs the operation and posts the focus or
 * destroy events it causes; show and hide also update the cache at the call. Tests wait for the
 * loop to go idle with drain and step a simulated clock timer by timer with advance. stop ends the
 * loop, drops queued work and joins the thread, or detaches it when called from the loop.
 */
#include "shell/headless/headless_shell.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <sstream>

namespace quivra_desktop_lib::shell::headless {

namespace {

// Default stream formatting, six significant digits: 456 gives "456", 456.5 gives "456.5", 1234567
// gives "1.23457e+06".
std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

const char* flag_text(bool on) {
  return on ? "true" : "false";
}

}  // namespace

// Shared by the shell and its thread; every member but the const clock and flag is guarded by
// mutex, and the thread holds its own reference so a detached loop keeps it alive.
struct HeadlessShell::Loop {
  struct Timer {
    std::chrono::nanoseconds due;
    // Taken from next_sequence, so timers with equal due times run in posting order.
    std::uint64_t sequence;
    std::function<void()> task;
  };

  explicit Loop(std::shared_ptr<const quivra_core::Clock> c, bool simulated_clock)
      : clock(std::move(c)), simulated(simulated_clock) {}

  // Earliest timer first; equal times in posting order.
  std::vector<Timer>::iterator next_timer_locked() {
    // Timers are kept unsorted, so each pick scans them all. Example: due 5 (seq 0), 3 (seq 1), 3
    // (seq 2) picks the one due 3 with seq 1.
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
  }
  std::optional<std::chrono::nanoseconds> earliest_locked() {
    if (timers.empty()) return std::nullopt;
    return next_timer_locked()->due;
  }
  bool has_due_timer_locked() {
    const auto earliest = earliest_locked();
    // A timer due exactly now counts as due.
    return earliest && *earliest <= clock->monotonic_now();
  }
  // Timers not yet due leave the loop idle, so drain returns while they are pending; advance is
  // what brings time to them.
  bool idle_locked() { return queue.empty() && !running_task && !has_due_timer_locked(); }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      std::function<void()> task;
      // Queued tasks always run before any due timer, so a timer waits until the queue is empty.
      if (!queue.empty()) {
        task = std::move(queue.front());
        queue.pop_front();
      } else if (has_due_timer_locked()) {
        const auto next = next_timer_locked();
        task = std::move(next->task);
        timers.erase(next);
      }
      if (!task) {
        // Wakes drain before the loop sleeps, as nothing is left to run.
        idle.notify_all();
        const auto earliest = earliest_locked();
        // A simulated clock moves only through advance, so a timed wait would not see its time
        // come; the loop sleeps until post, post_after, drain or stop notifies wake.
        if (earliest && !simulated) {
          // A real clock: wake when the earliest timer is due.
          wake.wait_for(lock,
                        std::max(*earliest - clock->monotonic_now(), std::chrono::nanoseconds(0)));
        } else {
          wake.wait(lock);
        }
        // Re-checks stopping, the queue and the timers after every wake, spurious ones included.
        continue;
      }
      // Keeps idle_locked false while the task runs unlocked, so drain cannot return in the middle
      // of a task.
      running_task = true;
      // Unlocked so the task can call post or post_after, which take this mutex.
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A failing task must not end the loop.
      }
      // The task's captures are destroyed before the mutex is taken again, as their destructors
      // may call back into post, which locks it.
      task = nullptr;
      lock.lock();
      running_task = false;
    }
    idle.notify_all();
  }

  const std::shared_ptr<const quivra_core::Clock> clock;
  const bool simulated;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  std::vector<Timer> timers;
  std::uint64_t next_sequence = 0;
  bool running_task = false;
  bool stopping = false;
  std::thread thread;
};

std::vector<HeadlessWindowSpec> HeadlessShell::default_windows() {
  // One hidden window, toast, sized 456 by 184.
  return {HeadlessWindowSpec{"toast", false, {456, 184}}};
}

// The simulated clock serves as both the loop's clock and the handle that advance moves.
HeadlessShell::HeadlessShell(std::shared_ptr<quivra_core::SimulatedClock> clock,
                             std::vector<HeadlessWindowSpec> windows)
    : HeadlessShell(clock, clock, std::move(windows)) {}

HeadlessShell::HeadlessShell(std::shared_ptr<const quivra_core::Clock> clock,
                             std::vector<HeadlessWindowSpec> windows)
    : HeadlessShell(std::move(clock), nullptr, std::move(windows)) {}

HeadlessShell::HeadlessShell(std::shared_ptr<const quivra_core::Clock> clock,
                             std::shared_ptr<quivra_core::SimulatedClock> simulated,
                             std::vector<HeadlessWindowSpec> windows)
    : clock_(std::move(clock)),
      simulated_(std::move(simulated)),
      loop_(std::make_shared<Loop>(clock_, simulated_ != nullptr)) {
  // Windows are in the table before the thread starts, so no task sees a partial table.
  for (auto& spec : windows) add_window(std::move(spec));
  // stop takes the thread handle under this same mutex, so it sees the handle set here; the
  // thread's lambda keeps its own share of the Loop.
  std::lock_guard lock(loop_->mutex);
  loop_->thread = std::thread([loop = loop_] { loop->run(); });
  loop_id_ = loop_->thread.get_id();
}

HeadlessShell::~HeadlessShell() {
  stop();
}

// A second call finds the thread handle already moved out and not joinable, and the queue and
// timers already empty.
void HeadlessShell::stop() {
  {
    std::lock_guard lock(run_mutex_);
    stopped_ = true;
  }
  exit_wake_.notify_all();
  std::deque<std::function<void()>> dropped_tasks;
  std::vector<Loop::Timer> dropped_timers;
  std::thread thread;
  {
    std::lock_guard lock(loop_->mutex);
    // From here post and post_after refuse new work, and the loop leaves after the task it is
    // running.
    loop_->stopping = true;
    // Queue and timers are swapped out so their tasks are destroyed after the lock is released.
    dropped_tasks.swap(loop_->queue);
    dropped_timers.swap(loop_->timers);
    thread = std::move(loop_->thread);
  }
  loop_->wake.notify_all();
  loop_->idle.notify_all();
  if (thread.joinable()) {
    // The last reference may go inside a task on the loop itself, which cannot join itself; the
    // thread keeps its share of the loop and ends after that task.
    if (std::this_thread::get_id() == thread.get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  // Dropped outside the lock: a task's captures may call back into the shell as they go.
}

void HeadlessShell::halt_after_this_task() {
  // Sets stopping without emptying the queue; the loop leaves at its next check, and queued tasks
  // stay until stop swaps them out.
  std::lock_guard lock(loop_->mutex);
  loop_->stopping = true;
}

void HeadlessShell::release_primary_selection() {
  std::shared_ptr<std::function<void()>> probe;
  {
    std::lock_guard lock(state_mutex_);
    // Counted on the caller's thread; the probe runs after the lock is released, so it may call
    // methods such as primary_release_requests.
    ++primary_releases_;
    probe = primary_release_probe_;
  }
  if (probe) (*probe)();
}

void HeadlessShell::post(std::function<void()> task) {
  {
    std::lock_guard lock(loop_->mutex);
    // After stop the task is dropped without running.
    if (loop_->stopping) return;
    loop_->queue.push_back(std::move(task));
  }
  loop_->wake.notify_all();
}

void HeadlessShell::post_after(std::chrono::nanoseconds delay, std::function<void()> task) {
  // The due time is fixed at the call and a negative delay counts as zero. Example: clock at 10
  // ms, delay 5 ms, due at 15 ms.
  const auto due = clock_->monotonic_now() + std::max(delay, std::chrono::nanoseconds(0));
  {
    std::lock_guard lock(loop_->mutex);
    if (loop_->stopping) return;
    loop_->timers.push_back(Loop::Timer{due, loop_->next_sequence++, std::move(task)});
  }
  loop_->wake.notify_all();
}

bool HeadlessShell::on_loop_thread() const {
  return std::this_thread::get_id() == loop_id_;
}

void HeadlessShell::drain() {
  if (on_loop_thread()) return;  // would wait for itself
  std::unique_lock lock(loop_->mutex);
  // Wakes a loop asleep in a timed or untimed wait so it re-checks for work, such as a timer whose
  // time a real clock has reached.
  loop_->wake.notify_all();
  loop_->idle.wait(lock, [this] { return loop_->stopping || loop_->idle_locked(); });
}

// Example: clock at 0, step 100 ms, timers at 30 and 60 ms: drain, move to 30 and run the first,
// move to 60 and run the second, then move the last 40 ms and drain. A timer posted on the way
// that is due at or before the target also runs within this call.
void HeadlessShell::advance(std::chrono::nanoseconds step) {
  // With a real clock nothing is moved.
  if (!simulated_) return;
  const auto target = simulated_->monotonic_now() + step;
  while (true) {
    drain();
    std::optional<std::chrono::nanoseconds> next;
    {
      std::lock_guard lock(loop_->mutex);
      next = loop_->earliest_locked();
    }
    // A timer due exactly at the target still runs in this call.
    if (!next || *next > target) break;
    const auto now = simulated_->monotonic_now();
    // Moves only forward; a timer already reached needs no step, and the next drain runs it.
    if (*next > now) simulated_->advance(*next - now);
  }
  const auto now = simulated_->monotonic_now();
  if (target > now) simulated_->advance(target - now);
  drain();
}

std::size_t HeadlessShell::pending_timers() const {
  std::lock_guard lock(loop_->mutex);
  return loop_->timers.size();
}

// Windows.

bool HeadlessShell::window_exists(std::string_view label) {
  std::lock_guard lock(state_mutex_);
  return windows_.contains(label);
}

// Reads the cache that show and hide update at the call, so it answers before the loop has
// performed the operation.
bool HeadlessShell::is_visible(std::string_view label) {
  std::lock_guard lock(state_mutex_);
  const auto it = visible_cache_.find(label);
  return it != visible_cache_.end() && it->second;
}

void HeadlessShell::post_window_op(
    std::string_view label, std::string op,
    std::function<std::vector<WindowEvent>(HeadlessWindowState&)> apply) {
  // The label is copied, since the view may no longer be valid when the task runs.
  post([this, name = std::string(label), op = std::move(op), apply = std::move(apply)] {
    std::vector<WindowEvent> caused;
    {
      std::lock_guard lock(state_mutex_);
      const auto it = windows_.find(name);
      // A window removed before the task runs gets nothing applied or logged.
      if (it == windows_.end()) return;
      // apply runs with state_mutex_ held, so it must not lock it again; focus_locked and center
      // depend on this.
      caused = apply(it->second);
      operations_.push_back(name + " " + op);
    }
    // Events go out as separate later tasks, after the lock is released, so handlers may call back
    // into the shell.
    deliver_later(std::move(caused));
  });
}

void HeadlessShell::show(std::string_view label) {
  {
    std::lock_guard lock(state_mutex_);
    if (!windows_.contains(label)) return;
    visible_cache_.insert_or_assign(std::string(label), true);
  }
  post_window_op(label, "show", [](HeadlessWindowState& w) {
    w.visible = true;
    return std::vector<WindowEvent>{};
  });
}

void HeadlessShell::hide(std::string_view label) {
  {
    std::lock_guard lock(state_mutex_);
    if (!windows_.contains(label)) return;
    visible_cache_.insert_or_assign(std::string(label), false);
  }
  post_window_op(label, "hide", [](HeadlessWindowState& w) {
    w.visible = false;
    std::vector<WindowEvent> caused;
    // Hiding the focused window also takes its focus.
    if (w.focused) {
      w.focused = false;
      caused.push_back(WindowEvent{w.label, WindowEventKind::focus_lost});
    }
    return caused;
  });
}

void HeadlessShell::unminimize(std::string_view label) {
  post_window_op(label, "unminimize", [](HeadlessWindowState& w) {
    w.minimized = false;
    return std::vector<WindowEvent>{};
  });
}

// Caller holds state_mutex_. Every other focused window loses focus first, then label gains it; an
// already focused label adds no event. Example: a focused, focus b gives a focus_lost then b
// focus_gained.
std::vector<WindowEvent> HeadlessShell::focus_locked(const std::string& label) {
  std::vector<WindowEvent> caused;
  for (auto& [name, w] : windows_) {
    if (name != label && w.focused) {
      w.focused = false;
      caused.push_back(WindowEvent{name, WindowEventKind::focus_lost});
    }
  }
  auto it = windows_.find(label);
  if (it != windows_.end() && !it->second.focused) {
    it->second.focused = true;
    caused.push_back(WindowEvent{label, WindowEventKind::focus_gained});
  }
  return caused;
}

void HeadlessShell::set_focus(std::string_view label) {
  post_window_op(label, "set_focus",
                 [this](HeadlessWindowState& w) { return focus_locked(w.label); });
}

void HeadlessShell::center(std::string_view label) {
  post_window_op(label, "center", [this](HeadlessWindowState& w) {
    // The current monitor first, else the primary; with neither, the position is left as it was.
    const auto monitor = current_monitor_ ? current_monitor_ : primary_monitor_;
    if (monitor) {
      // Monitor values are divided by the scale to get logical units, and a scale of zero or less
      // counts as 1. Example: a monitor at x 0, 2880 wide, scale 2, is 1440 logical, so a 456-wide
      // window gets x = (1440 − 456) / 2 = 492. A window wider than the monitor goes to its left
      // edge.
      const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
      w.position.x =
          monitor->x / scale + std::max((monitor->width / scale - w.size.width) / 2, 0.0);
      w.position.y =
          monitor->y / scale + std::max((monitor->height / scale - w.size.height) / 2, 0.0);
    }
    return std::vector<WindowEvent>{};
  });
}

void HeadlessShell::set_size(std::string_view label, LogicalSize size) {
  post_window_op(label, "set_size " + number_text(size.width) + "x" + number_text(size.height),
                 [size](HeadlessWindowState& w) {
                   w.size = size;
                   return std::vector<WindowEvent>{};
                 });
}

void HeadlessShell::set_position(std::string_view label, LogicalPosition position) {
  post_window_op(label, "set_position " + number_text(position.x) + "," + number_text(position.y),
                 [position](HeadlessWindowState& w) {
                   w.position = position;
                   return std::vector<WindowEvent>{};
                 });
}

void HeadlessShell::set_always_on_top(std::string_view label, bool on) {
  post_window_op(label, std::string("set_always_on_top ") + flag_text(on),
                 [on](HeadlessWindowState& w) {
                   w.always_on_top = on;
                   return std::vector<WindowEvent>{};
                 });
}

void HeadlessShell::set_visible_on_all_workspaces(std::string_view label, bool on) {
  post_window_op(label, std::string("set_visible_on_all_workspaces ") + flag_text(on),
                 [on](HeadlessWindowState& w) {
                   w.all_workspaces = on;
                   return std::vector<WindowEvent>{};
                 });
}

std::optional<MonitorInfo> HeadlessShell::current_monitor(std::string_view label) {
  std::lock_guard lock(state_mutex_);
  if (!windows_.contains(label)) return std::nullopt;
  return current_monitor_;
}

std::optional<MonitorInfo> HeadlessShell::primary_monitor() {
  std::lock_guard lock(state_mutex_);
  return primary_monitor_;
}

std::expected<void, std::string> HeadlessShell::emit(std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
  // An invalid name fails before the refusal is checked; the payload is serialized outside the
  // lock.
  if (!is_valid_event_name(event)) return std::unexpected("invalid event name");
  std::string text = serialize_payload(payload);
  std::lock_guard lock(state_mutex_);
  // A refused emit is not added to the log.
  if (emit_refusal_) return std::unexpected(*emit_refusal_);
  events_.push_back(EmittedEvent{std::string(event), std::move(text)});
  return {};
}

void HeadlessShell::set_window_event_handler(WindowEventHandler handler) {
  auto shared = handler ? std::make_shared<WindowEventHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_mutex_);
  handler_ = std::move(shared);
}

void HeadlessShell::set_command_handler(CommandHandler handler) {
  auto shared = handler ? std::make_shared<CommandHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_mutex_);
  command_handler_ = std::move(shared);
}

std::future<CommandOutcome> HeadlessShell::invoke(std::string_view window, std::string_view command,
                                                  std::string_view args_json) {
  auto promise = std::make_shared<std::promise<CommandOutcome>>();
  auto future = promise->get_future();
  // The reply fulfils the promise, so the future is answered on whichever path ends the call.
  CommandReply reply([promise](CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  // With duplicate keys the last one wins.
  auto args = support::parse_arg_json(args_json, support::DuplicateKeys::keep_last);
  // Only an object or null passes; "[1]" or "3" is refused and answered at once, without posting.
  if (!args || !(args->is_object() || args->is_null())) {
    reply.error("Command arguments must be a JSON object or null.");
    return future;
  }
  // Shared so the posted task stays copyable; the reply answers even if the loop drops the task.
  auto call = std::make_shared<CommandInvocation>(CommandInvocation{
      std::string(command), std::move(*args), std::string(window), std::move(reply)});
  post([this, call] {
    std::shared_ptr<CommandHandler> handler;
    {
      std::lock_guard lock(state_mutex_);
      handler = command_handler_;
    }
    // No handler, or one returning false, answers with kCommandNotFound.
    if (!handler || !(*handler)(*call)) call->reply.error(kCommandNotFound);
  });
  return future;
}

void HeadlessShell::deliver_later(std::vector<WindowEvent> events) {
  for (auto& event : events) {
    // One task per event, each behind whatever is queued already, so one event's handler finishes
    // before the next is delivered.
    post([this, event = std::move(event)]() mutable { deliver(std::move(event)); });
  }
}

void HeadlessShell::deliver(WindowEvent event) {
  std::shared_ptr<WindowEventHandler> handler;
  {
    std::lock_guard lock(state_mutex_);
    handler = handler_;
  }
  // The handler runs unlocked on its own copy of the pointer; prevent_close is read only after it
  // returns.
  if (handler) (*handler)(event);
  if (event.kind == WindowEventKind::close_requested && !event.prevent_close) {
    {
      std::lock_guard lock(state_mutex_);
      // A window already gone, e.g. closed by an earlier request, yields no second close log and
      // no destroyed event.
      if (windows_.erase(event.label) == 0) return;
      visible_cache_.erase(event.label);
      operations_.push_back(event.label + " closed");
    }
    // destroyed follows as a later task.
    deliver_later({WindowEvent{event.label, WindowEventKind::destroyed}});
  }
}

// Drivers.

std::optional<HeadlessWindowState> HeadlessShell::window(std::string_view label) const {
  std::lock_guard lock(state_mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> HeadlessShell::operations() const {
  std::lock_guard lock(state_mutex_);
  return operations_;
}

std::vector<EmittedEvent> HeadlessShell::events() const {
  std::lock_guard lock(state_mutex_);
  return events_;
}

std::size_t HeadlessShell::primary_release_requests() const {
  std::lock_guard lock(state_mutex_);
  return primary_releases_;
}

void HeadlessShell::set_primary_release_probe(std::function<void()> probe) {
  std::lock_guard lock(state_mutex_);
  primary_release_probe_ =
      probe ? std::make_shared<std::function<void()>>(std::move(probe)) : nullptr;
}

void HeadlessShell::clear_logs() {
  std::lock_guard lock(state_mutex_);
  operations_.clear();
  events_.clear();
  primary_releases_ = 0;
}

void HeadlessShell::set_monitors(std::optional<MonitorInfo> current,
                                 std::optional<MonitorInfo> primary) {
  std::lock_guard lock(state_mutex_);
  current_monitor_ = current;
  primary_monitor_ = primary;
}

void HeadlessShell::refuse_emits(std::optional<std::string> reason) {
  std::lock_guard lock(state_mutex_);
  emit_refusal_ = std::move(reason);
}

void HeadlessShell::add_window(HeadlessWindowSpec spec) {
  std::lock_guard lock(state_mutex_);
  HeadlessWindowState state;
  state.label = spec.label;
  state.visible = spec.visible;
  state.size = spec.size;
  visible_cache_.insert_or_assign(spec.label, spec.visible);
  // An existing label gets a fresh state, so its focus, position and flags reset.
  windows_.insert_or_assign(std::move(spec.label), std::move(state));
}

void HeadlessShell::remove_window(std::string_view label) {
  {
    std::lock_guard lock(state_mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    windows_.erase(it);
    // add_window, deliver and this method keep visible_cache_ holding exactly the table's labels,
    // so this find lands on an entry.
    visible_cache_.erase(visible_cache_.find(label));
  }
  // No close_requested is delivered; destroyed follows as a later task.
  deliver_later({WindowEvent{std::string(label), WindowEventKind::destroyed}});
}

void HeadlessShell::user_window_event(std::string_view label, WindowEventKind kind) {
  post([this, name = std::string(label), kind] {
    std::vector<WindowEvent> caused;
    {
      std::lock_guard lock(state_mutex_);
      const auto it = windows_.find(name);
      if (it == windows_.end()) return;
      // focus_locked may take focus from other windows and adds nothing when the window already
      // has focus.
      if (kind == WindowEventKind::focus_gained) {
        caused = focus_locked(name);
      } else if (kind == WindowEventKind::focus_lost) {
        // focus_lost is delivered only for a window that had focus.
        if (it->second.focused) {
          it->second.focused = false;
          caused.push_back(WindowEvent{name, kind});
        }
      } else {
        // Other kinds pass as they are; a close_requested then closes the window in deliver unless
        // the handler prevents it.
        caused.push_back(WindowEvent{name, kind});
      }
    }
    // Delivered within this task rather than as later tasks, after the lock is released; a close
    // still posts destroyed separately.
    for (auto& event : caused) deliver(std::move(event));
  });
}

}  // namespace quivra_desktop_lib::shell::headless
