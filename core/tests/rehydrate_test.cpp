/*
 * Tests SessionVault::rehydrate_with_linkctx, which puts stored values back in place of the
 * vault's placeholders in a reply. A placeholder whose "[" falls inside a link context is withheld
 * instead: an HTML tag or comment, a Markdown inline target or reference definition, a CSS url(),
 * or a URL. The fixture records two values so every table can use "[PERSON_1]" and "[EMAIL_1]",
 * and check() compares the text and the restored and withheld counts. A plain reading built on
 * strip_and_normalize_text and find_link_contexts_byte_by_byte is checked against the real walk on
 * random replies. Further tests cover long runs of openers, the output limit, and refusal once the
 * vault's time to live has passed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link_contexts.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core::vault {
namespace {

using namespace std::chrono_literals;

// restored and withheld are the expected counts of vault placeholders replaced, and of those left
// in place because a link context holds them.
struct RehydrateCase {
  std::string name;
  std::string reply;
  std::string expected;
  std::uint64_t restored;
  std::uint64_t withheld;
};

class RehydrateTest : public ::testing::Test {
 protected:
  // The first PERSON and first EMAIL recorded get number 1, and every table hard-codes those
  // placeholders. ASSERT stops the test if the numbering differs.
  void SetUp() override {
    ASSERT_EQ(
        vault.allocate_or_record("PERSON::anna muster", "PERSON", "Anna Muster", "L4", "v", {}),
        "[PERSON_1]");
    ASSERT_EQ(vault.allocate_or_record("EMAIL::anna@example.ch", "EMAIL", "anna@example.ch", "L2",
                                       "v", {}),
              "[EMAIL_1]");
  }

  // Every row must also finish without refusal and within the default output limit, so these
  // tables hold only live-vault replies.
  void check(const std::vector<RehydrateCase>& cases) {
    for (const RehydrateCase& c : cases) {
      SCOPED_TRACE(c.name);
      const RehydrateOutcome r = vault.rehydrate_with_linkctx(c.reply);
      EXPECT_EQ(r.text.view(), c.expected);
      EXPECT_EQ(r.restored, c.restored);
      EXPECT_EQ(r.withheld_in_links, c.withheld);
      EXPECT_FALSE(r.refused_shredded);
      EXPECT_FALSE(r.output_limit_exceeded);
    }
  }

  // The clock is shared with the vault so tests can move time forward. It is declared before vault
  // because members initialise in declaration order and vault is built from it.
  std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
  SessionVault vault{clock};
};

TEST_F(RehydrateTest, PlaceholdersAndLinkContexts) {
  // The rows fix the context rules. "<" opens a tag only before a letter, "/" or "!", and a quoted
  // ">" does not close it. An inline target after "](" tracks nested parentheses and ends at a
  // blank line, not at one line feed. A reference definition needs an indent of at most three
  // spaces, or a tab, and ends at its line feed. url( ignores blank lines. Schemes match in any
  // case but not glued to a word. "//" counts only at the start or after a non-alphanumeric byte,
  // with a host character after.
  check({
      {"plain", "Dear [PERSON_1], mail [EMAIL_1].", "Dear Anna Muster, mail anna@example.ch.", 2,
       0},
      {"nested_brackets", "[[PERSON_1]]", "[Anna Muster]", 1, 0},
      {"link_text_restored_target_withheld", "[[PERSON_1]](https://h/?u=[EMAIL_1])",
       "[Anna Muster](https://h/?u=[EMAIL_1])", 1, 1},
      {"unknown_placeholder", "[PERSON_2] [EMAIL_1]", "[PERSON_2] anna@example.ch", 1, 0},
      {"lower_case_look_alike", "[person_1]", "[person_1]", 0, 0},
      {"inner_spaces", "[ PERSON_1 ]", "[ PERSON_1 ]", 0, 0},
      {"unclosed", "x [PERSON_1", "x [PERSON_1", 0, 0},
      {"bracket_after", "[PERSON_1]]", "Anna Muster]", 1, 0},
      {"first_close_bracket_counts", "[x [PERSON_1]", "[x Anna Muster", 1, 0},
      {"no_placeholder", "nothing here", "nothing here", 0, 0},
      {"empty", "", "", 0, 0},

      {"html_attribute", "<img src=x?[PERSON_1]>", "<img src=x?[PERSON_1]>", 0, 1},
      {"html_quoted_gt", "<a title='a > [PERSON_1]'>", "<a title='a > [PERSON_1]'>", 0, 1},
      {"html_double_quoted_gt", "<a t=\"x>y\" h=[PERSON_1]>", "<a t=\"x>y\" h=[PERSON_1]>", 0, 1},
      {"html_after_tag", "<b>[PERSON_1]</b>", "<b>Anna Muster</b>", 1, 0},
      {"html_closing_tag", "</b [PERSON_1]>", "</b [PERSON_1]>", 0, 1},
      {"html_comment", "<!-- [PERSON_1] -->", "<!-- [PERSON_1] -->", 0, 1},
      {"html_unclosed", "<a [PERSON_1]\n\n[EMAIL_1]", "<a [PERSON_1]\n\n[EMAIL_1]", 0, 2},
      {"less_than_not_a_tag", "a < [PERSON_1]", "a < Anna Muster", 1, 0},
      {"less_than_digit", "1<2 [PERSON_1]", "1<2 Anna Muster", 1, 0},

      {"inline_target", "[x](/p/[PERSON_1]) [EMAIL_1]", "[x](/p/[PERSON_1]) anna@example.ch", 1, 1},
      {"inline_target_depth", "[x](a(b)c [PERSON_1]) [EMAIL_1]",
       "[x](a(b)c [PERSON_1]) anna@example.ch", 1, 1},
      {"inline_unclosed", "](unclosed [PERSON_1]", "](unclosed [PERSON_1]", 0, 1},
      {"inline_single_line_feed", "](a\n[PERSON_1]", "](a\n[PERSON_1]", 0, 1},
      {"inline_blank_line", "](a\n\n[PERSON_1]", "](a\n\nAnna Muster", 1, 0},
      {"inline_blank_line_crlf", "](a\r\n\r\n[PERSON_1]", "](a\r\n\r\nAnna Muster", 1, 0},
      {"inline_visible_text_outside", "[PERSON_1](x)", "Anna Muster(x)", 1, 0},

      {"reference_definition", "[ref]: /p/[PERSON_1]", "[ref]: /p/[PERSON_1]", 0, 1},
      {"reference_three_spaces", "x\n   [ref]: /p/[PERSON_1]", "x\n   [ref]: /p/[PERSON_1]", 0, 1},
      {"reference_tab", "\t[ref]: [PERSON_1]", "\t[ref]: [PERSON_1]", 0, 1},
      {"reference_four_spaces", "    [ref]: /p/[PERSON_1]", "    [ref]: /p/Anna Muster", 1, 0},
      {"reference_four_spaces_url", "    [ref]: https://h/[PERSON_1]",
       "    [ref]: https://h/[PERSON_1]", 0, 1},
      {"reference_ends_at_line_feed", "[ref]: x\n[PERSON_1]", "[ref]: x\nAnna Muster", 1, 0},
      {"reference_colon_on_later_line", "[ref] [PERSON_1]\n]: x", "[ref] Anna Muster\n]: x", 1, 0},
      {"reference_text_before", "a [ref]: [PERSON_1]", "a [ref]: Anna Muster", 1, 0},
      {"reference_is_placeholder", "[PERSON_1]: x", "[PERSON_1]: x", 0, 1},

      {"css_url", "background:URL( [PERSON_1] )", "background:URL( [PERSON_1] )", 0, 1},
      {"css_url_depth", "url(a(b) [PERSON_1]) [EMAIL_1]", "url(a(b) [PERSON_1]) anna@example.ch", 1,
       1},
      {"css_url_closed", "url(a) [PERSON_1]", "url(a) Anna Muster", 1, 0},
      {"css_url_ignores_blank_line", "url(a\n\n[PERSON_1]", "url(a\n\n[PERSON_1]", 0, 1},

      {"scheme_upper_case", "HTTPS://h/[PERSON_1]", "HTTPS://h/[PERSON_1]", 0, 1},
      {"scheme_space_ends", "see https://h/ [PERSON_1]", "see https://h/ Anna Muster", 1, 0},
      {"scheme_parenthesis_kept", "(https://h/[PERSON_1])", "(https://h/[PERSON_1])", 0, 1},
      {"scheme_glued_to_word", "xhttp://[PERSON_1]", "xhttp://[PERSON_1]", 0, 1},
      {"scheme_vertical_tab_kept", "http://h\v[PERSON_1]", "http://h\v[PERSON_1]", 0, 1},
      {"scheme_apostrophe_kept", "http://h'[PERSON_1]", "http://h'[PERSON_1]", 0, 1},
      {"scheme_without_slashes", "http:[PERSON_1]", "http:Anna Muster", 1, 0},

      {"protocol_relative", " //host/[PERSON_1]", " //host/[PERSON_1]", 0, 1},
      {"protocol_relative_at_start", "//host/[PERSON_1]", "//host/[PERSON_1]", 0, 1},
      {"protocol_relative_after_letter", "a//[PERSON_1]", "a//Anna Muster", 1, 0},
      {"protocol_relative_after_digit", "1//h/[PERSON_1]", "1//h/Anna Muster", 1, 0},
      {"protocol_relative_needs_host", "// [PERSON_1]", "// Anna Muster", 1, 0},

      {"zero_width_space_removed", "a\u200Bb", "ab", 0, 0},
      {"zero_width_space_inside_placeholder", "[PERSON\u200B_1]", "Anna Muster", 1, 0},
      {"no_break_space_becomes_space", "[PERSON_1]\u00A0x", "Anna Muster x", 1, 0},
      {"only_invisible", "\u200B\uFEFF", "", 0, 0},
      {"invalid_bytes_kept", "\xFF[PERSON_1]\xE2<a [EMAIL_1]>",
       "\xFF"
       "Anna Muster\xE2<a [EMAIL_1]>",
       1, 1},
  });
}

// The plain reading of the rules: normalise, find the contexts by trying every byte, then replace
// each vault placeholder whose "[" no context holds.
RehydrateOutcome rehydrate_plainly(std::string_view reply,
                                   const std::vector<std::pair<std::string, std::string>>& vault) {
  // The plain reading normalises first, so its contexts and every offset p refer to the normalised
  // text.
  const NormalizedText normalized = strip_and_normalize_text(reply);
  const std::string_view text = normalized.text.view();
  const std::vector<LinkContext> contexts = find_link_contexts_byte_by_byte(text);
  RehydrateOutcome out;
  std::string built;
  for (std::size_t p = 0; p < text.size();) {
    // Only a "[" starts a token, and the token runs to the first "]" after it. With no "]" ahead
    // the token stays empty and matches neither of the two keys used here.
    const std::size_t close = text[p] == '[' ? text.find(']', p + 1) : std::string_view::npos;
    const std::string_view token =
        close == std::string_view::npos ? std::string_view() : text.substr(p, close - p + 1);
    const auto entry =
        std::find_if(vault.begin(), vault.end(), [&](const auto& e) { return e.first == token; });
    // A token that is no vault key gives back only its first byte, so a later "[" inside it can
    // still start a match, as in "[x [PERSON_1]".
    if (entry == vault.end()) {
      built += text[p++];
      continue;
    }
    // Held means the "[" itself lies in some context's half-open range; where the rest of the
    // token falls does not matter.
    const bool held = std::any_of(contexts.begin(), contexts.end(),
                                  [&](const LinkContext& c) { return c.start <= p && p < c.end; });
    built += held ? token : std::string_view(entry->second);
    // Each matched placeholder raises exactly one of the two counters.
    ++(held ? out.withheld_in_links : out.restored);
    p = close + 1;
  }
  out.text = SecretString(built);
  return out;
}

// Random replies dense in link syntax, placeholders and characters normalisation changes: the
// walk that finds "["s and contexts together, and uses a normal reply as it stands, must agree
// with the plain reading.
TEST_F(RehydrateTest, AgreesWithThePlainReadingOnRandomReplies) {
  // The pairs mirror the fixture's two entries, so the plain reading and the vault know the same
  // keys.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"[PERSON_1]", "Anna Muster"}, {"[EMAIL_1]", "anna@example.ch"}};
  // The link pieces combine into the openers and closers of every context kind the rules know,
  // plus the line breaks that end some of them.
  const std::string_view link_pieces[] = {
      "<",       "a",           "[",    "]",  "(",  ")",  ":",    "/",    "//h",
      " ",       "\n",          "\n\n", "x",  "'",  "\"", "url(", "http", "s://",
      "mailto:", "javascript:", "  [",  "]:", "](", ">",  "!",    "\r\n"};
  // The reply pieces add the two placeholders and multi-byte sequences, some complete and some cut
  // short.
  const std::string_view reply_pieces[] = {"[PERSON_1]",   "[EMAIL_1]", "\xC3\xA9",    "\xC2\xA0",
                                           "\xE2\x80\x8B", "\xE2\x80",  "\xE2\x80\x93"};
  // A fixed seed and a 64-bit linear congruential step make the 2000 replies the same on every
  // run, so a failing round number can be reproduced.
  std::uint64_t state = 5;
  for (int round = 0; round < 2000; ++round) {
    std::string reply;
    for (int n = 0; n < 30; ++n) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The low bits of a power-of-two-modulus linear congruential generator repeat with short
      // periods, so only the top 31 bits are used.
      const std::uint64_t pick = state >> 33;
      // One pick in four takes a reply piece and the rest take a link piece, each indexed by the
      // remaining bits.
      reply += pick % 4 == 0 ? reply_pieces[(pick / 4) % std::size(reply_pieces)]
                             : link_pieces[(pick / 4) % std::size(link_pieces)];
    }
    const RehydrateOutcome expected = rehydrate_plainly(reply, values);
    const RehydrateOutcome r = vault.rehydrate_with_linkctx(reply);
    // ASSERT ends the test at the first disagreement, and the round number identifies the reply
    // that caused it.
    ASSERT_EQ(r.text.view(), expected.text.view()) << "round " << round;
    ASSERT_EQ(r.restored, expected.restored) << "round " << round;
    ASSERT_EQ(r.withheld_in_links, expected.withheld_in_links) << "round " << round;
  }
}

// Each scheme is followed by "x" so the URL is not empty. MailTo: and JavaScript: show that scheme
// matching ignores case.
TEST_F(RehydrateTest, EverySchemeAndEveryUrlEnd) {
  std::vector<RehydrateCase> cases;
  for (const char* scheme : {"https://", "http://", "mailto:", "ftp://", "javascript:", "data:",
                             "blob:", "file://", "ws://", "wss://", "MailTo:", "JavaScript:"}) {
    const std::string reply = std::string(scheme) + "x[PERSON_1]";
    cases.push_back({scheme, reply, reply, 0, 1});
  }
  // These eight bytes end a URL, so the placeholder after them is restored. std::to_string
  // promotes the char, so each row is named by its code, e.g. "ends_at_byte_9" for the tab.
  for (const char end : std::string_view("\t\n\f\r \"<>")) {
    const std::string reply = std::string("https://h") + end + "[PERSON_1]";
    cases.push_back({"ends_at_byte_" + std::to_string(end), reply,
                     std::string("https://h") + end + "Anna Muster", 1, 0});
  }
  check(cases);
}

// Inputs that would take quadratic time with a fresh search from every position.
TEST_F(RehydrateTest, LongRunsOfOpeners) {
  // Each run is 512 KiB, so a search restarted at every opener would rescan hundreds of kilobytes
  // hundreds of thousands of times.
  constexpr std::size_t kRun = 512 * 1024;
  std::string brackets(kRun, '[');
  std::string inline_targets;
  std::string tags;
  std::string definitions;
  // "](" and "<a" are two bytes, so half as many repeats keeps these strings as long as the
  // bracket run; the "[\n" definitions below come out half as long.
  for (std::size_t i = 0; i < kRun / 2; ++i) {
    inline_targets += "](";
    tags += "<a";
  }
  for (std::size_t i = 0; i < kRun / 4; ++i) definitions += "[\n";
  // Brackets never close into a vault key, so the trailing placeholder restores. Inline targets
  // and tags never close, so it is withheld. The "[\n" lines form no definition even with "]:" on
  // the final line, so it restores there too.
  check({
      {"brackets", brackets + "[PERSON_1]", brackets + "Anna Muster", 1, 0},
      {"brackets_closed_late", "[PERSON_1]" + brackets + "]", "Anna Muster" + brackets + "]", 1, 0},
      {"inline_targets", inline_targets + "[PERSON_1]", inline_targets + "[PERSON_1]", 0, 1},
      {"tags", tags + "[PERSON_1]", tags + "[PERSON_1]", 0, 1},
      {"definition_openers", definitions + "[PERSON_1]\n]:", definitions + "Anna Muster\n]:", 1, 0},
  });
}

// An empty vault returns the reply byte for byte, zero-width and no-break spaces included, unlike
// a live vault, which normalises.
TEST_F(RehydrateTest, EmptyVaultReturnsReplyByteForByte) {
  SessionVault empty(clock);
  const std::string reply = "a\u200B[PERSON_1]\u00A0b";
  const RehydrateOutcome r = empty.rehydrate_with_linkctx(reply);
  EXPECT_EQ(r.text.view(), reply);
  EXPECT_EQ(r.restored, 0u);
  EXPECT_FALSE(r.refused_shredded);
}

// At 1799 seconds the value is still restored. One more second makes the vault refuse, return the
// reply exactly as given without normalising, and shred itself.
TEST_F(RehydrateTest, ExpiredVaultRefusesAndIsShredded) {
  const std::string reply = "a\u200B[PERSON_1]";
  clock->advance(1799s);
  EXPECT_EQ(vault.rehydrate_with_linkctx(reply).restored, 1u);
  clock->advance(1s);
  const RehydrateOutcome r = vault.rehydrate_with_linkctx(reply);
  EXPECT_EQ(r.text.view(), reply);
  EXPECT_EQ(r.restored, 0u);
  EXPECT_EQ(r.withheld_in_links, 0u);
  EXPECT_TRUE(r.refused_shredded);
  // Already shredded by the rehydration, so there is nothing left to expire.
  EXPECT_FALSE(vault.expire_ttl_if_needed());
  EXPECT_TRUE(vault.is_shredded());
}

TEST_F(RehydrateTest, OutputLimit) {
  // "Anna Muster" is 11 bytes; "[PERSON_1]" is 10.
  struct LimitCase {
    const char* name;
    std::string reply;
    std::size_t limit;
    bool exceeded;
    // The text when not exceeded.
    std::string expected;
    std::uint64_t restored;
    std::uint64_t withheld;
  };
  const LimitCase cases[] = {
      {"restored_value_at_limit", "[PERSON_1]", 11, false, "Anna Muster", 1, 0},
      {"restored_value_past_limit", "[PERSON_1]", 10, true, "", 1, 0},
      {"withheld_placeholder_at_limit", "<a [PERSON_1]>", 14, false, "<a [PERSON_1]>", 0, 1},
      {"withheld_placeholder_past_limit", "<a [PERSON_1]>", 13, true, "", 0, 1},
      {"restored_and_withheld_past_limit", "[EMAIL_1] <a [PERSON_1]>", 20, true, "", 1, 1},
      {"no_placeholder_longer_than_limit", "abc\u200B", 2, false, "abc", 0, 0},
      {"unknown_placeholder_longer_than_limit", "[PERSON_7] x", 3, false, "[PERSON_7] x", 0, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RehydrateOutcome r = vault.rehydrate_with_linkctx(c.reply, c.limit);
    EXPECT_EQ(r.output_limit_exceeded, c.exceeded);
    EXPECT_EQ(r.text.view(), c.expected);
    EXPECT_EQ(r.restored, c.restored);
    EXPECT_EQ(r.withheld_in_links, c.withheld);
    EXPECT_FALSE(r.refused_shredded);
  }
}

// Callers count what a refused output would have restored, so a refusal must plan exactly what a
// large enough limit builds.
TEST_F(RehydrateTest, OneByteOverTheLimitReportsTheCountsOfTheBuiltOutput) {
  // The 3000-byte value makes the third reply's output long, so the one-byte boundary is checked
  // on a large build as well as on short ones.
  const std::string long_value(3000, 'v');
  ASSERT_EQ(vault.allocate_or_record("SECRET::v", "SECRET", long_value, "L3", "v", {}),
            "[SECRET_1]");
  const std::string replies[] = {
      "Dear [PERSON_1], mail [EMAIL_1].",
      "[[PERSON_1]](https://h/?u=[EMAIL_1]) and <a [PERSON_1]>",
      "a\u200B[SECRET_1] [SECRET_1] [x](/[SECRET_1]) [PERSON_7]",
      "<img src=[PERSON_1]>",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    const RehydrateOutcome built = vault.rehydrate_with_linkctx(reply, kRehydrateOutputLimit);
    ASSERT_FALSE(built.output_limit_exceeded);
    ASSERT_GT(built.restored + built.withheld_in_links, 0u);
    // One byte under the built size is the largest limit that must refuse, and the size itself
    // must succeed. Together these pin the test to output size greater than limit.
    const RehydrateOutcome refused = vault.rehydrate_with_linkctx(reply, built.text.size() - 1);
    EXPECT_TRUE(refused.output_limit_exceeded);
    EXPECT_TRUE(refused.text.empty());
    // A refused result keeps no buffer: its capacity equals a default SecretString's, so no partly
    // built text stays allocated.
    EXPECT_EQ(refused.text.capacity(), SecretString().capacity());
    EXPECT_EQ(refused.restored, built.restored);
    EXPECT_EQ(refused.withheld_in_links, built.withheld_in_links);
    const RehydrateOutcome exact = vault.rehydrate_with_linkctx(reply, built.text.size());
    EXPECT_FALSE(exact.output_limit_exceeded);
    EXPECT_EQ(exact.text.view(), built.text.view());
  }
}

TEST_F(RehydrateTest, LongValuesPastTheDefaultLimitBuildNothing) {
  ASSERT_EQ(vault.allocate_or_record("SECRET::k", "SECRET", std::string(4096, 'k'), "L3", "v", {}),
            "[SECRET_1]");
  std::string reply;
  // 300 copies of a 4096-byte value build over 1.2 MB. The default limit refuses that, yet all 300
  // restorations are still counted and no buffer is kept.
  for (int i = 0; i < 300; ++i) reply += "[SECRET_1] ";
  const RehydrateOutcome r = vault.rehydrate_with_linkctx(reply);
  EXPECT_TRUE(r.output_limit_exceeded);
  EXPECT_TRUE(r.text.empty());
  EXPECT_EQ(r.text.capacity(), SecretString().capacity());
  EXPECT_EQ(r.restored, 300u);
}

// The limit bounds what rehydration builds from the vault, nothing else: a refusing vault, an
// empty one or a reply without the vault's placeholders gives the reply back at any length.
TEST_F(RehydrateTest, RepliesWithoutAnythingToRestoreIgnoreTheLimit) {
  // With a limit of only 4 bytes every reply here is longer than the limit, yet none is refused
  // for length.
  enum class VaultState { kEmpty, kLive, kShredded };
  struct Case {
    const char* name;
    VaultState state;
    std::string reply;
    std::string expected;
    bool refused;
  };
  const Case cases[] = {
      {"empty_vault", VaultState::kEmpty, "a\u200B[PERSON_1] b", "a\u200B[PERSON_1] b", false},
      {"no_vault_placeholder", VaultState::kLive, "a\u200B[PERSON_2] b", "a[PERSON_2] b", false},
      {"shredded", VaultState::kShredded, "a\u200B[PERSON_1] b", "a\u200B[PERSON_1] b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh empty vault is made on each pass, but the shredded case destroys the fixture vault.
    // It must stay last, or any live row after it would meet a shredded vault.
    SessionVault empty(clock);
    if (c.state == VaultState::kShredded) vault.crypto_shred();
    SessionVault& target = c.state == VaultState::kEmpty ? empty : vault;
    // Only the live vault normalises: "no_vault_placeholder" expects the zero-width character
    // gone, while the empty and shredded vaults return the reply untouched.
    const RehydrateOutcome r = target.rehydrate_with_linkctx(c.reply, 4);
    EXPECT_EQ(r.text.view(), c.expected);
    EXPECT_FALSE(r.output_limit_exceeded);
    EXPECT_EQ(r.refused_shredded, c.refused);
    EXPECT_EQ(r.restored + r.withheld_in_links, 0u);
  }
}

// Expiry is checked before the limit. A reply longer than the default limit comes back unchanged,
// with refused_shredded set and the limit flag clear.
TEST_F(RehydrateTest, ExpiredVaultRefusesLongRepliesUnchanged) {
  clock->advance(kVaultTtl);
  const std::string reply = std::string(kRehydrateOutputLimit, 'x') + "[PERSON_1]";
  const RehydrateOutcome r = vault.rehydrate_with_linkctx(reply);
  EXPECT_TRUE(r.refused_shredded);
  EXPECT_FALSE(r.output_limit_exceeded);
  EXPECT_EQ(r.text.view(), reply);
}

}  // namespace
}  // namespace quivra_core::vault
