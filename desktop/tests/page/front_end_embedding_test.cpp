/*
 * Tests the tooling that reads a built front-end folder and writes it out as a compressed asset
 * table, and tests the table the program embeds. The fixture folder is read with read_front_end
 * and compared file by file with fixture_front_end, the table generated from it. Copies of it in
 * temporary folders check that the written table depends only on file paths and bytes.
 * Table-driven cases build bad folders or file lists and expect read_front_end, write_asset_table
 * or check_shipped_front_end to fail with a given phrase. The last test checks the embedded front
 * end and skips when it is the placeholder stub.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "page/embedded_front_end.hpp"
#include "page/page_serving.hpp"
#include "tools/embed/asset_table_writer.hpp"
#include "tools/embed/front_end_files.hpp"

namespace quivra_desktop_lib::page {

// Declared in this namespace so the tests can call it; each of its entries must match the fixture
// file with the same index.
EmbeddedFrontEnd fixture_front_end() noexcept;

namespace {

namespace fs = std::filesystem;
using tools::embed::FrontEndFile;

// Taken from the QUIVRA_FRONT_END_FIXTURE macro.
const fs::path kFixture = QUIVRA_FRONT_END_FIXTURE;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "quivra-front-end-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder; if it fails, path_ stays empty.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    // Errors while removing are ignored, so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // Binary mode writes the bytes unchanged; parent folders are created first, as the step above
  // does.
  std::ofstream(path, std::ios::binary) << bytes;
}

// On failure the error becomes a non-fatal test failure and an empty list comes back, so callers
// check the size.
std::vector<FrontEndFile> read_fixture() {
  auto tree = tools::embed::read_front_end(kFixture);
  EXPECT_TRUE(tree.has_value()) << tree.error();
  return tree ? tree->files : std::vector<FrontEndFile>{};
}

// The table must not be the stub, must list its assets sorted by path, and each entry must match
// the fixture file at the same index in path, plain size and decompressed bytes. The last entry is
// index.html because /index.html sorts after the paths under /assets.
TEST(FrontEndEmbeddingTest, GeneratedTableHoldsEveryFixtureFileSortedAndExact) {
  const EmbeddedFrontEnd table = fixture_front_end();
  EXPECT_FALSE(table.stub);
  const std::vector<FrontEndFile> files = read_fixture();
  ASSERT_EQ(table.assets.size(), files.size());
  EXPECT_TRUE(std::ranges::is_sorted(table.assets, {}, &EmbeddedAsset::path));
  for (std::size_t i = 0; i < files.size(); ++i) {
    const EmbeddedAsset& asset = table.assets[i];
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_EQ(asset.path, files[i].path);
    EXPECT_EQ(asset.plain_size, files[i].bytes.size());
    EXPECT_EQ(decompress_asset(asset), files[i].bytes);
  }
  EXPECT_EQ(table.assets.back().mime_type, "text/html; charset=utf-8");
}

// The same files are written in reverse order under another folder and read back. The original
// list, the re-read list and the reversed list must all give identical table text, so the writer
// orders its input itself and writes no folder path.
TEST(FrontEndEmbeddingTest, SameFilesGiveTheSameTableWhateverTheirOrderAndFolder) {
  const std::vector<FrontEndFile> files = read_fixture();
  ASSERT_FALSE(files.empty());
  TemporaryFolder copy;
  // Written in reverse order into a folder at another place.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    // Paths begin with '/', and appending an absolute path with operator/ would replace the whole
    // left side, so substr(1) makes it relative.
    write_file(copy.path() / "dist" / file->path.substr(1), file->bytes);
  }
  auto copied = tools::embed::read_front_end(copy.path() / "dist");
  ASSERT_TRUE(copied.has_value()) << copied.error();
  std::vector<FrontEndFile> reversed(files.rbegin(), files.rend());

  const auto original_table = tools::embed::write_asset_table(files, "table", false);
  ASSERT_TRUE(original_table.has_value()) << original_table.error();
  EXPECT_EQ(tools::embed::write_asset_table(copied->files, "table", false), original_table);
  EXPECT_EQ(tools::embed::write_asset_table(reversed, "table", false), original_table);
  EXPECT_EQ(original_table->find(kFixture.string()), std::string::npos);
  EXPECT_EQ(original_table->find(copy.path().string()), std::string::npos);
}

// Each row builds inside a fresh folder's dist, which does not exist beforehand, so the first row
// leaves it missing altogether.
TEST(FrontEndEmbeddingTest, RefusesFoldersItCannotEmbedFaithfully) {
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> build;
    std::string error;
  };
  const auto with_index = [](const fs::path& root) { write_file(root / "index.html", "<p>x"); };
  const std::vector<Row> rows = {
      {"missing folder", [](const fs::path&) {}, "Front-end folder not found"},
      {"no index page", [](const fs::path& root) { write_file(root / "assets" / "a.js", "x"); },
       "no index.html"},
      {"symbolic link",
       [&](const fs::path& root) {
         with_index(root);
         // The link points outside the folder; reading must refuse it rather than embed the
         // target's bytes.
         fs::create_symlink("/etc/hostname", root / "leak.txt");
       },
       "Not a plain file"},
      {"hidden file",
       [&](const fs::path& root) {
         with_index(root);
         write_file(root / ".DS_Store", "x");
       },
       "Unsupported file name"},
      {"name needing escapes",
       [&](const fs::path& root) {
         with_index(root);
         // A '%' in a file name is refused like other characters outside the allowed set.
         write_file(root / "assets" / "a%2e.js", "x");
       },
       "Unsupported file name"},
      {"space in a folder name",
       [&](const fs::path& root) {
         with_index(root);
         write_file(root / "my assets" / "a.js", "x");
       },
       "Unsupported file name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    const fs::path root = folder.path() / "dist";
    row.build(root);
    const auto tree = tools::embed::read_front_end(root);
    ASSERT_FALSE(tree.has_value());
    // Only a phrase of the error is matched, so the message may also carry the path or other
    // detail.
    EXPECT_NE(tree.error().find(row.error), std::string::npos) << tree.error();
  }
}

// Two entries with the same path are refused. The table name must be a plain identifier: an empty
// name, a leading digit, a hyphen and a namespace qualifier all fail.
TEST(FrontEndEmbeddingTest, TableWriterRefusesDuplicatesAndBadNames) {
  const std::vector<FrontEndFile> duplicate = {{"/index.html", "a"}, {"/index.html", "b"}};
  EXPECT_FALSE(tools::embed::write_asset_table(duplicate, "table", false).has_value());
  const std::vector<FrontEndFile> one = {{"/index.html", "a"}};
  for (const std::string_view name : {"", "1table", "table-x", "ns::table"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_FALSE(tools::embed::write_asset_table(one, name, false).has_value());
  }
}

// The rows show what the check requires of a shipped front end: an index.html with exactly one
// module script and one stylesheet, both referring to listed files, no inline script or style, and
// no other files.
TEST(FrontEndEmbeddingTest, ShippedShapeCheck) {
  const std::string script = R"(<script type="module" crossorigin src="/assets/a.js"></script>)";
  const std::string sheet = R"(<link rel="stylesheet" href="/assets/a.css">)";
  const auto page = [](std::string head) {
    return "<!doctype html><html><head>" + head + "</head><body><div id=\"root\"></div></body>";
  };
  // Files for one script, one sheet and the given index page, already in path order.
  const auto front_end = [](std::string index) {
    return std::vector<FrontEndFile>{
        {"/assets/a.css", "b{}"}, {"/assets/a.js", "x"}, {"/index.html", std::move(index)}};
  };
  struct Row {
    std::string name;
    std::vector<FrontEndFile> files;
    std::string error;  // empty: accepted
  };
  // A <style> inside an HTML comment is not taken for an inline style. The extra-file row has no
  // index.html and still expects "Unexpected file", so that check runs before the index check.
  const std::vector<Row> rows = {
      {"built page", front_end(page(script + sheet)), ""},
      {"relative asset addresses",
       front_end(page(R"(<script type="module" src="./assets/a.js"></script>)"
                      R"(<link rel=stylesheet href=assets/a.css>)")),
       ""},
      {"comment holding a style tag", front_end(page("<!-- <style> -->" + script + sheet)), ""},
      {"inline script", front_end(page(script + sheet + "<script>alert(1)</script>")),
       "inline script"},
      {"script with a source and a body",
       front_end(page(R"(<script src="/assets/a.js">alert(1)</script>)" + sheet)), "inline script"},
      {"inline style element", front_end(page(script + sheet + "<STYLE>b{}</STYLE>")),
       "inline style"},
      {"address of a missing file",
       front_end(page(script + sheet + R"(<link rel="icon" href="/assets/icon.svg">)")),
       "missing file: /assets/icon.svg"},
      {"page cut inside a tag", front_end(page(script + sheet) + "<div class=\"x"), "inside a tag"},
      {"second script",
       {{"/assets/a.css", ""}, {"/assets/a.js", ""}, {"/assets/b.js", ""}, {"/index.html", ""}},
       "exactly one script"},
      {"no stylesheet", {{"/assets/a.js", ""}, {"/index.html", ""}}, "exactly one stylesheet"},
      {"extra file",
       {{"/assets/a.css", ""}, {"/assets/a.js", ""}, {"/favicon.ico", ""}},
       "Unexpected file"},
      {"no index page", {{"/assets/a.css", ""}, {"/assets/a.js", ""}}, "no index.html"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto checked = tools::embed::check_shipped_front_end(row.files);
    // An empty expected error means the files must be accepted.
    if (row.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_NE(checked.error().find(row.error), std::string::npos) << checked.error();
    }
  }
}

// The front end this program embeds: checked fully when it is the real one.
TEST(FrontEndEmbeddingTest, EmbeddedFrontEndHasTheShippedShape) {
  const EmbeddedFrontEnd embedded = embedded_front_end();
  // Without a built front end the program embeds a stub, one page with exactly one newline, and
  // the test is skipped instead of failed.
  if (embedded.stub) {
    ASSERT_EQ(embedded.assets.size(), 1u);
    const auto page = decompress_asset(embedded.assets[0]);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(std::ranges::count(*page, '\n'), 1);
    GTEST_SKIP() << "front end not built; the placeholder page is embedded";
  }
  std::vector<FrontEndFile> files;
  // Decompresses every embedded asset back into the file list that check_shipped_front_end takes.
  for (const EmbeddedAsset& asset : embedded.assets) {
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    files.push_back({std::string(asset.path), std::move(*bytes)});
  }
  const auto checked = tools::embed::check_shipped_front_end(files);
  EXPECT_TRUE(checked.has_value()) << checked.error();
}

}  // namespace
}  // namespace quivra_desktop_lib::page
