#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/child_process.hpp"
#include "platform/x11/scripted_owner.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::Reply;
using quivra_x11_test::ScriptedOwner;

constexpr std::size_t kCap = 524'288;

// An owner's script and what the session reads of it.
struct ForeignRow {
  std::string name;
  std::map<std::string, Reply> script;
  TextStatus status;
  std::string text;
};

class X11SessionRead : public quivra_x11_test::SessionTest {
 protected:
  // Waits until another client's takeover has reached the session.
  bool count_moves_from(std::int64_t before) {
    return eventually([&] { return session_->change_count() != before; });
  }

  // The text once the owner has answered: a call that runs out of time leaves the request in
  // flight, and the next call takes up the answer, so a busy machine only costs more calls.
  TextRead settled_text() {
    TextRead read = session_->text(kCap);
    for (int call = 1; read.status == TextStatus::timed_out && call < kSettleCalls; ++call) {
      read = session_->text(kCap);
    }
    return read;
  }

  // Each row's owner takes the clipboard in turn; its settled text is what the row says, and
  // `then` sees the owner afterwards.
  void expect_settled_reads(const std::vector<ForeignRow>& rows,
                            const std::function<void(const ScriptedOwner&)>& then = {}) {
    for (const ForeignRow& row : rows) {
      SCOPED_TRACE(row.name);
      const std::int64_t before = session_->change_count();
      const ScriptedOwner owner(row.script);
      ASSERT_TRUE(owner.owns());
      ASSERT_TRUE(count_moves_from(before));
      const TextRead got = settled_text();
      EXPECT_EQ(got.status, row.status);
      EXPECT_EQ(got.text.view(), row.text);
      if (then) then(owner);
    }
  }

  static constexpr int kSettleCalls = 10;
};

Reply property(std::string bytes) {
  Reply reply;
  reply.bytes = std::move(bytes);
  return reply;
}

Reply incr(std::string bytes, std::size_t announced = 0) {
  Reply reply;
  reply.mode = Reply::Mode::incr;
  reply.bytes = std::move(bytes);
  reply.chunk = 64 * 1024;
  reply.announced = announced;
  return reply;
}

Reply with_mode(Reply::Mode mode, std::string bytes = "text") {
  Reply reply;
  reply.mode = mode;
  reply.bytes = std::move(bytes);
  reply.chunk = 64 * 1024;
  return reply;
}

// Answers after `delay_ms`.
Reply after_ms(int delay_ms, Reply reply) {
  reply.delay_ms = delay_ms;
  return reply;
}

// INCR sending a byte every `every_ms` for `for_ms`, then a chunk in 16-bit items.
Reply trickle(int every_ms, int for_ms) {
  Reply reply = with_mode(Reply::Mode::trickle, "");
  reply.announced = 1;
  reply.every_ms = every_ms;
  reply.for_ms = for_ms;
  return reply;
}

