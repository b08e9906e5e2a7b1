/*
 * Tests the engine layout helpers. They cover the directory for each engine id under a root, the
 * interpreter path inside a virtual environment, the PATH built for engine processes, the install
 * check, and creation of the private engines root under HOME. Each case builds its
 * EngineEnvironment by hand or inside a temporary directory, so nothing reads the real home or
 * process environment.
 */
#include "engines/engine_layout.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/engine_fakes.hpp"
#include "support/temp_dir.hpp"

namespace quivra_desktop_lib::engines {
namespace {

namespace fs = std::filesystem;
using quivra_test::EngineFakes;

// The id-to-directory map is not the identity: an underscore in an id becomes a hyphen, and the
// Ollama id shares the "misc" directory.
TEST(EngineLayout, DirectoriesByEngineId) {
  const fs::path root = "/r";
  EXPECT_EQ(engine_dir(root, "gliner2"), "/r/gliner2");
  EXPECT_EQ(engine_dir(root, "lfm3_mlx"), "/r/lfm3-mlx");
  EXPECT_EQ(engine_dir(root, "ollama_lfm3"), "/r/misc");
  EXPECT_EQ(venv_python("/r/gliner2"), "/r/gliner2/.venv/bin/python");
}

TEST(EngineLayout, EnrichedPathPutsPrivateToolsFirstAndKeepsAValidProcessPath) {
  EngineEnvironment environment;
  environment.home = "/home/u";
  // The process PATH is appended after the fixed private and system entries without removing
  // duplicates, so /usr/bin appears twice in the expected result.
  environment.process_path = "/usr/bin:/custom";
  EXPECT_EQ(enriched_path(environment),
            "/home/u/.quivra/engines/bin:/home/u/.local/bin:/home/u/.cargo/bin:"
            "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/bin:/custom");
  // A process PATH holding a byte that is not valid UTF-8 is dropped as a whole, leaving only the
  // fixed entries.
  environment.process_path = "/bad\xFF";
  EXPECT_EQ(enriched_path(environment),
            "/home/u/.quivra/engines/bin:/home/u/.local/bin:/home/u/.cargo/bin:"
            "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
}

TEST(EngineLayout, InstalledNeedsMarkerAndInterpreterAsFiles) {
  struct Row {
    const char* name;
    bool marker;
    // How the interpreter path is made in a row: absent, a regular file, a symlink to a regular
    // file, or a directory.
    enum { kNone, kFile, kLink, kDirectory } python;
    bool installed;
  };
  const Row rows[] = {
      {"both files", true, Row::kFile, true},
      {"interpreter is a link to a file", true, Row::kLink, true},
      {"no marker", false, Row::kFile, false},
      {"no interpreter", true, Row::kNone, false},
      {"interpreter is a directory", true, Row::kDirectory, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh temporary directory, so files from one row never leak into the next.
    const testing::TempDir dir;
    const auto python = venv_python(dir.path());
    if (row.marker) EngineFakes::write_file(ready_marker(dir.path()), kReadyMarkerContent);
    if (row.python == Row::kFile) EngineFakes::write_file(python, "");
    if (row.python == Row::kDirectory) fs::create_directories(python);
    // The link target sits outside .venv/bin, so the interpreter's parent directories must exist
    // before the symlink can be created there.
    if (row.python == Row::kLink) {
      EngineFakes::write_file(dir.path() / "python3.12", "");
      fs::create_directories(python.parent_path());
      fs::create_symlink(dir.path() / "python3.12", python);
    }
    // A symlink to a file counts as installed, so the check follows links, but a directory at the
    // interpreter path does not count.
    EXPECT_EQ(is_engine_installed(dir.path()), row.installed);
  }
}

// Returns only the permission bits, including setuid, setgid and sticky. lstat does not follow
// links, and if it fails the zeroed struct yields 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(EnginesRoot, CreatedPrivateWhenMissing) {
  const testing::TempDir dir;
  EngineEnvironment environment;
  environment.home = dir.path();
  // The umask is cleared around the call so the 0700 modes checked below come from the code under
  // test, not from masking a wider mode. The old mask is restored right after.
  const mode_t old_mask = ::umask(0);
  const auto root = prepare_engines_root(environment);
  ::umask(old_mask);
  ASSERT_TRUE(root.has_value()) << root.error();
  EXPECT_EQ(*root, dir.path() / ".quivra" / "engines");
  EXPECT_EQ(mode_of(dir.path() / ".quivra"), 0700u);
  EXPECT_EQ(mode_of(*root), 0700u);
  // A second call on the now existing private root still succeeds, so preparation can be repeated.
  EXPECT_TRUE(prepare_engines_root(environment).has_value());
}

TEST(EnginesRoot, RefusesWhatIsNotThisUsersPrivateDirectory) {
  struct Row {
    const char* name;
    // Builds the unwanted thing at the engines root path before preparation runs.
    void (*make)(const fs::path& root);
    std::string_view reason_end;
  };
  const Row rows[] = {
      {"open to others",
       [](const fs::path& root) {
         fs::create_directories(root);
         fs::permissions(root, fs::perms(0755));
       },
       "is open to group or others (mode 0755)"},
      {"a file", [](const fs::path& root) { EngineFakes::write_file(root, ""); },
       "is not a directory"},
      {"a link to a private directory",
       [](const fs::path& root) {
         fs::create_directories(root.parent_path() / "elsewhere");
         fs::permissions(root.parent_path() / "elsewhere", fs::perms(0700));
         // A symlink to a 0700 directory is still refused as "not a directory", so the root check
         // does not follow links.
         fs::create_directory_symlink(root.parent_path() / "elsewhere", root);
       },
       "is not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const testing::TempDir dir;
    EngineEnvironment environment;
    environment.home = dir.path();
    row.make(*environment.engines_root());
    const auto root = prepare_engines_root(environment);
    ASSERT_FALSE(root.has_value());
    // Every refusal starts with one prefix that names the root path, then a space, then the reason
    // specific to the row.
    EXPECT_TRUE(root.error().starts_with(
        "Cannot use the local engines directory: " + environment.engines_root()->string() + " "))
        << root.error();
    EXPECT_TRUE(root.error().ends_with(row.reason_end)) << root.error();
  }
}

TEST(EnginesRoot, NoHomeMeansNoRootAndNoFallback) {
  // With only PATH in the environment there is no HOME, so no root can be derived.
  const auto environment = EngineEnvironment::from_environment(Environment::with({{"PATH", "/x"}}));
  EXPECT_EQ(environment.engines_root(), std::nullopt);
  EXPECT_EQ(prepare_engines_root(environment).error(),
            "Cannot use the local engines directory: HOME is not set to an absolute path");
  // A relative HOME is treated like a missing one.
  const auto relative = EngineEnvironment::from_environment(Environment::with({{"HOME", "rel"}}));
  EXPECT_EQ(relative.engines_root(), std::nullopt);
}

}  // namespace
}  // namespace quivra_desktop_lib::engines
