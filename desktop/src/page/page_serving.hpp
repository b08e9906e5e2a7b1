#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "page/embedded_front_end.hpp"

namespace quivra_desktop_lib::page {

inline constexpr int kHttpOk = 200;
inline constexpr int kHttpNotFound = 404;

// What the shell sends back for one page request. Every answer, found or not, carries the same
// headers: the content security policy and a ban on content sniffing.
struct PageResponse {
  int status = kHttpOk;
  std::string mime_type;
  std::string body;
  std::span<const std::pair<std::string_view, std::string_view>> headers;
};

// Answers a request for `target` (path and optional query, as the page address or the request
// line gives it) from `assets`, which must be sorted by path. The root path and "index.html", with
// any query, give "/index.html"; the query is left to the page. Other paths must match an entry
// exactly: nothing is decoded or normalised, so "/../x" and percent escapes never match. A
// missing entry is a 404 response, not an error. An entry whose bytes do not decompress to exactly
// its recorded size is an error (the embedded table is damaged). Pure; callable from any thread.
[[nodiscard]] std::expected<PageResponse, std::string> serve_page(
    std::span<const EmbeddedAsset> assets, std::string_view target);

// The bytes of one entry, decompressed; an error if they are damaged or differ from its size.
[[nodiscard]] std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace quivra_desktop_lib::page