TEST_F(X11SessionRead, ForeignTextIsReadWithinSizeAndTime) {
  const std::string at_cap(kCap, 'a');
  const std::string over_cap(kCap + 1, 'a');
  Reply wrong_format;
  wrong_format.format = 32;
  wrong_format.bytes = "abcd";
  Reply huge_targets;
  huge_targets.atoms = {"UTF8_STRING"};
  huge_targets.filler = 200'000;
  // One more than a session reads, the text form last.
  Reply targets_past_cap;
  targets_past_cap.atoms.assign(SessionOptions{}.max_targets, "INTEGER");
  targets_past_cap.atoms.push_back("UTF8_STRING");
  // Lists naming no plain-text form, from owners that still hand over text when asked for one,
  // as xclip, xsel and GTK ask without looking at the list.
  Reply protocol_only;
  protocol_only.atoms = {"TARGETS", "TIMESTAMP"};
  Reply empty_list;
  empty_list.format = 32;
  Reply image_only;
  image_only.atoms = {"TARGETS", "TIMESTAMP", "image/png"};
  Reply files_only;
  files_only.atoms = {"TARGETS", "text/uri-list", "x-special/gnome-copied-files"};
  // The one form an owner holds, sent whatever is asked, as xclip does; a large one by INCR.
  Reply png_whatever_asked = property("\x89PNG\r\n");
  png_whatever_asked.type = "image/png";
  Reply png_past_cap = property("\x89PNG" + over_cap);
  png_past_cap.type = "image/png";
  Reply png_past_cap_by_incr = incr("\x89PNG" + over_cap);
  png_past_cap_by_incr.type = "image/png";

  const std::vector<ForeignRow> rows = {
      {"UTF8_STRING",
       {{"UTF8_STRING", property("Z\xC3\xBCrich")}},
       TextStatus::text,
       "Z\xC3\xBCrich"},
      {"UTF8_STRING preferred",
       {{"UTF8_STRING", property("utf8")}, {"STRING", property("latin")}},
       TextStatus::text,
       "utf8"},
      {"text/plain;charset=utf-8 next",
       {{"text/plain;charset=utf-8", property("plain")}, {"STRING", property("latin")}},
       TextStatus::text,
       "plain"},
      {"STRING as Latin-1", {{"STRING", property("Z\xFCrich")}}, TextStatus::text, "Z\xC3\xBCrich"},
      {"ill-formed UTF-8 replaced",
       {{"UTF8_STRING", property("a\xFF!")}},
       TextStatus::text,
       "a\xEF\xBF\xBD!"},
      {"refused UTF8_STRING falls back",
       {{"UTF8_STRING", with_mode(Reply::Mode::refuse)}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"no TARGETS answer, asked directly",
       {{"TARGETS", with_mode(Reply::Mode::refuse)}, {"UTF8_STRING", property("direct")}},
       TextStatus::text,
       "direct"},
      {"huge TARGETS list read in part",
       {{"TARGETS", huge_targets}, {"UTF8_STRING", property("listed")}},
       TextStatus::text,
       "listed"},
      {"text form beyond the TARGETS read, asked directly",
       {{"TARGETS", targets_past_cap}, {"UTF8_STRING", property("past the cap")}},
       TextStatus::text,
       "past the cap"},
      {"protocol targets only, asked directly",
       {{"TARGETS", protocol_only}, {"UTF8_STRING", property("unnamed")}},
       TextStatus::text,
       "unnamed"},
      {"empty list, asked directly",
       {{"TARGETS", empty_list}, {"STRING", property("unnamed")}},
       TextStatus::text,
       "unnamed"},
      {"image listed alone, UTF8_STRING given",
       {{"TARGETS", image_only},
        {"image/png", property("\x89PNG")},
        {"UTF8_STRING", property("anna.meier@example.ch")}},
       TextStatus::text,
       "anna.meier@example.ch"},
      {"files listed alone, STRING given",
       {{"TARGETS", files_only}, {"STRING", property("Z\xFCrich")}},
       TextStatus::text,
       "Z\xC3\xBCrich"},
      {"image listed alone, sent as UTF8_STRING",
       {{"TARGETS", image_only},
        {"image/png", png_whatever_asked},
        {"UTF8_STRING", png_whatever_asked},
        {"text/plain;charset=utf-8", png_whatever_asked},
        {"STRING", png_whatever_asked}},
       TextStatus::absent,
       ""},
      {"image listed alone, every form asked refused",
       {{"TARGETS", image_only}, {"image/png", property("\x89PNG")}},
       TextStatus::absent,
       ""},
      // However large: such an answer is no text, whatever its size.
      {"image listed alone, sent past the cap as UTF8_STRING",
       {{"TARGETS", image_only}, {"UTF8_STRING", png_past_cap}},
       TextStatus::absent,
       ""},
      {"image listed alone, sent past the cap by INCR as UTF8_STRING",
       {{"TARGETS", image_only}, {"UTF8_STRING", png_past_cap_by_incr}},
       TextStatus::absent,
       ""},
      {"protocol targets only, text past the cap",
       {{"TARGETS", protocol_only}, {"UTF8_STRING", property(over_cap)}},
       TextStatus::too_large,
       ""},
      {"protocol targets only, text past the cap by INCR",
       {{"TARGETS", protocol_only}, {"UTF8_STRING", incr(over_cap)}},
       TextStatus::too_large,
       ""},
      {"cap in one property", {{"UTF8_STRING", property(at_cap)}}, TextStatus::text, at_cap},
      {"over the cap in one property",
       {{"UTF8_STRING", property(over_cap)}},
       TextStatus::too_large,
       ""},
      {"cap by INCR", {{"UTF8_STRING", incr(at_cap)}}, TextStatus::text, at_cap},
      {"over the cap by INCR announcement",
       {{"UTF8_STRING", incr(over_cap)}},
       TextStatus::too_large,
       ""},
      {"INCR sending more than announced",
       {{"UTF8_STRING", incr(over_cap, 16)}},
       TextStatus::too_large,
       ""},
      {"endless INCR",
       {{"UTF8_STRING", with_mode(Reply::Mode::endless)}},
       TextStatus::too_large,
       ""},
      // The owner's window goes, and with it the item.
      {"owner vanishes mid-INCR",
       {{"UTF8_STRING", with_mode(Reply::Mode::vanish, std::string(kCap, 'v'))}},
       TextStatus::absent,
       ""},
      {"owner never answers",
       {{"UTF8_STRING", with_mode(Reply::Mode::silent)}},
       TextStatus::timed_out,
       ""},
      {"wrong property format", {{"UTF8_STRING", wrong_format}}, TextStatus::absent, ""},
      // A real image copy: it refuses the plain forms asked anyway.
      {"image only", {{"image/png", property("\x89PNG")}}, TextStatus::absent, ""},
  };
  for (const ForeignRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::int64_t before = session_->change_count();
    const ScriptedOwner owner(row.script);
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(count_moves_from(before));
    // However the owner behaves, the reads end without waiting for it.
    auto read = std::async(std::launch::async, [&] {
      return row.status == TextStatus::timed_out ? session_->text(kCap) : settled_text();
    });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(kSettleCalls * 10)), std::future_status::ready);
    const TextRead got = read.get();
    EXPECT_EQ(got.status, row.status);
    EXPECT_EQ(got.text.size(), row.text.size());
    EXPECT_TRUE(got.text == row.text);
  }
}

