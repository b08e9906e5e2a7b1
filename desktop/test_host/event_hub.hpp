#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quivra_desktop_lib::test_host {

// Fans events out to every open event stream. Every subscriber receives every message published
// after it subscribed, in publish order (one lock orders them all). Thread-safe.
class EventHub : public std::enable_shared_from_this<EventHub> {
 public:
  class Subscription;

  // What a subscriber's wait gave.
  struct Next {
    enum class Kind { message, idle, closed };
    Kind kind = Kind::idle;
    std::string message;
  };

  [[nodiscard]] static std::shared_ptr<EventHub> create();

  // A new subscriber; it stops receiving when the returned object is destroyed.
  [[nodiscard]] std::shared_ptr<Subscription> subscribe();
  // Queues `message` for every current subscriber. Ignored after close().
  void publish(const std::string& message);
  // Wakes every subscriber for good; their waits answer `closed` once their queues are empty.
  void close();

  class Subscription {
   public:
    explicit Subscription(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // The next message, waiting at most `wait`; `idle` when none came in time.
    [[nodiscard]] Next next(std::chrono::milliseconds wait);

   private:
    friend class EventHub;
    std::shared_ptr<EventHub> hub_;
    std::deque<std::string> queue_;  // guarded by the hub's mutex
  };

 private:
  EventHub() = default;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::list<Subscription*> subscribers_;
  bool closed_ = false;
};

}  // namespace quivra_desktop_lib::test_host
