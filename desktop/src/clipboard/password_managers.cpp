/*
 * Answers whether a copy's source is a password manager by putting its identifier into canonical
 * form and looking it up in a fixed list of executable names, bundle identifiers and X11 window
 * classes.
 */
#include "clipboard/password_managers.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "router/canonical_token.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

constexpr std::array<std::string_view, 19> kPasswordManagers = {
    "enpass.exe",
    "keepass.exe",
    "1password.exe",
    "bitwarden.exe",
    "keepassxc.exe",
    "protonpass.exe",
    "ch.protonmail.pass",
    "com.apple.passwords",
    "com.bitwarden.desktop",
    "com.1password.1password",
    "org.keepassxc.keepassxc",
    "in.sinew.enpass-desktop",
    "com.apple.keychainaccess",
    "com.agilebits.onepassword7",
    "com.dashlane.dashlanephonefinal",
    // X11 window classes of the same managers.
    "keepassxc",
    "bitwarden",
    "1password",
    "enpass",
};

}  // namespace

bool is_password_manager(std::string_view identifier) {
  const std::string canonical = router::canonicalize_token(identifier);
  // The match is on the whole canonical string, so a prefix or a substring of a listed name never
  // counts; an identifier whose canonical form is empty is never a password manager.
  return !canonical.empty() && std::find(kPasswordManagers.begin(), kPasswordManagers.end(),
                                         canonical) != kPasswordManagers.end();
}

}  // namespace quivra_desktop_lib::clipboard