// An answer in 16-bit items, which no text comes in.
// A transfer the session gives up is still taken to its end, as a reader that reads it would: an
// owner that serves one transfer at a time (as xclip does) serves the next reader then.
TEST_F(X11SessionRead, ATransferGivenUpIsEndedForItsOwner) {
  const std::string over_cap(kCap + 1, 'a');
  Reply image_only;
  image_only.atoms = {"TARGETS", "TIMESTAMP", "image/png"};
  Reply png_by_incr = incr("\x89PNG" + over_cap);
  png_by_incr.type = "image/png";
  const std::vector<ForeignRow> rows = {
      {"over the cap by announcement",
       {{"UTF8_STRING", incr(over_cap)}},
       TextStatus::too_large,
       ""},
      {"more than announced", {{"UTF8_STRING", incr(over_cap, 16)}}, TextStatus::too_large, ""},
      {"an image sent for a form not listed",
       {{"TARGETS", image_only}, {"image/png", png_by_incr}, {"UTF8_STRING", png_by_incr}},
       TextStatus::absent,
       ""},
  };
  expect_settled_reads(rows, [](const ScriptedOwner& owner) {
    EXPECT_TRUE(eventually([&] { return owner.transfers_ended() == 1; }));
  });
}

Reply sixteen_bit(std::string bytes) {
  Reply reply = property(std::move(bytes));
  reply.format = 16;
  return reply;
}

