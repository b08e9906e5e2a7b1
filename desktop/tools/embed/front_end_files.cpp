/*
 * Reads a built front-end folder into memory, picks MIME types by file extension, and checks that
 * a shipped front end has the expected shape. read_front_end walks the folder, refuses odd names
 * and anything but folders and plain files, and reads each file through read_file. It returns the
 * files sorted by path, with every path it visited listed as a build input.
 * check_shipped_front_end sorts each file into index.html, the script or the stylesheet, then
 * hands index.html to check_index_page. That function scans tags with read_tag and matches src and
 * href values, through asset_address, against the set of file paths.
 */
#include "tools/embed/front_end_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "page/embedded_front_end.hpp"

namespace quivra_desktop_lib::tools::embed {
namespace {

namespace fs = std::filesystem;

// A leading '.' refuses ".", ".." and hidden files; "main-1.js" passes, "a b.js" and "é.js" fail.
bool is_plain_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::expected<std::string, std::string> read_file(const fs::path& file) {
  std::error_code error;
  // The size limit is tested only when file_size succeeded; on error the failure is reported at
  // the open check below.
  const std::uintmax_t size = fs::file_size(file, error);
  if (!error && size > page::kMaxEmbeddedFileBytes) {
    return std::unexpected("Front-end file too large to embed: " + file.string());
  }
  std::ifstream in(file, std::ios::binary);
  if (error || !in) return std::unexpected("Cannot read " + file.string());
  // The buffer is sized from file_size, so a file that grows after this point leaves bytes behind
  // and fails the peek check.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that changes size while it is read is refused rather than embedded half-written.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size()) || in.peek() != EOF) {
    return std::unexpected("Cannot read " + file.string());
  }
  return bytes;
}

// ASCII-only and independent of locale: bytes outside 'A'..'Z', including UTF-8 lead bytes, pass
// through unchanged.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

// The size test comes first so substr never starts past the end.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// HTML whitespace: space, tab, LF, CR and FF.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One start or end tag of index.html, as far as the shape check needs it.
struct Tag {
  // Lowercased, and may be empty, e.g. "< a>" gives "".
  std::string name;
  bool closing = false;
  // Names are lowercased, values are kept as written, and a name with no '=' gets an empty value.
  std::vector<std::pair<std::string, std::string>> attributes;
  std::size_t end = 0;  // just past '>'
};

// Reads the tag whose '<' is at `open`; none if the document ends inside it.
std::optional<Tag> read_tag(std::string_view html, std::size_t open) {
  Tag tag;
  std::size_t at = open + 1;
  if (at < html.size() && html[at] == '/') {
    tag.closing = true;
    ++at;
  }
  const auto word_end = [&](std::size_t from) {
    while (from < html.size() && !is_space(html[from]) && html[from] != '>' && html[from] != '/' &&
           html[from] != '=') {
      ++from;
    }
    return from;
  };
  // A name stops at whitespace, '>', '/' or '=', so "<script/src=x>" has the name "script".
  std::size_t name_end = word_end(at);
  tag.name = lowered(html.substr(at, name_end - at));
  at = name_end;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '>') {
      tag.end = at + 1;
      return tag;
    }
    if (is_space(c) || c == '/') {
      ++at;
      continue;
    }
    // std::max makes a stray character such as '=' a one-character name, so the loop always
    // advances.
    const std::size_t attribute_end = std::max(word_end(at), at + 1);
    std::string name = lowered(html.substr(at, attribute_end - at));
    at = attribute_end;
    while (at < html.size() && is_space(html[at])) ++at;
    std::string value;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && is_space(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        // The closing quote must match the opening one, so src="it's" keeps the apostrophe.
        const std::size_t close = html.find(html[at], at + 1);
        // An unclosed quote gives none, which the caller reports as ending inside a tag.
        if (close == std::string_view::npos) return std::nullopt;
        value = html.substr(at + 1, close - at - 1);
        at = close + 1;
      } else {
        const std::size_t start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
        value = html.substr(start, at - start);
      }
    }
    tag.attributes.emplace_back(std::move(name), std::move(value));
  }
  // The text ended before '>'.
  return std::nullopt;
}

// The entry path an attribute value names when it points into /assets/, else none.
std::optional<std::string> asset_address(std::string_view value) {
  // Trace: "./assets/a.js?v=1" is cut to "./assets/a.js", then loses the '.', and matches
  // "/assets/". External links and other folders give none and go unchecked.
  value = value.substr(0, value.find_first_of("?#"));
  if (value.starts_with("./")) value.remove_prefix(1);
  if (value.starts_with("assets/")) return "/" + std::string(value);
  if (value.starts_with("/assets/")) return std::string(value);
  return std::nullopt;
}

