#pragma once

#include <array>
#include <string_view>

#include "app_identity.hpp"

namespace quivra_desktop_lib::app {

inline constexpr std::string_view kProductName = "Quivra";
inline constexpr std::string_view kVersion = "0.1.6";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};
// `kVersion` parsed; the two must agree.
inline constexpr SemanticVersion kSemanticVersion{0, 1, 6};

// Reverse-domain name of the application; also the stem of the clipboard marker of our own writes.
inline constexpr std::string_view kBundleIdentifier = kOwnBundleIdentifier;

inline constexpr std::string_view kPackageName = "quivra-desktop";
inline constexpr std::string_view kPackageAuthors = "Ostrel";
inline constexpr std::string_view kPackageDescription =
    "Quivra Desktop (macOS & Windows) — Local Zero-Egress PII & Secret Clipboard Firewall";

// The front end's development server; built programs serve the embedded pages instead.
inline constexpr std::string_view kDevelopmentPageAddress = "http://127.0.0.1:5188/?mode=desktop";

// Icon files a packager puts into the application bundle.
inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// Pages may open the web inspector only in debug builds: the shell's own default lets any page
// open it, which in a shipped program would show the history's real text to whoever asks.
#ifdef NDEBUG
inline constexpr bool kDeveloperToolsEnabled = false;
#else
inline constexpr bool kDeveloperToolsEnabled = true;
#endif

}  // namespace quivra_desktop_lib::app
