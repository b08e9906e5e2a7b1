/*
 * Tests loading, saving and sanitising OverlayNotificationConfig. Each fixture test gets a
 * temporary HOME, so the config path is HOME/.quivra/overlay_notifications.json. Loading takes the
 * whole config from the file only when the file is a regular file no larger than
 * kOverlayConfigFileCap, is valid UTF-8, and holds exactly the five known fields with the right
 * types, either as an object or as a five-value array. Anything else gives the full defaults, and
 * loading never writes the file. Saving writes pretty JSON through a temporary file with private
 * modes, creates missing parent directories, and leaves a symlink in place unfollowed.
 */
#include "toast/overlay_config.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::toast {
namespace {

namespace fs = std::filesystem;
using quivra_desktop_lib::testing::TempDir;

// A complete object that differs from the defaults in every field, so a mistaken fallback to the
// defaults cannot pass for a correct load.
constexpr std::string_view kValid =
    R"({"enabled":false,"durationMs":5000,"position":"top_left","style":"big_banner","deliveryMode":"both"})";

// Field order in the braces matches the key order of kValid: enabled, durationMs, position, style,
// deliveryMode.
OverlayNotificationConfig valid_config() {
  return {false, 5000, "top_left", "big_banner", "both"};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat rather than stat, so a symlink reports its own mode instead of its target's.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class OverlayConfigFileTest : public ::testing::Test {
 protected:
  TempDir home_;
  Environment env_ = Environment::with({{"HOME", home_.path().string()}});
  fs::path file_ = home_.path() / ".quivra" / "overlay_notifications.json";
};

TEST_F(OverlayConfigFileTest, FileContentsDecideTheLoadedSettings) {
  const OverlayNotificationConfig defaults;
  // kValid padded with spaces to exactly the cap. Trailing white space is allowed, so this is
  // still valid, and one more byte pushes it over the cap.
  const std::string padded_to_cap =
      std::string(kValid) + std::string(kOverlayConfigFileCap - kValid.size(), ' ');
  struct Row {
    std::string name;
    std::string contents;
    OverlayNotificationConfig expected;
  };
  // Outcomes: values of the right type but out of range are sanitised (200 ms becomes 1000,
  // unknown texts become defaults). A missing, mistyped, null or repeated known key, a fractional
  // or negative duration, one written with a decimal point, or one above 4294967295 gives the full
  // defaults, not a per-field fallback. Unknown keys are skipped even when repeated.
  const std::vector<Row> rows = {
      {"complete record", std::string(kValid), valid_config()},
      {"out-of-range values sanitised",
       R"({"enabled":true,"durationMs":200,"position":"middle","style":"Lightbox","deliveryMode":"x"})",
       {true, 1000, "center", "lightbox", "native_always"}},
      {"largest duration clamped",
       R"({"enabled":true,"durationMs":4294967295,"position":"center","style":"lightbox","deliveryMode":"both"})",
       {true, 15000, "center", "lightbox", "both"}},
      {"missing enabled",
       R"({"durationMs":5000,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"missing durationMs",
       R"({"enabled":false,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"missing position",
       R"({"enabled":false,"durationMs":5000,"style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"missing style",
       R"({"enabled":false,"durationMs":5000,"position":"top_left","deliveryMode":"both"})",
       defaults},
      {"missing deliveryMode",
       R"({"enabled":false,"durationMs":5000,"position":"top_left","style":"big_banner"})",
       defaults},
      {"fractional duration",
       R"({"enabled":false,"durationMs":2500.5,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"negative duration",
       R"({"enabled":false,"durationMs":-1,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"duration written as a float",
       R"({"enabled":false,"durationMs":3000.0,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"duration beyond 32 bits",
       R"({"enabled":false,"durationMs":4294967296,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"enabled as text",
       R"({"enabled":"false","durationMs":5000,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"null style",
       R"({"enabled":false,"durationMs":5000,"position":"top_left","style":null,"deliveryMode":"both"})",
       defaults},
      {"repeated known key",
       R"({"enabled":false,"durationMs":5000,"position":"top_left","style":"big_banner","deliveryMode":"both","enabled":false})",
       defaults},
      {"unknown keys skipped, even repeated",
       R"({"x":1,"enabled":false,"durationMs":5000,"x":[{}],"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       valid_config()},
      {"trailing text", std::string(kValid) + " x", defaults},
      {"trailing white space", std::string(kValid) + " \n\t\r\n", valid_config()},
      {"invalid UTF-8 anywhere",
       R"({"note":")" + std::string("\xFF") +
           R"(","enabled":false,"durationMs":5000,"position":"top_left","style":"big_banner","deliveryMode":"both"})",
       defaults},
      {"five-value array", R"([false,5000,"top_left","big_banner","both"])", valid_config()},
      {"four-value array", R"([false,5000,"top_left","big_banner"])", defaults},
      {"six-value array", R"([false,5000,"top_left","big_banner","both",1])", defaults},
      {"a bare string", R"("enabled")", defaults},
      {"empty file", "", defaults},
      {"file of exactly the cap", padded_to_cap, valid_config()},
      {"file one byte over the cap", padded_to_cap + " ", defaults},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(file_, row.contents);
    EXPECT_EQ(load_overlay_config(env_), row.expected);
    // The file must read back byte for byte what was written, whatever the load did.
    EXPECT_EQ(read_file(file_), row.contents);  // loading never rewrites the file
  }
}

