#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>

#include "environment.hpp"
#include "loopback_ports.hpp"
#include "platform/desktop_platform.hpp"
#include "quivra_core/clock.hpp"
#include "shell/window_shell.hpp"

namespace quivra_desktop_lib {

class WeakAppHandle;

// The application handle: everything the desktop code reaches the outside world through. Copies
// are cheap (one shared pointer) and all copies see the same context; a copy may be used from any
// thread. Built once at start (tests build their own with simulated backends).
class AppHandle {
 public:
  AppHandle(std::shared_ptr<shell::WindowShell> shell,
            std::shared_ptr<platform::DesktopPlatform> platform,
            std::shared_ptr<const quivra_core::Clock> clock, Environment environment);

  [[nodiscard]] shell::WindowShell& shell() const noexcept { return *context_->shell; }
  [[nodiscard]] const std::shared_ptr<shell::WindowShell>& shell_ptr() const noexcept {
    return context_->shell;
  }
  [[nodiscard]] platform::DesktopPlatform& platform() const noexcept { return *context_->platform; }
  // Monotonic and wall time; nothing in the library reads the system clock directly.
  [[nodiscard]] const quivra_core::Clock& clock() const noexcept { return *context_->clock; }
  [[nodiscard]] const std::shared_ptr<const quivra_core::Clock>& clock_ptr() const noexcept {
    return context_->clock;
  }
  // The environment as read at start.
  [[nodiscard]] const Environment& environment() const noexcept { return context_->environment; }
  [[nodiscard]] const LoopbackPorts& loopback_ports() const noexcept {
    return context_->environment.loopback_ports;
  }

  // Registers `state` as the shared object of type T. Returns false (and keeps the first) when one
  // is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> state) const {
    std::lock_guard lock(context_->states_mutex);
    return context_->states.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }
  // The shared object of type T; null when none is registered.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    std::lock_guard lock(context_->states_mutex);
    const auto it = context_->states.find(std::type_index(typeid(T)));
    if (it == context_->states.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The alert generation: raised by every alert and every hide of the alert overlay; a pending
  // auto-hide acts only while it still holds its alert's value. Starts at 0.
  [[nodiscard]] std::atomic<std::uint64_t>& alert_generation() const noexcept {
    return *context_->alert_generation;
  }
  [[nodiscard]] const std::shared_ptr<std::atomic<std::uint64_t>>& alert_generation_ptr()
      const noexcept {
    return context_->alert_generation;
  }

 private:
  friend class WeakAppHandle;
  struct Context;
  explicit AppHandle(std::shared_ptr<Context> context) : context_(std::move(context)) {}

  struct Context {
    std::shared_ptr<shell::WindowShell> shell;
    std::shared_ptr<platform::DesktopPlatform> platform;
    std::shared_ptr<const quivra_core::Clock> clock;
    Environment environment;
    std::shared_ptr<std::atomic<std::uint64_t>> alert_generation;
    std::mutex states_mutex;
    std::map<std::type_index, std::shared_ptr<void>> states;
  };

  std::shared_ptr<Context> context_;
};

// A handle that does not keep the application alive, for callbacks the application's own parts
// store (a shell holding a handler that holds the shell would never be released).
class WeakAppHandle {
 public:
  WeakAppHandle() = default;
  explicit WeakAppHandle(const AppHandle& app) : context_(app.context_) {}

  // The application while it still exists; none afterwards.
  [[nodiscard]] std::optional<AppHandle> lock() const {
    auto context = context_.lock();
    if (!context) return std::nullopt;
    return AppHandle(std::move(context));
  }

 private:
  std::weak_ptr<AppHandle::Context> context_;
};

}  // namespace quivra_desktop_lib
