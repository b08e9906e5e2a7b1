#include "page/page_serving.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "page/page_policy.hpp"

namespace quivra_desktop_lib::page {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kPageHeaders{{
    {"Content-Security-Policy", kContentSecurityPolicy},
    {"X-Content-Type-Options", "nosniff"},
}};

constexpr std::string_view kIndexPath = "/index.html";

// The entry path a request names, without its query; empty when it names nothing.
std::string_view entry_path_of(std::string_view target) {
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (path.empty()) {
    // A bare query ("?mode=hud") is the root; an empty request is no request.
    return target.empty() ? std::string_view{} : kIndexPath;
  }
  if (path == "/" || path == "index.html") return kIndexPath;
  return path;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  const auto found = std::ranges::lower_bound(assets, path, {}, &EmbeddedAsset::path);
  return found != assets.end() && found->path == path ? &*found : nullptr;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  const auto damaged = [&] {
    return std::unexpected("Embedded front-end file is damaged: " + std::string(asset.path));
  };
  if (asset.plain_size > kMaxEmbeddedFileBytes) return damaged();
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::unexpected("Out of memory while unpacking the front end.");

  std::string plain(asset.plain_size, '\0');
  std::size_t available_in = asset.brotli.size();
  const std::uint8_t* next_in = asset.brotli.data();
  std::size_t available_out = plain.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(plain.data());
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  // Success only when the stream ends exactly at the recorded size with no bytes left over; a
  // longer stream stops for want of output space instead of writing past the buffer.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
    return damaged();
  }
  return plain;
}

std::expected<PageResponse, std::string> serve_page(std::span<const EmbeddedAsset> assets,
                                                    std::string_view target) {
  const std::string_view path = entry_path_of(target);
  const EmbeddedAsset* asset = path.empty() ? nullptr : find_asset(assets, path);
  if (asset == nullptr) {
    return PageResponse{.status = kHttpNotFound,
                        .mime_type = "text/plain; charset=utf-8",
                        .body = "Not found",
                        .headers = kPageHeaders};
  }
  auto body = decompress_asset(*asset);
  if (!body) return std::unexpected(std::move(body.error()));
  return PageResponse{.status = kHttpOk,
                      .mime_type = std::string(asset->mime_type),
                      .body = std::move(*body),
                      .headers = kPageHeaders};
}

}  // namespace quivra_desktop_lib::page
