/*
 * Runs a context builder on its own pthread with a fixed large stack and blocks until that thread
 * finishes. The builder pointer and the result slot reach the thread in one Job on the caller's
 * stack, which stays valid because the caller joins before returning. An empty result after the
 * join means the builder threw.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <optional>

namespace quivra_desktop_lib::app {

namespace {

struct Job {
  const ContextBuilder* builder = nullptr;
  std::optional<ApplicationContext> result;
};

void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  (void)pthread_setname_np(pthread_self(), "generate_context");
  try {
    job->result = (*job->builder)();
  } catch (...) {
    // Nothing escapes the thread routine; the empty result tells the caller the builder threw.
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

std::expected<ApplicationContext, std::string> build_context_on_own_thread(
    const ContextBuilder& builder) {
  Job job{.builder = &builder, .result = std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0)
    return std::unexpected(std::string(kContextThreadFailedMessage));
  pthread_t thread{};
  const bool started = pthread_attr_setstacksize(&attr, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attr, &run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return std::unexpected(std::string(kContextThreadFailedMessage));
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected(std::string(kContextPanickedMessage));
  return std::move(*job.result);
}

}  // namespace quivra_desktop_lib::app
