/*
 * Checks fixed application data: the window records and their lookup by label, that the version
 * text matches its parsed numbers, and the pixels of the generated default window icon.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/default_icon.hpp"
#include "app/identity.hpp"
#include "app/window_records.hpp"

namespace quivra_desktop_lib::app {
namespace {

TEST(WindowRecordsTest, LabelsInCreationOrderAndLookupByLabel) {
  std::vector<std::string_view> labels;
  for (const WindowRecord& window : window_records()) labels.push_back(window.label);
  // window_records() must list the windows in creation order: main, hud, toast.
  EXPECT_EQ(labels, (std::vector<std::string_view>{"main", "hud", "toast"}));

  struct Row {
    std::string_view label;
    bool found;
    bool visible;
    bool transparent;
  };
  // Lookup is exact: "Main", an empty label and an unknown label all find nothing.
  const std::vector<Row> rows = {
      {"main", true, true, false},   {"hud", true, false, false}, {"toast", true, false, true},
      {"Main", false, false, false}, {"", false, false, false},   {"settings", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label));
    const auto window = find_window(row.label);
    ASSERT_EQ(window.has_value(), row.found);
    if (!window) continue;
    EXPECT_EQ(window->label, row.label);
    EXPECT_EQ(window->visible, row.visible);
    EXPECT_EQ(window->transparent, row.transparent);
  }
}

TEST(AppIdentityTest, VersionTextMatchesItsParsedForm) {
  // Rebuilds "major.minor.patch" from the numeric version, e.g. 1, 4 and 0 give "1.4.0", and
  // requires kVersion to equal it.
  const std::string parsed = std::to_string(kSemanticVersion.major) + "." +
                             std::to_string(kSemanticVersion.minor) + "." +
                             std::to_string(kSemanticVersion.patch);
  EXPECT_EQ(parsed, kVersion);
}

TEST(DefaultIconTest, DarkRoundedSquareWithTransparentCorners) {
  const RgbaImage icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 x 32 pixels at 4 bytes each make 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    // Row-major RGBA: pixel (16,16) starts at byte (16*32+16)*4 = 2112.
    return icon.rgba.subspan((std::size_t{y} * icon.width + x) * 4, 4);
  };
  for (const auto& [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) {
    SCOPED_TRACE(testing::Message() << "corner " << x << "," << y);
    EXPECT_EQ(pixel(x, y)[3], 0);
  }
  for (const auto& [x, y] : {std::pair{16u, 16u}, {0u, 16u}, {16u, 0u}, {31u, 16u}}) {
    SCOPED_TRACE(testing::Message() << "inside " << x << "," << y);
    EXPECT_EQ(pixel(x, y)[3], 255);
    // Dark means red, green and blue sum below 192, an average under 64 per channel.
    EXPECT_LT(pixel(x, y)[0] + pixel(x, y)[1] + pixel(x, y)[2], 3 * 64);
  }
  // Straight alpha: a half-covered edge pixel keeps the full fill colour.
  bool saw_partial = false;
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    const auto p = icon.rgba.subspan(std::size_t{i} * 4, 4);
    if (p[3] == 0 || p[3] == 255) continue;
    saw_partial = true;
    // Only red is compared with the centre pixel, as a sample of the unpremultiplied fill.
    EXPECT_EQ(p[0], pixel(16, 16)[0]);
  }
  // Requires at least one anti-aliased pixel, so the loop above cannot pass without checking
  // anything.
  EXPECT_TRUE(saw_partial);
}

}  // namespace
}  // namespace quivra_desktop_lib::app
