/*
 * Checks decode_text_answer against a table of cases, each giving the encoding asked for, the type
 * the answer came back with, the raw bytes and a byte cap, and expecting either UTF-8 text or a
 * DecodeFailure. The rows cover UTF-8, Latin-1, text whose encoding the owner chose and compound
 * text, with terminal escapes, designations, UTF-8 segments and over-cap answers. Every row is run
 * through the same loop, which turns a successful result into a plain string so that successes and
 * failures compare alike.
 */
#include "platform/x11/text_decoding.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {
namespace {

using Decoding = std::expected<std::string, DecodeFailure>;

// One case of the table; expected holds either the decoded UTF-8 or the failure the decoder must
// report.
struct AnswerRow {
  std::string name;
  TextEncoding asked;
  AnswerType type;
  std::string bytes;
  // The rows show the cap bounds the decoded UTF-8, not the input: "\xFC\xFC\xFC" is 3 bytes but
  // becomes 6, so a cap of 5 fails; ascii + zurich + ascii is 13 bytes yet fits a cap of 7,
  // because only the 7 bytes of zurich remain.
  std::size_t max_bytes;
  Decoding expected;
};

TEST(TextDecoding, AnswersAreReadByTheTargetAndTheAnswersType) {
  // zurich is 7 bytes of UTF-8; zurich_latin1 is the same word in 6 Latin-1 bytes, as the rows
  // expecting zurich from it show.
  const std::string zurich = "Z\xC3\xBCrich";
  const std::string zurich_latin1 = "Z\xFCrich";
  // What zurich becomes when its UTF-8 bytes are read as Latin-1, as the row asking for latin1
  // expects.
  const std::string mojibake = "Z\xC3\x83\xC2\xBCrich";
  // What `xclip -t TEXT` sends of a terminal's copy: UTF-8 with a colour reset in it.
  const std::string terminal_copy = "Gr\xC3\xBCsse aus Z\xC3\xBCrich \x1B[0m mail anna@example.ch";
  // Compound text that begins with a designation for the bytes after it; the rows expect it turned
  // into UTF-8.
  const std::string lodz = "\x1B-B\xA3odz";
  // A designation the decoder does not read: the rows expect every answer built on it to be
  // unreadable.
  const std::string jis = "\x1B$(B\x30\x42";
  // ESC ( B, as `tput rmacs` prints it: a designation of the ASCII the bytes already are.
  const std::string ascii = "\x1B(B";
  // Held as unexpected values so a row's Decoding can carry a failure in place of text.
  const auto too_large = std::unexpected(DecodeFailure::too_large);
  const auto unreadable = std::unexpected(DecodeFailure::unreadable);
  using enum TextEncoding;
  // Rows asking for utf8 or latin1 keep that reading whatever the answer's type. For owner_chosen
  // and compound, the answer type and the bytes decide the reading: an escape that is not a
  // designation makes Latin-1 or compound text unreadable, while UTF-8 passes through whole.
  const std::vector<AnswerRow> rows = {
      {"UTF8_STRING whatever the type", utf8, AnswerType::string, zurich, 64, zurich},
      {"UTF8_STRING ill-formed replaced", utf8, AnswerType::utf8_string, "a\xFF", 64,
       "a\xEF\xBF\xBD"},
      {"text/plain UTF-8", utf8_or_latin1, AnswerType::other, zurich, 64, zurich},
      {"text/plain Latin-1", utf8_or_latin1, AnswerType::other, zurich_latin1, 64, zurich},
      {"STRING is Latin-1 whatever the type", latin1, AnswerType::utf8_string, zurich, 64,
       mojibake},
      {"TEXT typed STRING", owner_chosen, AnswerType::string, zurich_latin1, 64, zurich},
      {"TEXT typed UTF8_STRING", owner_chosen, AnswerType::utf8_string, zurich, 64, zurich},
      {"COMPOUND_TEXT typed STRING", compound, AnswerType::string, zurich_latin1, 64, zurich},
      {"COMPOUND_TEXT typed UTF8_STRING", compound, AnswerType::utf8_string, zurich, 64, zurich},
      {"TEXT with a terminal escape in UTF-8", owner_chosen, AnswerType::other, terminal_copy, 64,
       terminal_copy},
      {"TEXT with a designation", owner_chosen, AnswerType::other, lodz, 64, "\xC5\x81odz"},
      {"TEXT with a UTF-8 segment", owner_chosen, AnswerType::other, "\x1B%G\xE2\x82\xAC\x1B%@", 64,
       "\xE2\x82\xAC"},
      {"TEXT in Latin-1 with a terminal escape", owner_chosen, AnswerType::other, "caf\xE9 \x1B[0m",
       64, unreadable},
      {"TEXT without escape in UTF-8", owner_chosen, AnswerType::other, zurich, 64, zurich},
      {"TEXT without escape in Latin-1", owner_chosen, AnswerType::other, zurich_latin1, 64,
       zurich},
      {"TEXT typed COMPOUND_TEXT in JIS", owner_chosen, AnswerType::compound_text, jis, 64,
       unreadable},
      {"COMPOUND_TEXT holding UTF-8 labelled wrong", compound, AnswerType::compound_text, zurich,
       64, zurich},
      {"COMPOUND_TEXT in ASCII", compound, AnswerType::compound_text, "anna@example.ch", 64,
       "anna@example.ch"},
      {"COMPOUND_TEXT in Latin-1", compound, AnswerType::compound_text, zurich_latin1, 64, zurich},
      {"COMPOUND_TEXT with a UTF-8 segment", compound, AnswerType::compound_text,
       "\x1B%G\xE2\x82\xAC\x1B%@", 64, "\xE2\x82\xAC"},
      {"COMPOUND_TEXT typed otherwise, UTF-8", compound, AnswerType::other, zurich, 64, zurich},
      {"COMPOUND_TEXT typed otherwise, designation", compound, AnswerType::other, lodz, 64,
       "\xC5\x81odz"},
      {"COMPOUND_TEXT with a terminal escape", compound, AnswerType::compound_text, terminal_copy,
       64, unreadable},
      {"COMPOUND_TEXT in JIS", compound, AnswerType::compound_text, jis, 64, unreadable},
      {"TEXT typed TEXT, UTF-8 after an ASCII designation", owner_chosen, AnswerType::other,
       ascii + zurich, 64, zurich},
      {"TEXT typed COMPOUND_TEXT, UTF-8 before an ASCII designation", owner_chosen,
       AnswerType::compound_text, zurich + ascii, 64, zurich},
      {"COMPOUND_TEXT, UTF-8 between ASCII designations", compound, AnswerType::compound_text,
       ascii + "Z\xC3\xBC" + ascii + ascii + "rich" + ascii, 64, zurich},
      {"COMPOUND_TEXT typed otherwise, UTF-8 after an ASCII designation", compound,
       AnswerType::other, ascii + zurich, 64, zurich},
      {"Latin-1 after an ASCII designation is compound text", compound, AnswerType::compound_text,
       ascii + zurich_latin1, 64, zurich},
      {"UTF-8 after a Latin-1 designation is compound text", compound, AnswerType::compound_text,
       "\x1B-A" + zurich, 64, mojibake},
      {"UTF-8 after JIS-Roman, which moves two bytes, is compound text", owner_chosen,
       AnswerType::compound_text, "\x1B(J" + zurich, 64, unreadable},
      {"UTF-8 with ASCII designations and a terminal escape is compound text", compound,
       AnswerType::compound_text, ascii + zurich + "\x1B[0m", 64, unreadable},
      {"UTF-8 after ASCII designations up to the cap", compound, AnswerType::compound_text,
       ascii + zurich + ascii, 7, zurich},
      {"UTF-8 after an ASCII designation over the cap", owner_chosen, AnswerType::other,
       ascii + zurich, 6, too_large},
      {"compound text over the cap", compound, AnswerType::compound_text, "\xE9\xE9", 3, too_large},
      {"UTF-8 labelled wrong over the cap", compound, AnswerType::compound_text, zurich, 6,
       too_large},
      {"TEXT over the cap", owner_chosen, AnswerType::other, "abcdef", 5, too_large},
      {"STRING over the cap", latin1, AnswerType::string, "\xFC\xFC\xFC", 5, too_large},
  };
  for (const AnswerRow& row : rows) {
    // Names the failing row in the report, since every row shares one EXPECT_EQ.
    SCOPED_TRACE(row.name);
    auto decoded = decode_text_answer(row.asked, row.type, row.bytes, row.max_bytes);
    // The successful result is reached through view(), so it is copied into a std::string to
    // compare with the row's text; a failure keeps its error.
    const Decoding got =
        decoded ? Decoding(std::string(decoded->view())) : std::unexpected(decoded.error());
    EXPECT_EQ(got, row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11
