/*
 * Tests serve_page, which answers a request target from a table of embedded assets. Against the
 * fixture table it checks the status, MIME type and body for pages, assets and refused paths, and
 * that every answer carries the policy and nosniff headers. Damaged entries must give an error
 * mentioning damage instead of a response, and the program's own table must serve an HTML page
 * with a title.
 */
#include "page/page_serving.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "page/embedded_front_end.hpp"
#include "page/page_policy.hpp"

namespace quivra_desktop_lib::page {

EmbeddedFrontEnd fixture_front_end() noexcept;

namespace {

// Value of the first header with exactly this name, or empty when there is none.
std::string header(const PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return std::string(value);
  }
  return {};
}

// Decompressed bytes of the fixture asset at path; empty when it is absent or fails to decompress,
// which the test guards against for the index.
std::string entry_bytes(std::string_view path) {
  for (const EmbeddedAsset& asset : fixture_front_end().assets) {
    if (asset.path == path) return decompress_asset(asset).value_or("");
  }
  return {};
}

// The query string is ignored, and "index.html" without a leading slash is still served. Paths are
// otherwise matched exactly and case-sensitively, so traversal, percent escapes, a double slash,
// uppercase and a relative asset path all give 404, still with both headers.
TEST(PageServingTest, AnswersPagesAssetsAndNotFoundWithThePolicy) {
  const auto assets = fixture_front_end().assets;
  const std::string index = entry_bytes("/index.html");
  const std::string script = entry_bytes("/assets/index-Fx7q2.js");
  const std::string sheet = entry_bytes("/assets/index-Fx7q2.css");
  ASSERT_FALSE(index.empty());
  struct Row {
    std::string target;
    int status;
    std::string mime_type;
    std::string body;
  };
  const std::string html = "text/html; charset=utf-8";
  const std::vector<Row> rows = {
      {"index.html", kHttpOk, html, index},
      {"/", kHttpOk, html, index},
      {"/?mode=hud", kHttpOk, html, index},
      {"/?mode=toast", kHttpOk, html, index},
      {"/index.html", kHttpOk, html, index},
      {"/index.html?mode=desktop&theme=dark", kHttpOk, html, index},
      {"/assets/index-Fx7q2.js", kHttpOk, "text/javascript", script},
      {"/assets/index-Fx7q2.css", kHttpOk, "text/css", sheet},
      {"/assets/index-Fx7q2.js?v=1", kHttpOk, "text/javascript", script},
      {"/assets/missing.js", kHttpNotFound, "", ""},
      {"/index.htm", kHttpNotFound, "", ""},
      {"/../index.html", kHttpNotFound, "", ""},
      {"/assets/%2e%2e/index.html", kHttpNotFound, "", ""},
      {"/assets/../index.html", kHttpNotFound, "", ""},
      {"/ASSETS/index-Fx7q2.js", kHttpNotFound, "", ""},
      {"assets/index-Fx7q2.js", kHttpNotFound, "", ""},
      {"//index.html", kHttpNotFound, "", ""},
      {"", kHttpNotFound, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("request \"" + row.target + "\"");
    const auto response = serve_page(assets, row.target);
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status, row.status);
    EXPECT_EQ(header(*response, "Content-Security-Policy"), kContentSecurityPolicy);
    EXPECT_EQ(header(*response, "X-Content-Type-Options"), "nosniff");
    // Not-found rows skip the MIME type and body checks.
    if (row.status != kHttpOk) continue;
    EXPECT_EQ(response->mime_type, row.mime_type);
    EXPECT_EQ(response->body, row.body);
  }
}

// Each row keeps the real script entry's path and MIME type but changes its compressed bytes or
// its recorded plain size; serve_page must refuse every row with an error containing "damaged".
TEST(PageServingTest, DamagedEntryIsAnErrorNotACrash) {
  const auto assets = fixture_front_end().assets;
  // Index 1 holds the script because the sorted table runs .css, .js, then /index.html; the ASSERT
  // guards that assumption.
  const EmbeddedAsset& script = assets[1];
  ASSERT_EQ(script.path, "/assets/index-Fx7q2.js");
  std::vector<std::uint8_t> trailing(script.brotli.begin(), script.brotli.end());
  // A single zero byte after a complete stream.
  trailing.push_back(0);
  const std::array<std::uint8_t, 4> garbage{0xff, 0xff, 0xff, 0xff};

  struct Row {
    std::string name;
    EmbeddedAsset asset;
  };
  const auto with = [&](std::span<const std::uint8_t> bytes, std::size_t size) {
    return EmbeddedAsset{script.path, bytes, size, script.mime_type};
  };
  // Sizes off by one either way, zero, 4 MiB (1 << 22) and SIZE_MAX must all be caught, as must
  // extra, missing or non-Brotli bytes.
  const std::vector<Row> rows = {
      {"recorded size one short", with(script.brotli, script.plain_size - 1)},
      {"recorded size one long", with(script.brotli, script.plain_size + 1)},
      {"recorded size zero", with(script.brotli, 0)},
      {"huge recorded size", with(script.brotli, std::size_t{1} << 22)},
      {"size no front-end file has", with(script.brotli, SIZE_MAX)},
      {"bytes after the stream", with(trailing, script.plain_size)},
      {"cut short", with(script.brotli.first(script.brotli.size() / 2), script.plain_size)},
      {"not Brotli", with(garbage, script.plain_size)},
      {"nothing at all", with({}, script.plain_size)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A one-entry table holding only the damaged asset, requested by its own path.
    const std::array<EmbeddedAsset, 1> table{row.asset};
    const auto response = serve_page(table, row.asset.path);
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().find("damaged"), std::string::npos);
  }
}

// Passes whether the embedded table is the stub or a built front end, so both index pages must
// contain a <title>.
TEST(PageServingTest, ProgramServesItsEmbeddedIndexPage) {
  const auto response = serve_page(embedded_front_end().assets, "/?mode=hud");
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, kHttpOk);
  EXPECT_EQ(response->mime_type, "text/html; charset=utf-8");
  EXPECT_NE(response->body.find("<title>"), std::string::npos);
}

}  // namespace
}  // namespace quivra_desktop_lib::page
