#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/child_process.hpp"
#include "platform/x11/flooder.hpp"
#include "platform/x11/paster.hpp"
#include "platform/x11/session_test.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/text_decoding.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::Flooder;
using quivra_x11_test::Paster;
using quivra_x11_test::run_to_end;
using quivra_x11_test::xclip_paste;

constexpr std::size_t kReadCap = 524'288;

class X11SessionWrite : public quivra_x11_test::SessionTest {
 protected:
  std::int64_t own(std::string_view text, std::vector<TypedValue> values = {}) {
    ClipboardItem item;
    item.text.emplace(text);
    item.values = std::move(values);
    const auto count = session_->own_if_unchanged(std::nullopt, std::move(item));
    EXPECT_TRUE(count.has_value());
    return count.value_or(-1);
  }
};

// The type of an answer as our own reader tells it by name.
AnswerType answer_type(const std::string& type) {
  if (type == "STRING") return AnswerType::string;
  if (type == "UTF8_STRING") return AnswerType::utf8_string;
  if (type == "COMPOUND_TEXT") return AnswerType::compound_text;
  return AnswerType::other;
}

std::string lines(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += name + "\n";
  return joined;
}

TEST_F(X11SessionWrite, OutsideReadersGetOurText) {
  struct Row {
    std::string name;
    std::vector<std::string> reader;
    std::string text;
  };
  const std::vector<std::string> xsel = {"xsel", "--clipboard", "--output"};
  std::string large;
  for (std::size_t i = 0; large.size() < 300 * 1024; ++i)
    large += "Zeile " + std::to_string(i) + " Z\xC3\xBCrich\n";
  const std::vector<Row> rows = {
      {"xclip, short", xclip_paste(), "Z\xC3\xBCrich"},
      {"xsel, short", xsel, "Z\xC3\xBCrich"},
      {"xclip, by INCR", xclip_paste(), large},
      {"xsel, by INCR", xsel, large},
      {"xclip as text/plain;charset=utf-8", xclip_paste("text/plain;charset=utf-8"),
       "Z\xC3\xBCrich"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    own(row.text);
    const auto read = run_to_end(row.reader);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output.size(), row.text.size());
    EXPECT_TRUE(read.output == row.text);
  }
}

TEST_F(X11SessionWrite, EachTextFormCarriesOurTextInItsEncoding) {
  struct Row {
    std::string name;
    std::string text;
    std::string target;
    std::string type;
    std::string bytes;
    bool by_incr = false;
  };
  // "Zürich → 東京": Latin-1 holds the ü but neither the arrow nor the two ideographs.
  const std::string mixed = "Z\xC3\xBCrich \xE2\x86\x92 \xE6\x9D\xB1\xE4\xBA\xAC";
  const std::string latin = "Z\xC3\xBCrich \xC2\xA3 5";
  // Bytes a compound-text reader takes for control: an escape (one that would even end a UTF-8
  // segment) and a NUL.
  const std::string controls = mixed + " \x1B[1m" + std::string(1, '\0') + " \x1B%@ end";
  std::string large_mixed;
  std::string large_string;
  // Its STRING form is still above the 256 KiB of one property.
  for (std::size_t i = 0; large_mixed.size() < 512 * 1024; ++i) {
    large_mixed += std::to_string(i) + " " + mixed + "\n";
    large_string += std::to_string(i) + " Z\xFCrich ? ??\n";
  }
  const std::vector<Row> rows = {
      {"UTF8_STRING as it is", mixed, "UTF8_STRING", "UTF8_STRING", mixed},
      {"text/plain as UTF-8", mixed, "text/plain", "text/plain", mixed},
      {"STRING with one ? per character Latin-1 lacks", mixed, "STRING", "STRING",
       "Z\xFCrich ? ??"},
      {"STRING of a four-byte character", "a\xF0\x9F\x98\x80z", "STRING", "STRING", "a?z"},
      {"STRING up to the last Latin-1 character", "\xC3\xBF\xC4\x80", "STRING", "STRING", "\xFF?"},
      {"STRING of Latin-1 text", latin, "STRING", "STRING", "Z\xFCrich \xA3 5"},
      {"TEXT of Latin-1 text is STRING", latin, "TEXT", "STRING", "Z\xFCrich \xA3 5"},
      {"TEXT of other text is one UTF-8 segment of compound text", mixed, "TEXT", "COMPOUND_TEXT",
       "\x1B%G" + mixed + "\x1B%@"},
      {"STRING by INCR", large_mixed, "STRING", "STRING", large_string, true},
      {"TEXT by INCR", large_mixed, "TEXT", "COMPOUND_TEXT", "\x1B%G" + large_mixed + "\x1B%@",
       true},
      {"TEXT of other text holding ESC and NUL is UTF8_STRING", controls, "TEXT", "UTF8_STRING",
       controls},
      {"TEXT holding ESC and NUL by INCR", large_mixed + controls, "TEXT", "UTF8_STRING",
       large_mixed + controls, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    own(row.text);
    const auto read = run_to_end(xclip_paste(row.target));
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output.size(), row.bytes.size());
    EXPECT_TRUE(read.output == row.bytes);
    const auto typed = Paster().paste(row.target);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->type, row.type);
    EXPECT_TRUE(typed->bytes == row.bytes);
    EXPECT_EQ(typed->by_incr, row.by_incr);
    if (row.target != "TEXT") continue;
    // Whatever the type, our own reader gets the text back byte for byte.
    const auto decoded = decode_text_answer(TextEncoding::owner_chosen, answer_type(typed->type),
                                            typed->bytes, row.text.size());
    EXPECT_TRUE(decoded && decoded->view() == row.text);
  }
}