std::expected<void, std::string> check_index_page(std::string_view html,
                                                  const std::set<std::string, std::less<>>& paths) {
  // The lowercased copy has the same length as html, so offsets found in it index html directly;
  // it finds "</SCRIPT" as well.
  const std::string lower = lowered(html);
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    // A comment is skipped whole, so tags inside it are never checked.
    if (html.substr(at).starts_with("<!--")) {
      const std::size_t close = html.find("-->", at + 4);
      if (close == std::string_view::npos)
        return std::unexpected("index.html ends inside a comment");
      at = close + 3;
      continue;
    }
    // Doctype and processing instructions are skipped up to the next '>'.
    if (html.substr(at).starts_with("<!") || html.substr(at).starts_with("<?")) {
      const std::size_t close = html.find('>', at);
      if (close == std::string_view::npos) return std::unexpected("index.html ends inside a tag");
      at = close + 1;
      continue;
    }
    const std::optional<Tag> tag = read_tag(html, at);
    if (!tag) return std::unexpected("index.html ends inside a tag");
    at = tag->end;
    if (tag->closing) continue;
    // Only the element name is tested; a style attribute on another tag is not.
    if (tag->name == "style") return std::unexpected("index.html has an inline style element");
    bool has_source = false;
    for (const auto& [name, value] : tag->attributes) {
      // Both src and href must name existing files under /assets/, but only src marks a script as
      // loading a file.
      if (name != "src" && name != "href") continue;
      if (name == "src") has_source = true;
      const std::optional<std::string> address = asset_address(value);
      if (address && !paths.contains(*address)) {
        return std::unexpected("index.html names a missing file: " + *address);
      }
    }
    // The text up to "</script" must be whitespace only, and the tag must have src. With no
    // closing tag the body runs to the end of the page.
    if (tag->name == "script") {
      const std::size_t close = lower.find("</script", at);
      const std::string_view body =
          html.substr(at, close == std::string::npos ? std::string_view::npos : close - at);
      if (!has_source || !std::ranges::all_of(body, is_space)) {
        return std::unexpected("index.html has an inline script");
      }
      // The body is skipped, so a '<' inside script text is never read as a tag.
      at = close == std::string::npos ? html.size() : close;
    }
  }
  return {};
}

}  // namespace

std::expected<FrontEndTree, std::string> read_front_end(const fs::path& root) {
  std::error_code error;
  // Made absolute so the paths in the dependency list are absolute.
  const fs::path base = fs::absolute(root, error);
  // symlink_status refuses a root that is a symbolic link, even one that points to a folder.
  if (error || !fs::is_directory(fs::symlink_status(base, error))) {
    return std::unexpected("Front-end folder not found: " + root.string());
  }
  FrontEndTree tree;
  tree.inputs.push_back(base);
  // Each entry is tested with its own symlink_status, so a link is caught by the plain-file check
  // rather than followed.
  fs::recursive_directory_iterator walk(base, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::path& entry = walk->path();
    const std::string name = entry.filename().string();
    // The name is checked before the type, so one bad folder or file name stops the whole read.
    if (!is_plain_name(name)) return std::unexpected("Unsupported file name in front end: " + name);
    const fs::file_status status = walk->symlink_status(error);
    // Leaves error set so the listing failure is reported after the loop.
    if (error) break;
    // Folders are listed as inputs too, not only files.
    tree.inputs.push_back(entry);
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      return std::unexpected("Not a plain file in front end: " + name);
    }
    auto bytes = read_file(entry);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // E.g. root/assets/a.js becomes "/assets/a.js"; generic_string uses '/' on every platform.
    tree.files.push_back({.path = "/" + entry.lexically_relative(base).generic_string(),
                          .bytes = std::move(*bytes)});
  }
  if (error) return std::unexpected("Cannot list the front-end folder: " + error.message());
  // Sorting makes the order independent of directory listing order; the binary_search below relies
  // on it.
  std::ranges::sort(tree.files, {}, &FrontEndFile::path);
  std::ranges::sort(tree.inputs);
  if (!std::ranges::binary_search(tree.files, std::string_view("/index.html"), {},
                                  &FrontEndFile::path)) {
    return std::unexpected("Front end has no index.html: " + root.string());
  }
  return tree;
}

std::string_view mime_type_for(std::string_view path) {
  // Matching is on the lowercased path, so "LOGO.PNG" is image/png. No extension here ends another
  // one, so the order of the entries does not change any result.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  const std::string lower = lowered(path);
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(lower, extension)) return type;
  }
  // Unknown extensions and names with no extension.
  return "application/octet-stream";
}

// Classification uses the path as written, so "/assets/A.JS" is refused as unexpected. The counts
// then require exactly one script and one stylesheet.
std::expected<void, std::string> check_shipped_front_end(std::span<const FrontEndFile> files) {
  std::set<std::string, std::less<>> paths;
  const FrontEndFile* index = nullptr;
  int scripts = 0;
  int stylesheets = 0;
  for (const FrontEndFile& file : files) {
    paths.insert(file.path);
    if (file.path == "/index.html") {
      index = &file;
    } else if (file.path.starts_with("/assets/") && ends_with(file.path, ".js")) {
      ++scripts;
    } else if (file.path.starts_with("/assets/") && ends_with(file.path, ".css")) {
      ++stylesheets;
    } else {
      return std::unexpected("Unexpected file in front end: " + file.path);
    }
  }
  // Reached when files is empty.
  if (index == nullptr) return std::unexpected("Front end has no index.html");
  if (scripts != 1) return std::unexpected("Front end must have exactly one script");
  if (stylesheets != 1) return std::unexpected("Front end must have exactly one stylesheet");
  return check_index_page(index->bytes, paths);
}

}  // namespace quivra_desktop_lib::tools::embed
