// Build tool: turns the built front-end folder into the C++ table the program embeds.
//
//   quivra_embed_front_end --output FILE --function NAME
//                          (--input DIR [--depfile FILE] [--require-shipped-shape] | --stub)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/embed/asset_table_writer.hpp"
#include "tools/embed/front_end_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace embed = quivra_desktop_lib::tools::embed;

// Exactly one of input and stub is set, as parse_options requires.
struct Options {
  std::optional<fs::path> input;
  fs::path output;
  std::optional<fs::path> depfile;
  std::string function_name;
  bool stub = false;
  bool require_shipped_shape = false;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  // argv[0] is skipped.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An option needing a value that comes last falls through to the refusal branch.
    const bool has_value = i + 1 < args.size();
    if (arg == "--stub") {
      options.stub = true;
    } else if (arg == "--require-shipped-shape") {
      options.require_shipped_shape = true;
    } else if (arg == "--input" && has_value) {
      // A repeated option keeps its last value.
      options.input = fs::path(args[++i]);
    } else if (arg == "--output" && has_value) {
      options.output = fs::path(args[++i]);
    } else if (arg == "--depfile" && has_value) {
      options.depfile = fs::path(args[++i]);
    } else if (arg == "--function" && has_value) {
      options.function_name = args[++i];
    } else {
      return std::nullopt;
    }
  }
  if (options.output.empty() || options.function_name.empty()) return std::nullopt;
  // stub equals input.has_value() both when the two are given together and when neither is given,
  // so each case is refused.
  if (options.stub == options.input.has_value()) return std::nullopt;
  return options;
}

// Writes through a temporary file so a failed run never leaves half a table behind.
bool write_file(const fs::path& path, std::string_view text) {
  // The temporary sits beside the target, so the rename stays inside one folder.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The target is left untouched when writing the temporary fails.
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// Make-style escaping for the dependency file.
std::string escaped_path(const fs::path& path) {
  std::string out;
  for (const char c : path.string()) {
    if (c == ' ' || c == '\\' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int fail(std::string_view message) {
  // %.* is used because a string_view need not end in a null.
  std::fprintf(stderr, "quivra_embed_front_end: %.*s\n", static_cast<int>(message.size()),
               message.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    return fail(
        "usage: --output FILE --function NAME (--input DIR [--depfile FILE] "
        "[--require-shipped-shape] | --stub)");
  }

  embed::FrontEndTree tree;
  if (options->stub) {
    // The stub tree has no inputs, so a depfile names the output with no prerequisites.
    tree.files.push_back({.path = "/index.html", .bytes = std::string(embed::kStubPage)});
  } else {
    auto read = embed::read_front_end(*options->input);
    if (!read) return fail(read.error());
    tree = std::move(*read);
    // The shape check applies only to a folder read from disk; with --stub the flag is accepted
    // and ignored.
    if (options->require_shipped_shape) {
      if (auto shape = embed::check_shipped_front_end(tree.files); !shape) {
        return fail(shape.error());
      }
    }
  }

  // The stub flag is passed through so the generated function reports it.
  const auto table = embed::write_asset_table(tree.files, options->function_name, options->stub);
  if (!table) return fail(table.error());
  if (!write_file(options->output, *table)) return fail("cannot write " + options->output.string());

  if (options->depfile) {
    std::string deps = escaped_path(options->output) + ":";
    // One prerequisite per continuation line.
    for (const fs::path& input : tree.inputs) deps += " \\\n  " + escaped_path(input);
    deps += "\n";
    if (!write_file(*options->depfile, deps)) {
      return fail("cannot write " + options->depfile->string());
    }
  }
  return 0;
}