TEST_F(X11SessionRead, AFormGivingNoTextGivesWayToTheNext) {
  const std::vector<ForeignRow> rows = {
      {"empty UTF8_STRING",
       {{"UTF8_STRING", property("")}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"blank UTF8_STRING",
       {{"UTF8_STRING", property(" \n\t")}, {"text/plain", property("plain")}},
       TextStatus::text,
       "plain"},
      {"INCR UTF8_STRING ending at once",
       {{"UTF8_STRING", incr("", 16)}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"UTF8_STRING in 16-bit items",
       {{"UTF8_STRING", sixteen_bit("utf8")}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"INCR chunk in 16-bit items",
       {{"UTF8_STRING", trickle(10, 0)}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      // A copy of white space stays a copy of white space.
      {"every form blank",
       {{"UTF8_STRING", property(" ")}, {"text/plain", property("")}, {"STRING", property("\t")}},
       TextStatus::text,
       " "},
      // What the refused form held is unknown: no reading.
      {"blank beside a refused form",
       {{"UTF8_STRING", property(" ")}, {"STRING", with_mode(Reply::Mode::refuse)}},
       TextStatus::absent,
       ""},
      {"blank beside a form in 16-bit items",
       {{"UTF8_STRING", sixteen_bit("utf8")}, {"STRING", property(" ")}},
       TextStatus::absent,
       ""},
  };
  expect_settled_reads(rows);
}

// Short limits for owners that hold a read as long as they are let.
constexpr SessionOptions kBriefOptions{std::chrono::milliseconds(100),
                                       std::chrono::milliseconds(400), 1024};

// "text/plain" with the letters of `n`'s bits in upper case: one form, spelt anew.
std::string text_plain_spelling(std::size_t n) {
  std::string name = "text/plain";
  for (std::size_t i = 0, bit = 0; i < name.size(); ++i) {
    if (name[i] == '/') continue;
    if ((n >> bit++) & 1U) name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }
  return name;
}

TEST_F(X11SessionRead, AReadAsksEachFormOnceWithinOneDeadline) {
  auto opened = X11Session::open(quivra_x11_test::test_display_name(), kBriefOptions);
  ASSERT_TRUE(opened) << opened.error();
  X11Session& session = **opened;

  // Refusals within the reply wait: a read asking every spelling would go on and on.
  std::vector<std::string> plain_spellings;
  std::map<std::string, Reply> spellings;
  for (std::size_t n = 0; n < 100; ++n) {
    plain_spellings.push_back(text_plain_spelling(n));
    spellings.emplace(plain_spellings.back(), after_ms(20, with_mode(Reply::Mode::refuse)));
  }
  // Progress within the reply wait on every form, then a refusal, form after form.
  const std::vector<std::string> plain_names = {"UTF8_STRING",
                                                "text/plain;charset=utf-8",
                                                "text/plain;charset=UTF-8",
                                                "text/plain;charset=utf8",
                                                "text/plain; charset=utf-8",
                                                "text/plain",
                                                "COMPOUND_TEXT",
                                                "TEXT",
                                                "STRING"};
  std::map<std::string, Reply> trickles;
  for (const std::string& name : plain_names) trickles.emplace(name, trickle(30, 150));

  struct Row {
    std::string name;
    std::map<std::string, Reply> script;
    std::vector<TextStatus> outcomes;
    int max_requests;                   // all targets, TARGETS too
    std::vector<std::string> one_form;  // spellings asked once between them
  };
  const std::vector<Row> rows = {
      {"100 spellings of text/plain refused late",
       spellings,
       {TextStatus::absent, TextStatus::timed_out},
       2,
       plain_spellings},
      {"nine plain names trickling by INCR",
       trickles,
       {TextStatus::timed_out},
       7,
       {plain_names.begin() + 1, plain_names.begin() + 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::int64_t before = session.change_count();
    const ScriptedOwner owner(row.script);
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(eventually([&] { return session.change_count() != before; }));
    const TextStatus status = session.text(kCap).status;
    EXPECT_NE(std::find(row.outcomes.begin(), row.outcomes.end(), status), row.outcomes.end());
    EXPECT_LE(owner.total_requests(), row.max_requests);
    for (const auto& [target, reply] : row.script) {
      EXPECT_LE(owner.requests(target), 1) << target;
    }
    int form_requests = 0;
    for (const std::string& name : row.one_form) form_requests += owner.requests(name);
    EXPECT_LE(form_requests, 1);
  }
}

TEST_F(X11SessionRead, EveryReadOfASilentOwnerEndsTimedOut) {
  auto opened = X11Session::open(quivra_x11_test::test_display_name(), kBriefOptions);
  ASSERT_TRUE(opened) << opened.error();
  X11Session& session = **opened;
  const std::int64_t before = session.change_count();
  const ScriptedOwner owner({{"TARGETS", with_mode(Reply::Mode::silent)},
                             {"x-kde-passwordManagerHint", trickle(30, 60'000)}});
  ASSERT_TRUE(eventually([&] { return session.change_count() != before; }));
  EXPECT_EQ(session.target_names(), std::unexpected(OwnerTimedOut{}));
  EXPECT_EQ(session.small_value("x-kde-passwordManagerHint", 64), std::unexpected(OwnerTimedOut{}));
  EXPECT_EQ(session.text(kCap).status, TextStatus::timed_out);
}

// An owner answering under `type` (xclip answers TEXT with the type TEXT, and sends what it is
// given as it is).
Reply typed(std::string type, std::string bytes) {
  Reply reply = property(std::move(bytes));
  reply.type = std::move(type);
  return reply;
}

TEST_F(X11SessionRead, EveryPlainTextFormIsReadPreferringUtf8) {
  const std::string zurich = "Z\xC3\xBCrich";
  // "Zürich" in COMPOUND_TEXT: Latin-1 is its default right half.
  const std::string zurich_latin1 = "Z\xFCrich";
  // "€ 5" with the euro sign in a UTF-8 segment, as Xlib encodes what no charset of it holds.
  const std::string euro_compound = "\x1B%G\xE2\x82\xAC\x1B%@ 5";
  // A terminal's copy through `xclip -t TEXT`: UTF-8 with a colour reset, answered as TEXT.
  const std::string terminal_copy =
      "Gr\xC3\xBCsse aus Z\xC3\xBCrich \x1B[0m mail anna.meier@example.ch";
  const std::vector<ForeignRow> rows = {
      {"COMPOUND_TEXT in Latin-1",
       {{"COMPOUND_TEXT", property(zurich_latin1)}},
       TextStatus::text,
       zurich},
      {"COMPOUND_TEXT with a UTF-8 segment",
       {{"COMPOUND_TEXT", property(euro_compound)}},
       TextStatus::text,
       "\xE2\x82\xAC 5"},
      {"TEXT answered as TEXT, UTF-8 bytes",
       {{"TEXT", property(zurich)}},
       TextStatus::text,
       zurich},
      {"TEXT answered as TEXT, compound bytes",
       {{"TEXT", property(euro_compound)}},
       TextStatus::text,
       "\xE2\x82\xAC 5"},
      {"TEXT answered as TEXT, UTF-8 with a terminal escape",
       {{"TEXT", typed("TEXT", terminal_copy)}},
       TextStatus::text,
       terminal_copy},
      {"COMPOUND_TEXT answered with UTF-8 bytes",
       {{"COMPOUND_TEXT", typed("COMPOUND_TEXT", zurich)}},
       TextStatus::text,
       zurich},
      {"unreadable COMPOUND_TEXT falls back to the next form",
       {{"COMPOUND_TEXT", property("\x1B$(B\x30\x42")}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"TEXT answered as STRING",
       {{"TEXT", typed("STRING", zurich_latin1)}},
       TextStatus::text,
       zurich},
      {"TEXT answered as COMPOUND_TEXT",
       {{"TEXT", typed("COMPOUND_TEXT", euro_compound)}},
       TextStatus::text,
       "\xE2\x82\xAC 5"},
      {"text/plain as UTF-8", {{"text/plain", property(zurich)}}, TextStatus::text, zurich},
      {"text/plain as Latin-1 when not UTF-8",
       {{"text/plain", property(zurich_latin1)}},
       TextStatus::text,
       zurich},
      {"charset in upper case",
       {{"text/plain;charset=UTF-8", property(zurich)}},
       TextStatus::text,
       zurich},
      {"charset after a space",
       {{"text/plain; charset=utf-8", property(zurich)}},
       TextStatus::text,
       zurich},
      {"UTF-8 charset before text/plain",
       {{"text/plain", property("plain")}, {"text/plain;charset=UTF-8", property("utf8")}},
       TextStatus::text,
       "utf8"},
      {"text/plain before COMPOUND_TEXT",
       {{"COMPOUND_TEXT", property("compound")}, {"text/plain", property("plain")}},
       TextStatus::text,
       "plain"},
      {"COMPOUND_TEXT before TEXT and STRING",
       {{"STRING", property("latin")},
        {"TEXT", property("text")},
        {"COMPOUND_TEXT", property("compound")}},
       TextStatus::text,
       "compound"},
      {"TEXT before STRING",
       {{"STRING", property("latin")}, {"TEXT", property("text")}},
       TextStatus::text,
       "text"},
      {"refused form falls back to the next",
       {{"COMPOUND_TEXT", with_mode(Reply::Mode::refuse)}, {"STRING", property("latin")}},
       TextStatus::text,
       "latin"},
      {"compound text measured after conversion",
       {{"COMPOUND_TEXT", property(std::string(kCap, '\xFC'))}},
       TextStatus::too_large,
       ""},
      {"HTML is no plain text", {{"text/html", property("<b>x</b>")}}, TextStatus::absent, ""},
      {"other charsets are not guessed",
       {{"text/plain;charset=iso-8859-1", property(zurich_latin1)}},
       TextStatus::absent,
       ""},
  };
  expect_settled_reads(rows);
}

TEST_F(X11SessionRead, ALateOwnerIsReadByALaterCallNotTakenForEmpty) {
  // The product's limits: an owner answering after 700 ms outlasts a call's wait.
  auto opened = X11Session::open(quivra_x11_test::test_display_name());
  ASSERT_TRUE(opened) << opened.error();
  X11Session& session = **opened;
  struct Row {
    std::string delay;
    TextStatus settled;
    int calls;  // a silent owner is asked a few times; a late one until its answer is in
  };
  for (const Row& row :
       {Row{"700", TextStatus::text, kSettleCalls}, Row{"never", TextStatus::timed_out, 3}}) {
    SCOPED_TRACE(row.delay);
    const std::int64_t before = session.change_count();
    ChildProcess owner(quivra_x11_test::slow_owner_copy(row.delay, "Z\xC3\xBCrich"));
    ASSERT_TRUE(eventually([&] { return owner.output() == "owner\n"; }));
    ASSERT_TRUE(eventually([&] { return session.change_count() != before; }));

    TextRead read = session.text(kCap);
    for (int call = 1; read.status == TextStatus::timed_out && call < row.calls; ++call) {
      read = session.text(kCap);
    }
    EXPECT_EQ(read.status, row.settled);
    EXPECT_TRUE(read.text == (row.settled == TextStatus::text ? "Z\xC3\xBCrich" : ""));
    if (row.settled == TextStatus::timed_out) {
      EXPECT_EQ(session.target_names(), std::unexpected(OwnerTimedOut{}));
    }
  }
  // Every answer, the list's too, comes after the reply wait.
  const std::int64_t before = session.change_count();
  Reply targets = after_ms(700, Reply{});
  targets.atoms = {"TARGETS", "UTF8_STRING"};
  const ScriptedOwner owner(
      {{"TARGETS", targets}, {"UTF8_STRING", after_ms(700, property("Z\xC3\xBCrich"))}});
  ASSERT_TRUE(eventually([&] { return session.change_count() != before; }));
  TextRead read = session.text(kCap);
  for (int call = 1; read.status == TextStatus::timed_out && call < kSettleCalls; ++call) {
    read = session.text(kCap);
  }
  EXPECT_EQ(read.status, TextStatus::text);
  EXPECT_TRUE(read.text == "Z\xC3\xBCrich");
}

TEST_F(X11SessionRead, TargetNamesOfAHugeListAreBounded) {
  Reply huge_targets;
  huge_targets.atoms = {"TARGETS", "UTF8_STRING", "image/png"};
  huge_targets.filler = 200'000;
  const std::int64_t before = session_->change_count();
  const ScriptedOwner owner({{"TARGETS", huge_targets}});
  ASSERT_TRUE(count_moves_from(before));
  const TargetList list = session_->target_names().value();
  const std::vector<std::string>& names = list.names;
  EXPECT_LE(names.size(), SessionOptions{}.max_targets);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"TARGETS", "UTF8_STRING", "image/png"}));
  EXPECT_TRUE(list.unlisted);
}

// Forms of text may hide only where the owner would not list its targets: a refusal, a list in a
// shape we do not read, or one cut at the cap. An empty list, or one of protocol targets only, is
// an answer.
TEST_F(X11SessionRead, TargetNamesTellWhenTheOwnerDidNotListThemAll) {
  Reply past_cap;
  past_cap.atoms.assign(SessionOptions{}.max_targets, "INTEGER");
  past_cap.atoms.push_back("COMPOUND_TEXT");
  Reply at_cap;
  at_cap.atoms.assign(SessionOptions{}.max_targets - 1, "INTEGER");
  at_cap.atoms.push_back("COMPOUND_TEXT");
  Reply empty_list;
  empty_list.format = 32;
  Reply protocol_only;
  protocol_only.atoms = {"TARGETS", "TIMESTAMP"};
  struct Row {
    std::string name;
    Reply targets;
    bool unlisted;
    std::size_t names;
  };
  const std::vector<Row> rows = {
      {"refused", with_mode(Reply::Mode::refuse), true, 0},
      {"in 8-bit items", property("UTF8_STRING"), true, 0},
      {"one past the cap", past_cap, true, SessionOptions{}.max_targets},
      {"up to the cap", at_cap, false, SessionOptions{}.max_targets},
      {"empty", empty_list, false, 0},
      {"protocol targets only", protocol_only, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::int64_t before = session_->change_count();
    const ScriptedOwner owner({{"TARGETS", row.targets}});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(count_moves_from(before));
    const auto list = session_->target_names();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->unlisted, row.unlisted);
    EXPECT_EQ(list->names.size(), row.names);
  }
  // No owner at all is an empty clipboard, not a refusal.
  { const ScriptedOwner gone({{"UTF8_STRING", property("gone soon")}}); }
  EXPECT_TRUE(eventually([&] { return session_->target_names() == TargetList{}; }));
}

// The calls of one read share its deadline: one that an owner held until then leaves the next
// none of its own, however soon the owner would answer it.
TEST_F(X11SessionRead, CallsSharingADeadlineEndByIt) {
  const std::int64_t before = session_->change_count();
  const ScriptedOwner owner({{"x-kde-passwordManagerHint", trickle(30, 60'000)},
                             {"UTF8_STRING", after_ms(200, property("Z\xC3\xBCrich"))}});
  ASSERT_TRUE(count_moves_from(before));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const auto list = session_->target_names(deadline);
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(std::find(list->names.begin(), list->names.end(), "UTF8_STRING"), list->names.end());
  EXPECT_EQ(session_->small_value("x-kde-passwordManagerHint", 64, deadline),
            std::unexpected(OwnerTimedOut{}));
  EXPECT_EQ(session_->text(kCap, deadline).status, TextStatus::timed_out);
  EXPECT_LE(owner.requests("UTF8_STRING"), 1);
  // A call of its own gets its own time, and the answer that came meanwhile.
  EXPECT_TRUE(settled_text().text == "Z\xC3\xBCrich");
}

TEST_F(X11SessionRead, SmallTypedValuesAreReadUpToTheirLimit) {
  const std::int64_t before = session_->change_count();
  const ScriptedOwner owner(
      {{"x-kde-passwordManagerHint", property("secret")}, {"UTF8_STRING", property("hunter2")}});
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->small_value("x-kde-passwordManagerHint", 64), "secret");
  EXPECT_EQ(session_->small_value("x-kde-passwordManagerHint", 5), std::nullopt);
  EXPECT_EQ(session_->small_value("application/x-other", 64), std::nullopt);
}

TEST_F(X11SessionRead, EachOutsideCopyMovesTheCountOnce) {
  const std::int64_t before = session_->change_count();
  ChildProcess first(quivra_x11_test::xclip_copy(), "Z\xC3\xBCrich");
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->change_count(), before + 1);
  EXPECT_TRUE(session_->text(kCap).text == "Z\xC3\xBCrich");
  EXPECT_EQ(session_->change_count(), before + 1);

  ChildProcess second(quivra_x11_test::xclip_copy(), "Bern");
  ASSERT_TRUE(count_moves_from(before + 1));
  EXPECT_EQ(session_->change_count(), before + 2);
  EXPECT_TRUE(session_->text(kCap).text == "Bern");
}

TEST_F(X11SessionRead, AnOwnerThatGoesAwayMovesTheCount) {
  auto copier = std::make_unique<ChildProcess>(quivra_x11_test::xclip_copy(), "gone soon");
  ASSERT_TRUE(eventually([&] { return session_->text(kCap).status == TextStatus::text; }));
  const std::int64_t before = session_->change_count();
  copier.reset();
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->change_count(), before + 1);
  EXPECT_EQ(session_->text(kCap).status, TextStatus::absent);
}

// Each outside change names the window behind it, so the watcher tells a program that keeps
// changing the clipboard from another that copies: an owner taking the clipboard again is the same
// owner, another one is not, and an owner going away leaves none.
TEST_F(X11SessionRead, EachOutsideChangeNamesItsOwnerWindow) {
  std::int64_t before = session_->change_count();
  const ScriptedOwner first({{"UTF8_STRING", with_mode(Reply::Mode::retake)}});
  ASSERT_TRUE(first.owns());
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->clipboard_owner(), first.window());

  before = session_->change_count();
  // It takes the clipboard again as it answers.
  (void)session_->text(kCap);
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->clipboard_owner(), first.window());

  before = session_->change_count();
  auto second = std::make_unique<ScriptedOwner>(
      std::map<std::string, Reply>{{"UTF8_STRING", property("Bern")}});
  ASSERT_TRUE(second->owns());
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->clipboard_owner(), second->window());
  EXPECT_NE(second->window(), first.window());

  before = session_->change_count();
  second.reset();
  ASSERT_TRUE(count_moves_from(before));
  EXPECT_EQ(session_->clipboard_owner(), std::nullopt);
}

// A copy is told apart by the window active when it was noticed, however soon after a focus
// change it comes: the window before must not lend it its rules.
TEST_F(X11SessionRead, ACopyRightAfterAFocusChangeNamesTheNewWindow) {
  quivra_x11_test::TestWindows windows;
  const unsigned long browser = windows.create({"firefox", std::nullopt, std::nullopt});
  const unsigned long writer = windows.create({"gedit", std::nullopt, std::nullopt});
  // Kept, so that only each new copy moves the count.
  std::vector<std::unique_ptr<ScriptedOwner>> copiers;
  for (int round = 0; round < 20; ++round) {
    const bool in_browser = round % 2 == 0;
    windows.activate(in_browser ? browser : writer);
    const std::int64_t before = session_->change_count();
    copiers.push_back(std::make_unique<ScriptedOwner>(
        std::map<std::string, Reply>{{"UTF8_STRING", property("x")}}));
    ASSERT_TRUE(count_moves_from(before));
    const std::optional<ActiveWindow> active = session_->active_window();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->window_class, in_browser ? "firefox" : "gedit") << "round " << round;
  }
}

// A window manager moving the focus sets no active window for a moment on the way: the window
// left stays in front meanwhile, so the moment is no switch to nothing that would answer a paste
// under way there with another item. A copy made in that moment is nobody's all the same: the
// window left (a password manager) must not lend it its rules.
TEST_F(X11SessionRead, FocusPassingThroughNoWindowKeepsTheWindowLeft) {
  SessionOptions options = quivra_x11_test::kPatientOptions;
  options.focus_gap = std::chrono::hours(1);
  auto opened = X11Session::open(quivra_x11_test::test_display_name(), options);
  ASSERT_TRUE(opened) << opened.error();
  session_ = std::move(*opened);
  quivra_x11_test::TestWindows windows;
  const unsigned long browser = windows.create({"firefox", std::nullopt, std::nullopt});
  const unsigned long keeper = windows.create({"keepassxc", std::nullopt, std::nullopt});
  std::vector<std::unique_ptr<ScriptedOwner>> copiers;
  const auto class_of = [](const std::optional<ActiveWindow>& window) -> std::string {
    return window ? window->window_class : "nothing";
  };
  // A copy is counted once the window active then is read, so it shows what the session holds:
  // the window in front, and the window the copy came from.
  const auto at_next_copy = [&]() -> std::pair<std::string, std::string> {
    const std::int64_t before = session_->change_count();
    copiers.push_back(std::make_unique<ScriptedOwner>(
        std::map<std::string, Reply>{{"UTF8_STRING", property("x")}}));
    if (!count_moves_from(before)) return {"no copy counted", ""};
    return {class_of(session_->active_window()), class_of(session_->change_window())};
  };
  using Seen = std::pair<std::string, std::string>;
  windows.activate(browser);
  EXPECT_EQ(at_next_copy(), Seen("firefox", "firefox"));
  windows.activate(0);
  EXPECT_EQ(at_next_copy(), Seen("firefox", "nothing"));
  windows.activate(keeper);
  EXPECT_EQ(at_next_copy(), Seen("keepassxc", "keepassxc"));
  windows.activate(0);
  EXPECT_EQ(at_next_copy(), Seen("keepassxc", "nothing"));
}

// Asked for text all the same, xclip sends its image, which is not read as text.
TEST_F(X11SessionRead, AnImageCopyOffersNoText) {
  const std::int64_t before = session_->change_count();
  ChildProcess copier(quivra_x11_test::xclip_copy("image/png"),
                      std::string("\x89PNG\r\n\x1A\n", 8));
  ASSERT_TRUE(count_moves_from(before));
  const std::vector<std::string> names = session_->target_names().value().names;
  EXPECT_NE(std::find(names.begin(), names.end(), "image/png"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "UTF8_STRING"), names.end());
  EXPECT_EQ(session_->text(kCap).status, TextStatus::absent);
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