// A symlink to a valid file, a directory and a missing file all give the defaults. Only a regular
// file at the path is read.
TEST_F(OverlayConfigFileTest, WhatIsNotARegularFileGivesTheDefaults) {
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "real.json";
  write_file(target, kValid);
  fs::create_directories(file_.parent_path());
  fs::create_symlink(target, file_);
  EXPECT_EQ(load_overlay_config(env_), OverlayNotificationConfig{});

  fs::remove(file_);
  fs::create_directory(file_);
  EXPECT_EQ(load_overlay_config(env_), OverlayNotificationConfig{});

  fs::remove(file_);
  EXPECT_EQ(load_overlay_config(env_), OverlayNotificationConfig{});
}

// HOME wins whenever it is set, even when empty, which leaves a relative path. USERPROFILE is used
// only without HOME. With neither, there is no path: save does nothing and load returns the
// defaults.
TEST(OverlayConfigPathTest, HomeThenUserProfile) {
  struct Row {
    std::string name;
    Environment env;
    std::optional<fs::path> path;
  };
  const std::vector<Row> rows = {
      {"home", Environment::with({{"HOME", "/h"}, {"USERPROFILE", "/p"}}),
       fs::path("/h/.quivra/overlay_notifications.json")},
      {"empty home is relative", Environment::with({{"HOME", ""}, {"USERPROFILE", "/p"}}),
       fs::path(".quivra/overlay_notifications.json")},
      {"user profile without home", Environment::with({{"USERPROFILE", "/p"}}),
       fs::path("/p/.quivra/overlay_notifications.json")},
      {"neither", Environment::with({}), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(config_file_path(row.env), row.path);
  }
  const Environment none = Environment::with({});
  save_overlay_config(none, OverlayNotificationConfig{});  // nothing to write to; no effect
  EXPECT_EQ(load_overlay_config(none), OverlayNotificationConfig{});
}

TEST_F(OverlayConfigFileTest, SaveWritesPrettyJsonPrivately) {
  save_overlay_config(env_, valid_config());
  // Two-space indentation in field order with no trailing newline. The file is mode 0600 and its
  // directory 0700.
  EXPECT_EQ(read_file(file_),
            "{\n  \"enabled\": false,\n  \"durationMs\": 5000,\n  \"position\": \"top_left\",\n"
            "  \"style\": \"big_banner\",\n  \"deliveryMode\": \"both\"\n}");
  EXPECT_EQ(mode_of(file_), 0600u);
  EXPECT_EQ(mode_of(file_.parent_path()), 0700u);
  EXPECT_EQ(load_overlay_config(env_), valid_config());
  // The temporary it was written through is gone.
  const std::vector<fs::path> entries(fs::directory_iterator(file_.parent_path()), {});
  EXPECT_EQ(entries, std::vector<fs::path>{file_});
}

// An existing 0644 file of 200 bytes ends up 0600 and exactly as long as the new JSON, so nothing
// of the old content survives. Every directory the save creates under the temporary home gets
// 0700.
TEST_F(OverlayConfigFileTest, SaveNarrowsAnExistingFileAndCreatesMissingAncestors) {
  write_file(file_, std::string(200, 'x'));
  ::chmod(file_.c_str(), 0644);
  save_overlay_config(env_, OverlayNotificationConfig{});
  EXPECT_EQ(mode_of(file_), 0600u);
  EXPECT_EQ(load_overlay_config(env_), OverlayNotificationConfig{});
  EXPECT_EQ(read_file(file_).size(), to_json(OverlayNotificationConfig{}).dump(2).size());

  const fs::path deep_home = home_.path() / "a" / "b";
  save_overlay_config(Environment::with({{"HOME", deep_home.string()}}), valid_config());
  EXPECT_EQ(mode_of(home_.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(deep_home / ".quivra"), 0700u);
  EXPECT_EQ(load_overlay_config(Environment::with({{"HOME", deep_home.string()}})), valid_config());
}

// The child is killed partway through its write. The old file still reads the same afterwards,
// which shows that the new content goes to a separate file and only replaces the old one once it
// is complete.
TEST_F(OverlayConfigFileTest, AWriteKilledHalfwayLeavesTheOldFileWhole) {
  save_overlay_config(env_, valid_config());
  const std::string before = read_file(file_);
  const pid_t child = ::fork();
  if (child == 0) {
    // The file-size limit kills the writer with SIGXFSZ after a few bytes.
    const rlimit tiny{8, 8};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    save_overlay_config(env_, OverlayNotificationConfig{});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(read_file(file_), before);
  EXPECT_EQ(load_overlay_config(env_), valid_config());
}

// Saving over a symlink leaves both the link and its target unchanged.
TEST_F(OverlayConfigFileTest, SaveDoesNotFollowASymlink) {
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "victim";
  write_file(target, "untouched");
  fs::create_directories(file_.parent_path());
  fs::create_symlink(target, file_);
  save_overlay_config(env_, valid_config());
  EXPECT_EQ(read_file(target), "untouched");
  EXPECT_TRUE(fs::is_symlink(file_));
}

// sanitize_in_place clamps durationMs to 1000..15000 inclusive and replaces any position, style or
// delivery mode that does not match exactly with "center", "lightbox" or "native_always". Matching
// neither trims nor folds case, so "LIGHTBOX" only turns into "lightbox" through that fallback.
TEST(OverlayConfigTest, SanitizeIsExact) {
  struct Row {
    std::string name;
    OverlayNotificationConfig input;
    OverlayNotificationConfig expected;
  };
  const std::vector<Row> rows = {
      {"defaults stay", {}, {}},
      {"bounds kept",
       {true, 15000, "bottom_center", "small_banner", "apple_notification"},
       {true, 15000, "bottom_center", "small_banner", "apple_notification"}},
      {"low duration",
       {true, 999, "center", "lightbox", "both"},
       {true, 1000, "center", "lightbox", "both"}},
      {"high duration",
       {true, 15001, "center", "lightbox", "both"},
       {true, 15000, "center", "lightbox", "both"}},
      {"no trimming or case folding",
       {false, 3000, " center", "LIGHTBOX", "Both"},
       {false, 3000, "center", "lightbox", "native_always"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OverlayNotificationConfig config = row.input;
    config.sanitize_in_place();
    EXPECT_EQ(config, row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::toast
