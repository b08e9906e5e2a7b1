/*
 * Tests PoisonMutex. A guard whose section is left by an exception marks the mutex as poisoned,
 * and no other kind of release does. The mark stays until clear_poison, the lock excludes other
 * threads, and try_lock gives no guard while another thread holds the lock. Every case checks the
 * mark both on the mutex and on a freshly taken guard.
 */
#include "support/poison_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quivra_desktop_lib::support {
namespace {

using Mutex = PoisonMutex<std::vector<int>>;

// Takes and releases the lock from a destructor, which runs while an exception unwinds.
struct LocksWhileUnwinding {
  Mutex& mutex;
  // The guard is both taken and released during unwinding. The row that uses this expects no mark,
  // so only a section that was entered before the throw counts.
  ~LocksWhileUnwinding() {
    auto guard = mutex.lock();
    guard->push_back(2);
  }
};

TEST(PoisonMutexTest, MarksOnlySectionsLeftByAnException) {
  struct Row {
    std::string name;
    std::function<void(Mutex&)> act;
    bool poisoned;
  };
  // Each row runs on a fresh mutex, so no row inherits a mark from another.
  const std::vector<Row> rows = {
      {"normal release", [](Mutex& m) { m.lock()->push_back(1); }, false},
      {"throw out of the section",
       [](Mutex& m) {
         try {
           auto guard = m.lock();
           guard->push_back(1);
           throw std::runtime_error("fault");
         } catch (const std::runtime_error&) {
         }
       },
       true},
      {"lock inside a destructor during unwinding",
       [](Mutex& m) {
         try {
           LocksWhileUnwinding locker{m};
           throw std::runtime_error("fault");
         } catch (const std::runtime_error&) {
         }
       },
       false},
      {"exception caught inside the section",
       [](Mutex& m) {
         // The exception never leaves the section. The guard is released in the ordinary way at
         // the lambda's end.
         auto guard = m.lock();
         try {
           throw std::runtime_error("fault");
         } catch (const std::runtime_error&) {
         }
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Mutex mutex;
    row.act(mutex);
    EXPECT_EQ(mutex.is_poisoned(), row.poisoned);
    // Even a poisoned mutex still hands out its lock; the guard only reports the mark.
    EXPECT_EQ(mutex.lock().poisoned(), row.poisoned);
  }
}

TEST(PoisonMutexTest, MarkStaysUntilCleared) {
  Mutex mutex;
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  { auto guard = mutex.lock(); }  // a normal release keeps the mark
  {
    auto guard = mutex.lock();
    EXPECT_TRUE(guard.poisoned());
    guard->clear();
    // The data is reset first and the mark cleared second, while the guard is still held.
    mutex.clear_poison();
  }
  EXPECT_FALSE(mutex.lock().poisoned());
}

TEST(PoisonMutexTest, ExcludesOtherThreads) {
  PoisonMutex<int> counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The total reaches 4 × 1000 = 4000 only if no two increments overlap.
      for (int i = 0; i < 1000; ++i) ++*counter.lock();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock(), 4000);
}

TEST(PoisonMutexTest, TryLockNeverWaitsAndReportsTheMark) {
  Mutex mutex;
  {
    auto held = mutex.lock();
    // Asked from another thread: the holder here would make a same-thread try meaningless.
    std::thread([&] { EXPECT_FALSE(mutex.try_lock().has_value()); }).join();
  }
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  {
    auto taken = mutex.try_lock();
    // Nobody holds the lock here, so the try succeeds and its guard carries the earlier mark.
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->poisoned());
    (*taken)->push_back(3);
  }
  // The guard from a try releases like any other.
  EXPECT_EQ(mutex.lock()->size(), 1u);
}

}  // namespace
}  // namespace quivra_desktop_lib::support