// A transfer reads from the converted copy of the text it serves; a new item wipes that copy, so
// the transfer must end with it rather than send the next chunk.
TEST_F(X11SessionWrite, ANewItemEndsTransfersOfTheOldOnesConvertedText) {
  std::string large;
  while (large.size() < 512 * 1024) large += "Z\xC3\xBCrich \xE2\x86\x92 \xE6\x9D\xB1\n";
  for (const std::string target : {"STRING", "TEXT"}) {
    SCOPED_TRACE(target);
    own(large);
    Paster reader;
    ASSERT_TRUE(reader.hold_first_chunk(target));
    own("next");
    reader.take_chunk();
    // The owner handles the deletion before it answers this paste.
    EXPECT_EQ(run_to_end(xclip_paste()).output, "next");
    EXPECT_FALSE(reader.chunk_in_place());
  }
}

// Readers that stop reading hold their transfers until they count as gone; one that reads must
// still get the item, the transfer idle longest giving way to it.
TEST_F(X11SessionWrite, StalledTransfersGiveWayToANewReader) {
  constexpr int kTransferSlots = 16;
  std::string large;
  while (large.size() < 300 * 1024) large += "Zeile Z\xC3\xBCrich\n";
  own(large);
  std::vector<std::unique_ptr<Paster>> stalled;
  for (int i = 0; i < kTransferSlots; ++i) {
    stalled.push_back(std::make_unique<Paster>());
    ASSERT_TRUE(stalled.back()->hold_first_chunk("UTF8_STRING"));
  }
  const auto read = Paster().paste("UTF8_STRING");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->bytes == large);
  stalled.front()->take_chunk();
  stalled.back()->take_chunk();
  // The owner handles both deletions before it answers this paste.
  EXPECT_EQ(run_to_end(xclip_paste("TARGETS")).status, 0);
  EXPECT_FALSE(stalled.front()->chunk_in_place());
  EXPECT_TRUE(eventually([&] { return stalled.back()->chunk_in_place(); }));
}

// A client whose readers never read holds only its own share of the transfers: however many new
// ones it starts while another client reads, that client's transfer runs to the end.
TEST_F(X11SessionWrite, OneClientsStalledReadersLeaveAnothersTransferBe) {
  constexpr int kTransferSlots = 16;
  std::string large;
  while (large.size() < 700 * 1024) large += "Zeile Z\xC3\xBCrich\n";
  own(large);
  Flooder staller;
  ASSERT_EQ(staller.ask_and_stall("UTF8_STRING", kTransferSlots), kTransferSlots);
  Paster reader;
  ASSERT_TRUE(reader.hold_first_chunk("UTF8_STRING"));
  std::string read;
  for (;;) {
    // Before each chunk is taken, more new stalled readers than there are transfers in all.
    ASSERT_EQ(staller.ask_and_stall("UTF8_STRING", kTransferSlots), kTransferSlots);
    const std::string chunk = reader.take_chunk();
    if (chunk.empty()) break;
    read += chunk;
    ASSERT_TRUE(reader.wait_for_chunk());
  }
  EXPECT_EQ(read.size(), large.size());
  EXPECT_TRUE(read == large);
}

TEST_F(X11SessionWrite, AnEmptyItemOffersNothingToRestore) {
  own("real value");
  const auto cleared = session_->own_if_unchanged(std::nullopt, ClipboardItem{});
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(run_to_end(xclip_paste("TARGETS")).output, lines({"TARGETS", "TIMESTAMP"}));
  const auto paste = run_to_end(xclip_paste());
  EXPECT_NE(paste.status, 0);
  EXPECT_EQ(paste.output, "");
  EXPECT_EQ(session_->text(kReadCap).status, TextStatus::absent);
}

TEST_F(X11SessionWrite, OwnWritesMoveTheCountOnceAndKeepIt) {
  const std::int64_t before = session_->change_count();
  const std::int64_t written = own("ours");
  EXPECT_EQ(written, before + 1);
  EXPECT_EQ(run_to_end(xclip_paste()).output, "ours");
  EXPECT_EQ(session_->change_count(), written);
  const std::int64_t again = own("ours again");
  EXPECT_EQ(again, written + 1);
  EXPECT_EQ(session_->change_count(), again);

  ChildProcess copier(quivra_x11_test::xclip_copy(), "theirs");
  ASSERT_TRUE(eventually([&] { return session_->change_count() != again; }));
  EXPECT_EQ(session_->change_count(), again + 1);
  EXPECT_TRUE(session_->text(kReadCap).text == "theirs");
}

TEST_F(X11SessionWrite, ReadsWhileOwningAnswerFromOurItem) {
  own("ours", {{"app.example.Marker", "m"}});
  EXPECT_EQ(session_->target_names(),
            (TargetList{{"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                         "STRING", "TEXT", "text/plain", "app.example.Marker"}}));
  EXPECT_EQ(session_->small_value("app.example.Marker", 8), "m");
  EXPECT_TRUE(session_->text(4).text == "ours");
  EXPECT_EQ(session_->text(3).status, TextStatus::too_large);
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
