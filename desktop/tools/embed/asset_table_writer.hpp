#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tools/embed/front_end_files.hpp"

namespace quivra_desktop_lib::tools::embed {

// Brotli's strongest setting: the table is written once per build and read at every start.
inline constexpr int kBrotliQuality = 11;

// C++ source defining `quivra_desktop_lib::page::<function_name>()`, which returns `files` as an
// `EmbeddedFrontEnd`: sorted by path, each compressed with Brotli at `kBrotliQuality`, with its
// plain size and MIME type. The same files give the same bytes whatever their order and wherever
// they were read from. Refused: duplicate paths, a function name that is not an identifier, and a
// failing compressor.
[[nodiscard]] std::expected<std::string, std::string> write_asset_table(
    std::span<const FrontEndFile> files, std::string_view function_name, bool stub);

// The one-line page embedded when the build has no built front end.
inline constexpr std::string_view kStubPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Quivra</title><p>The front end is not built: "
    "build web/ and configure again.</p>\n";

}  // namespace quivra_desktop_lib::tools::embed
