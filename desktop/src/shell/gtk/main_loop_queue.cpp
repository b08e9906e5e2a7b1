#include "shell/gtk/main_loop_queue.hpp"

#include <glib.h>

#include <vector>

#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::shell::gtk {

struct MainLoopQueue::Timer {
  MainLoopQueue* queue;
  GSource* source;
  std::function<void()> task;
};

namespace {

void run_guarded(std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // A failing task must not end the loop.
  }
}

}  // namespace

MainLoopQueue::~MainLoopQueue() {
  close();
}

void MainLoopQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (closed_ || idle_source_ != 0) return;
  idle_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::dispatch, this, nullptr);
}

int MainLoopQueue::dispatch(void* self) {
  auto* queue = static_cast<MainLoopQueue*>(self);
  // Only what was queued before this dispatch runs now, so a task that posts again lets the loop
  // serve its events in between.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex_);
    batch.swap(queue->tasks_);
    queue->idle_source_ = 0;
  }
  while (!batch.empty()) {
    {
      std::lock_guard lock(queue->mutex_);
      if (queue->closed_) {
        // Keep the rest for destruction on this thread.
        for (auto& task : batch) queue->tasks_.push_back(std::move(task));
        return G_SOURCE_REMOVE;
      }
    }
    auto task = std::move(batch.front());
    batch.pop_front();
    run_guarded(task);
  }
  // Page calls take replies holding the user's text through WebKit on this stack.
  support::wipe_stack_below();
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::post_after(std::chrono::nanoseconds delay, std::function<void()> task) {
  const auto ms =
      std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
  std::lock_guard lock(mutex_);
  if (closed_) {
    tasks_.push_back(std::move(task));  // kept unrun, like any task after close
    return;
  }
  auto* timer =
      new Timer{this, g_timeout_source_new(static_cast<guint>(ms.count())), std::move(task)};
  g_source_set_callback(timer->source, &MainLoopQueue::fire, timer, &MainLoopQueue::drop_timer);
  timers_.insert(timer->source);
  g_source_attach(timer->source, g_main_context_default());
}

int MainLoopQueue::fire(void* data) {
  auto* timer = static_cast<Timer*>(data);
  {
    std::lock_guard lock(timer->queue->mutex_);
    if (timer->queue->closed_) return G_SOURCE_REMOVE;
    timer->queue->timers_.erase(timer->source);
  }
  run_guarded(timer->task);
  return G_SOURCE_REMOVE;
}

void MainLoopQueue::drop_timer(void* data) {
  auto* timer = static_cast<Timer*>(data);
  g_source_unref(timer->source);
  delete timer;
}

void MainLoopQueue::close() {
  std::vector<GSource*> timers;
  {
    std::lock_guard lock(mutex_);
    if (closed_ && timers_.empty() && idle_source_ == 0) return;
    closed_ = true;
    timers.assign(timers_.begin(), timers_.end());
    timers_.clear();
    if (idle_source_ != 0) {
      g_source_remove(idle_source_);
      idle_source_ = 0;
    }
  }
  // Destroying a source releases its callback data (drop_timer) once no dispatch holds it.
  for (GSource* source : timers) g_source_destroy(source);
}

}  // namespace quivra_desktop_lib::shell::gtk
