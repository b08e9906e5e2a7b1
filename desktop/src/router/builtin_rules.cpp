/*
 * Builds the five built-in routing rules from fixed tables of application identifiers, and answers
 * whether a canonical identifier is on the fixed trusted list. Each table is a constexpr array of
 * lower-case tokens. builtin_rule joins a table into one ", "-separated pattern string, which
 * route resolution later splits on commas and compares piece by piece in canonical form.
 * is_in_trusted_local_list skips the patterns and searches three of the raw tables directly with
 * exact comparison, so its argument must already be canonical.
 */
#include "router/builtin_rules.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "app_identity.hpp"

namespace quivra_desktop_lib::router {

namespace {

// Tokens of the first passthrough rule; they are also searched directly by
// is_in_trusted_local_list, so every entry must already be in canonical form, since `contains`
// compares bytes exactly.
constexpr std::array<std::string_view, 2> kLocalChatTokens = {kVeskaLocalChatBundleId, "veska.exe"};

// Each rule lists the macOS bundle identifiers and Windows program names first, then the
// lower-case WM_CLASS names the same applications and their Linux counterparts give their windows.
constexpr std::array<std::string_view, 33> kLocalOfficeTokens = {"com.microsoft.word",
                                                                 "winword.exe",
                                                                 "com.microsoft.excel",
                                                                 "excel.exe",
                                                                 "com.microsoft.powerpoint",
                                                                 "powerpnt.exe",
                                                                 "com.apple.iwork.pages",
                                                                 "com.apple.iwork.numbers",
                                                                 "com.apple.iwork.keynote",
                                                                 "com.apple.notes",
                                                                 "com.apple.textedit",
                                                                 "com.apple.dt.xcode",
                                                                 "com.microsoft.vscode",
                                                                 "code.exe",
                                                                 "md.obsidian",
                                                                 "obsidian.exe",
                                                                 "net.shinyfrog.bear",
                                                                 "com.ulyssesapp.mac",
                                                                 "dev.zed.zed",
                                                                 "com.sublimetext.4",
                                                                 "com.jetbrains.intellij",
                                                                 "libreoffice-writer",
                                                                 "libreoffice-calc",
                                                                 "libreoffice-impress",
                                                                 "code",
                                                                 "vscodium",
                                                                 "obsidian",
                                                                 "jetbrains-idea",
                                                                 "jetbrains-idea-ce",
                                                                 "sublime_text",
                                                                 "gedit",
                                                                 "gnome-text-editor",
                                                                 "kate"};

// Tokens of the pseudonymise rule. As with every table here, the declared size must equal the
// number of entries: more entries fail to compile, while fewer leave empty views that join_tokens
// would write out as empty pieces.
constexpr std::array<std::string_view, 21> kFrontierAiTokens = {
    "com.google.chrome", "chrome.exe",
    "com.apple.safari",  "company.thebrowser.browser",
    "arc.exe",           "com.brave.browser",
    "brave.exe",         "com.microsoft.edgemac",
    "msedge.exe",        "org.mozilla.firefox",
    "firefox.exe",       "com.openai.chat",
    "chatgpt.exe",       "com.anthropic.claudefordesktop",
    "claude.exe",        "firefox",
    "firefox-esr",       "chromium",
    "google-chrome",     "brave-browser",
    "microsoft-edge"};

// Tokens of the ocr_mask rule; these tables are not part of the trusted list, so a match here
// never allows real values to be restored.
constexpr std::array<std::string_view, 23> kChatMailTokens = {"com.tinyspeck.slackmacgap",
                                                              "slack.exe",
                                                              "com.microsoft.teams2",
                                                              "ms-teams.exe",
                                                              "teams.exe",
                                                              "com.microsoft.outlook",
                                                              "outlook.exe",
                                                              "olk.exe",
                                                              "com.apple.mail",
                                                              "ru.keepcoder.telegram",
                                                              "telegram.exe",
                                                              "net.whatsapp.whatsapp",
                                                              "whatsapp.exe",
                                                              "com.hnc.discord",
                                                              "discord.exe",
                                                              "slack",
                                                              "teams-for-linux",
                                                              "thunderbird",
                                                              "thunderbird-default",
                                                              "evolution",
                                                              "telegramdesktop",
                                                              "discord",
                                                              "signal"};

// Tokens of the fail_closed rule, the most severe action, so a listed identifier resolves to
// fail_closed whatever other rules also list it.
constexpr std::array<std::string_view, 5> kStrictBankTokens = {
    "com.todesktop.230313mzl4w4u92", "cursor.exe", "ai.perplexity.mac", "perplexity.exe", "cursor"};

// Trusted without being in a rule: the PDF viewers.
constexpr std::array<std::string_view, 3> kPdfViewerTokens = {"com.apple.preview", "evince",
                                                              "okular"};

// Joins with ", " and puts no separator before the first token, e.g. {"a", "b"} becomes "a, b" and
// an empty span becomes "". The blank after each comma is removed again by trim_token when the
// pattern is split.
std::string join_tokens(std::span<const std::string_view> tokens) {
  std::string joined;
  for (const std::string_view token : tokens) {
    if (!joined.empty()) joined.append(", ");
    joined.append(token);
  }
  return joined;
}

// Copies every view into owned strings, so the rule outlives the token tables it was built from.
DestinationRule builtin_rule(std::string_view id, std::string_view label,
                             std::span<const std::string_view> tokens, std::string_view platform,
                             RouteAction action) {
  // The final true sets built_in, which is_trusted_local_for_rules uses to leave built-in
  // passthrough rules out of its user-rule check.
  return DestinationRule{std::string(id),
                         std::string(label),
                         join_tokens(tokens),
                         std::string(platform),
                         action,
                         true};
}

// Exact, case-sensitive linear search; with no more than 33 entries per table, a scan is enough.
bool contains(std::span<const std::string_view> tokens, std::string_view canonical) noexcept {
  return std::find(tokens.begin(), tokens.end(), canonical) != tokens.end();
}

}  // namespace

// Rules come in increasing severity: two passthrough, then pseudonymise, ocr_mask and fail_closed.
// Resolution takes the most severe match regardless of position, so this order only affects
// display.
std::vector<DestinationRule> default_rules() {
  std::vector<DestinationRule> rules;
  // Five slots, one for each push_back below, so the vector never reallocates while it is filled.
  rules.reserve(5);
  rules.push_back(builtin_rule("veska-local", "VESKA Local Chat", kLocalChatTokens,
                               "macOS · Windows", RouteAction::passthrough));
  rules.push_back(builtin_rule(
      "local-office-ides",
      "Local Office, Notes & IDEs (Word, Excel, Pages, Notes, Obsidian, VS Code, Xcode)",
      kLocalOfficeTokens, "macOS · Windows · Linux", RouteAction::passthrough));
  rules.push_back(builtin_rule(
      "frontier-ai-web",
      "External AI Browsers & Desktop AI (Chrome, Safari, Edge, Arc, Brave, Firefox, ChatGPT, "
      "Claude)",
      kFrontierAiTokens, "macOS · Windows · Linux · Browsers", RouteAction::pseudonymise));
  rules.push_back(builtin_rule("chat-mail-ocr",
                               "Slack, Microsoft Teams, Mail & Messengers (Text + Screenshot Gate)",
                               kChatMailTokens, "macOS · Windows · Linux", RouteAction::ocr_mask));
  rules.push_back(builtin_rule(
      "swiss-strict-bank", "Swiss Banking & Legal Strict Gate (Art. 321 StGB / Art. 47 BankG)",
      kStrictBankTokens, "Global Fail-Closed Policy · macOS · Windows · Linux",
      RouteAction::fail_closed));
  return rules;
}

// Only the two passthrough tables and the PDF viewers are consulted. Example: "winword.exe" and
// "okular" are on the list, "chrome.exe" is not, and "WINWORD.EXE" is missed unless the caller
// canonicalizes it first.
bool is_in_trusted_local_list(std::string_view canonical) noexcept {
  return contains(kLocalChatTokens, canonical) || contains(kLocalOfficeTokens, canonical) ||
         contains(kPdfViewerTokens, canonical);
}

}  // namespace quivra_desktop_lib::router
