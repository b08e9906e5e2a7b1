#include "app/default_icon.hpp"

#include <array>

namespace quivra_desktop_lib::app {
namespace {

// Each pixel is sampled on a 4 × 4 grid so the rounded edge is smooth. Coordinates are in eighths
// of a pixel, which puts every sample on an integer.
constexpr int kSamplesPerAxis = 4;
constexpr int kSide = static_cast<int>(kDefaultIconSide) * 8;
constexpr int kRadius = 7 * 8;
constexpr std::array<std::uint8_t, 3> kFill{0x17, 0x1b, 0x22};

constexpr bool inside_rounded_square(int x, int y) {
  // Distance into the nearest corner's square; outside it the edge is straight.
  const int cx = x < kRadius ? kRadius - x : (x >= kSide - kRadius ? x - (kSide - kRadius) : 0);
  const int cy = y < kRadius ? kRadius - y : (y >= kSide - kRadius ? y - (kSide - kRadius) : 0);
  return cx * cx + cy * cy <= kRadius * kRadius;
}

constexpr std::array<std::uint8_t, kDefaultIconBytes> draw_icon() {
  std::array<std::uint8_t, kDefaultIconBytes> pixels{};
  constexpr int kSamples = kSamplesPerAxis * kSamplesPerAxis;
  for (int row = 0; row < static_cast<int>(kDefaultIconSide); ++row) {
    for (int column = 0; column < static_cast<int>(kDefaultIconSide); ++column) {
      int covered = 0;
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          if (inside_rounded_square(column * 8 + sx * 2 + 1, row * 8 + sy * 2 + 1)) ++covered;
        }
      }
      if (covered == 0) continue;  // fully transparent: all four bytes stay 0
      const auto at =
          static_cast<std::size_t>(row * static_cast<int>(kDefaultIconSide) + column) * 4;
      pixels[at] = kFill[0];
      pixels[at + 1] = kFill[1];
      pixels[at + 2] = kFill[2];
      pixels[at + 3] = static_cast<std::uint8_t>((covered * 255 + kSamples / 2) / kSamples);
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kDefaultIconBytes> kIconPixels = draw_icon();

}  // namespace

RgbaImage default_window_icon() noexcept {
  return {.width = kDefaultIconSide, .height = kDefaultIconSide, .rgba = kIconPixels};
}

}  // namespace quivra_desktop_lib::app
