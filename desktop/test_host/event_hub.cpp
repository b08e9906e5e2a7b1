/*
 * Implements the hub's queues. publish copies each message into every registered subscriber's
 * deque under the hub mutex and wakes the waiters. Each subscription then drains its own deque in
 * next.
 */
#include "test_host/event_hub.hpp"

#include <algorithm>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::test_host {

std::shared_ptr<EventHub> EventHub::create() {
  // The constructor is private, so make_shared cannot call it.
  return std::shared_ptr<EventHub>(new EventHub());
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  // The subscription holds the hub, so the hub outlives it and the destructor can always lock the
  // mutex.
  auto subscription = std::make_shared<Subscription>(shared_from_this());
  std::lock_guard lock(mutex_);
  subscribers_.push_back(subscription.get());
  return subscription;
}

void EventHub::publish(const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    for (Subscription* subscriber : subscribers_) subscriber->queue_.push_back(message);
  }
  // Notified after the lock is released, so woken subscribers do not block on it at once.
  arrived_.notify_all();
}

void EventHub::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

EventHub::Subscription::~Subscription() {
  std::lock_guard lock(hub_->mutex_);
  // Unregistering under the lock means publish never writes into a destroyed subscription.
  hub_->subscribers_.remove(this);
  // Events can carry previews of the user's text.
  for (std::string& message : queue_) quivra_core::zeroize_string(message);
}

EventHub::Next EventHub::Subscription::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(hub_->mutex_);
  hub_->arrived_.wait_for(lock, wait, [&] { return !queue_.empty() || hub_->closed_; });
  if (!queue_.empty()) {
    Next next{.kind = Next::Kind::message, .message = std::move(queue_.front())};
    queue_.pop_front();
    return next;
  }
  // Queued messages are handed out before closed is reported, so nothing published before close is
  // lost.
  return {.kind = hub_->closed_ ? Next::Kind::closed : Next::Kind::idle, .message = {}};
}

}  // namespace quivra_desktop_lib::test_host
