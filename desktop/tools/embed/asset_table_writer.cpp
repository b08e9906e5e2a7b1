#include "tools/embed/asset_table_writer.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quivra_desktop_lib::tools::embed {
namespace {

bool is_identifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A C++ string literal; anything but plain printable ASCII is written as an octal escape.
std::string string_literal(std::string_view text) {
  static constexpr char kOctal[] = "01234567";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      out += '\\';
      out += kOctal[(byte >> 6) & 7];
      out += kOctal[(byte >> 3) & 7];
      out += kOctal[byte & 7];
    }
  }
  out += '"';
  return out;
}

BrotliEncoderMode mode_for(std::string_view mime_type) {
  if (mime_type.starts_with("font/")) return BROTLI_MODE_FONT;
  if (mime_type.starts_with("text/") || mime_type.ends_with("json") ||
      mime_type == "image/svg+xml") {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

std::expected<std::vector<std::uint8_t>, std::string> compress(const FrontEndFile& file) {
  std::size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
  if (size == 0) return std::unexpected("Front-end file too large to compress: " + file.path);
  std::vector<std::uint8_t> out(size);
  const bool done = BrotliEncoderCompress(
      kBrotliQuality, BROTLI_DEFAULT_WINDOW, mode_for(mime_type_for(file.path)), file.bytes.size(),
      reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &size, out.data());
  if (!done) return std::unexpected("Cannot compress front-end file: " + file.path);
  out.resize(size);
  return out;
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += i % 16 == 0 ? "\n   " : "";
    out += " 0x";
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
    out += ',';
  }
  out += '\n';
}

}  // namespace

std::expected<std::string, std::string> write_asset_table(std::span<const FrontEndFile> files,
                                                          std::string_view function_name,
                                                          bool stub) {
  if (!is_identifier(function_name)) {
    return std::unexpected("Not a C++ identifier: " + std::string(function_name));
  }
  if (files.empty()) return std::unexpected("Front end has no files");
  std::vector<const FrontEndFile*> sorted;
  for (const FrontEndFile& file : files) sorted.push_back(&file);
  std::ranges::sort(sorted, {},
                    [](const FrontEndFile* file) -> const std::string& { return file->path; });
  const auto duplicate = std::ranges::adjacent_find(
      sorted, [](const FrontEndFile* a, const FrontEndFile* b) { return a->path == b->path; });
  if (duplicate != sorted.end()) {
    return std::unexpected("Duplicate front-end path: " + (*duplicate)->path);
  }

  std::string out =
      "// Generated at build time from the built front end. Do not edit.\n"
      "#include \"page/embedded_front_end.hpp\"\n\n"
      "namespace quivra_desktop_lib::page {\n"
      "namespace {\n";
  std::string entries;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const FrontEndFile& file = *sorted[i];
    auto compressed = compress(file);
    if (!compressed) return std::unexpected(std::move(compressed.error()));
    const std::string array = "kFile" + std::to_string(i);
    out += "\nconstexpr std::uint8_t " + array + "[] = {";
    append_bytes(out, *compressed);
    out += "};\n";
    entries += "    {" + string_literal(file.path) + ", " + array + ", " +
               std::to_string(file.bytes.size()) + "u, " +
               string_literal(mime_type_for(file.path)) + "},\n";
  }
  out += "\nconstexpr EmbeddedAsset kAssets[] = {\n" + entries + "};\n\n}  // namespace\n\n";
  out += "EmbeddedFrontEnd " + std::string(function_name) + "() noexcept;\n";
  out += "EmbeddedFrontEnd " + std::string(function_name) + "() noexcept { return {kAssets, " +
         (stub ? "true" : "false") + "}; }\n\n}  // namespace quivra_desktop_lib::page\n";
  return out;
}

}  // namespace quivra_desktop_lib::tools::embed
