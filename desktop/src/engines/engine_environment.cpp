/*
 * Builds the engines' view of the process environment. HOME is copied only when absolute, along
 * with PATH, LANG, any set proxy and CA variables and the loopback ports. The uv download and MLX
 * support are fixed at compile time for the target. `engines_root` derives the install directory
 * from that home.
 */
#include "engines/engine_environment.hpp"

namespace quivra_desktop_lib::engines {
namespace {

// Release base URL; each platform branch appends its own archive name to it.
constexpr std::string_view kUvRelease = "https://github.com/astral-sh/uv/releases/download/0.9.10/";

}  // namespace

// The build is chosen at compile time from the OS and CPU, and any other target gets none.
std::optional<UvDownload> pinned_uv_download() {
#if defined(__linux__) && defined(__x86_64__)
  return UvDownload{std::string(kUvRelease) + "uv-x86_64-unknown-linux-gnu.tar.gz",
                    "440c4215b171e64061d65d16a23753dd25c29a7f7b1b0446c9e9aed0fa372f27"};
#elif defined(__linux__) && defined(__aarch64__)
  return UvDownload{std::string(kUvRelease) + "uv-aarch64-unknown-linux-gnu.tar.gz",
                    "39d80f85f604018281b3e7bf2e1515ab96e8eec5763a2cef9f87d821f66d1758"};
#else
  return std::nullopt;
#endif
}

const std::vector<std::string>& network_variable_names() {
  // A function-local static, built once on first call. Upper- and lower-case spellings are
  // separate variables, so both are listed.
  static const std::vector<std::string> names = {
      "HTTP_PROXY",         "http_proxy",     "HTTPS_PROXY", "https_proxy",   "NO_PROXY",
      "no_proxy",           "ALL_PROXY",      "all_proxy",   "SSL_CERT_FILE", "SSL_CERT_DIR",
      "REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE", "PIP_CERT"};
  return names;
}

EngineEnvironment EngineEnvironment::from_environment(const Environment& environment) {
  EngineEnvironment engines;
  // An unset, empty or relative HOME, such as "home/user", leaves `home` unset.
  if (const auto home = environment.get("HOME"); home && !home->empty()) {
    std::filesystem::path path(*home);
    if (path.is_absolute()) engines.home = std::move(path);
  }
  if (const auto path = environment.get("PATH")) engines.process_path = std::string(*path);
  if (const auto lang = environment.get("LANG")) engines.lang = std::string(*lang);
  // Only variables that are set are copied, in list order; a set but empty value is still passed
  // on.
  for (const auto& name : network_variable_names()) {
    if (const auto value = environment.get(name)) {
      engines.network_variables.emplace_back(name, std::string(*value));
    }
  }
  engines.ports = environment.loopback_ports;
  engines.uv_download = pinned_uv_download();
#if defined(__APPLE__) && defined(__aarch64__)
  engines.mlx_supported = true;
#endif
  return engines;
}

std::optional<std::filesystem::path> EngineEnvironment::engines_root() const {
  if (!home) return std::nullopt;
  // For example, HOME=/home/a gives /home/a/.quivra/engines.
  return *home / ".quivra" / "engines";
}

}  // namespace quivra_desktop_lib::engines
