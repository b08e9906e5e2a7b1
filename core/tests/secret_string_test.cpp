/*
 * Tests the wiping helpers: zeroize_string must clear a std::string's whole buffer, stale bytes
 * past the length included, without freeing or moving it, and SecretString must wipe a moved-from
 * short value and keep content through growth, cloning, extend and truncate.
 */
#include "quivra_core/secret_string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quivra_core {
namespace {

bool all_zero(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(ZeroizeString, WipesWholeCapacityAndKeepsTheBuffer) {
  std::string s;
  // Reserving more than the content leaves spare capacity whose bytes the check also covers.
  s.reserve(32);
  s = "hello";
  const std::size_t capacity = s.capacity();
  const char* buffer = s.data();
  zeroize_string(s);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(s.data(), buffer);
  EXPECT_TRUE(all_zero(s.data(), capacity));
}

TEST(ZeroizeString, WipesStaleBytesBeyondTheLength) {
  std::string s(40, 'x');
  // Shrinking leaves 37 stale 'x' bytes inside the capacity that zeroize_string must clear.
  s.resize(3);
  zeroize_string(s);
  EXPECT_TRUE(all_zero(s.data(), s.capacity()));
}

TEST(SecretString, MoveWipesTheShortSource) {
  SecretString source("short");
  // The pointer is kept to inspect the source's bytes after the move.
  const char* inline_buffer = source.data();
  SecretString target(std::move(source));
  EXPECT_EQ(target.view(), "short");
  EXPECT_TRUE(all_zero(inline_buffer, 5));
}

TEST(SecretString, GrowingKeepsContentAndCloneIsIndependent) {
  // Starting at capacity 4, the 201 appended bytes force repeated growth.
  SecretString s = SecretString::with_capacity(4);
  for (int i = 0; i < 100; ++i) s.append("ab");
  s.push_back('c');
  EXPECT_EQ(s.size(), 201u);
  SecretString copy = s.clone();
  s.wipe();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(copy.size(), 201u);
  EXPECT_EQ(copy[200], 'c');
}

TEST(SecretString, ExtendAndTruncate) {
  SecretString s("abc");
  char* tail = s.extend(3);
  tail[0] = 'd';
  tail[1] = 'e';
  s.truncate(5);
  EXPECT_EQ(s.view(), "abcde");
}

}  // namespace
}  // namespace quivra_core
