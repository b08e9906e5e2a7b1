#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

typedef struct _GSource GSource;

namespace quivra_desktop_lib::shell::gtk {

// Work for the GLib main loop of the thread that created the queue, in posting order. Tasks run
// from the loop, never inside `post` (also when posted from the loop itself). After `close`, tasks
// and timers are kept unrun until the queue is destroyed, which must happen on the loop's thread,
// so that objects they hold are released there.
class MainLoopQueue {
 public:
  MainLoopQueue() = default;
  ~MainLoopQueue();
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;

  // Any thread.
  void post(std::function<void()> task);
  // Any thread; the delay is rounded up to whole milliseconds.
  void post_after(std::chrono::nanoseconds delay, std::function<void()> task);
  // Loop thread: no further task or timer runs.
  void close();

 private:
  struct Timer;
  static int dispatch(void* self);
  static int fire(void* timer);
  static void drop_timer(void* timer);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  unsigned int idle_source_ = 0;
  std::set<GSource*> timers_;
  bool closed_ = false;
};

}  // namespace quivra_desktop_lib::shell::gtk
