#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quivra_desktop_lib::app {

// An image of straight (not premultiplied) RGBA pixels, rows top to bottom, 4 bytes a pixel.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

inline constexpr std::uint32_t kDefaultIconSide = 32;
inline constexpr std::size_t kDefaultIconBytes =
    std::size_t{kDefaultIconSide} * kDefaultIconSide * 4;

// The icon of the windows and the tray: a dark rounded square on a transparent background. The
// pixels are computed at compile time and live for the whole program.
[[nodiscard]] RgbaImage default_window_icon() noexcept;

}  // namespace quivra_desktop_lib::app
