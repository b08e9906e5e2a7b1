/*
 * Tests parse_accelerator, which reads shortcut text into an Accelerator of four modifier flags
 * (in the order Ctrl, Alt, Shift, Super) and one key name, and accelerator_display_text, which
 * writes it back. Modifier names are case-insensitive, surrounding spaces are ignored, and aliases
 * fold together: CmdOrCtrl and Control become Ctrl, Cmd and Meta become Super, and Option becomes
 * Alt. Keys are normalised too, for example Esc to Escape, Return to Enter, "-" to Minus and
 * ArrowUp to Up. Malformed text is refused with a message that quotes the input and names the
 * fault.
 */
#include "shell/accelerator.hpp"

#include <gtest/gtest.h>

namespace quivra_desktop_lib::shell {
namespace {

TEST(AcceleratorTest, ReadsModifiersAndOneKey) {
  struct Row {
    std::string text;
    Accelerator expected;
    std::string display;
  };
  // The display always lists modifiers as Ctrl, Alt, Shift, Super, whatever order the text gave
  // them in.
  const std::vector<Row> rows = {
      {"CmdOrCtrl+Shift+V", {true, false, true, false, "V"}, "Ctrl+Shift+V"},
      {"commandorcontrol+SHIFT+h", {true, false, true, false, "H"}, "Ctrl+Shift+H"},
      {" Ctrl + Alt + F5 ", {true, true, false, false, "F5"}, "Ctrl+Alt+F5"},
      {"Cmd+Option+Esc", {false, true, false, true, "Escape"}, "Alt+Super+Escape"},
      {"Super+Shift+Alt+Control+k", {true, true, true, true, "K"}, "Ctrl+Alt+Shift+Super+K"},
      {"F24", {false, false, false, false, "F24"}, "F24"},
      {"Shift+Plus", {false, false, true, false, "Plus"}, "Shift+Plus"},
      {"Alt+-", {false, true, false, false, "Minus"}, "Alt+Minus"},
      {"Ctrl+Return", {true, false, false, false, "Enter"}, "Ctrl+Enter"},
      {"Meta+ArrowUp", {false, false, false, true, "Up"}, "Super+Up"},
      {"Ctrl+7", {true, false, false, false, "7"}, "Ctrl+7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = parse_accelerator(row.text);
    // On failure the parse error is printed, which explains which part was refused.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // The comparison depends on Accelerator's equality over all five fields.
    EXPECT_EQ(*parsed, row.expected);
    EXPECT_EQ(accelerator_display_text(*parsed), row.display);
  }
}

TEST(AcceleratorTest, RefusesMalformedTextsNamingTheFault) {
  struct Row {
    std::string text;
    std::string error;
  };
  // Rows show that the modifiers must come before the key, each at most once, with exactly one
  // key. An alias counts as the same modifier as its plain name. Function keys run F1 to F24 with
  // no leading zero.
  const std::vector<Row> rows = {
      {"", R"(Invalid accelerator "": no key.)"},
      {"Ctrl+", R"(Invalid accelerator "Ctrl+": empty part.)"},
      {"Ctrl++V", R"(Invalid accelerator "Ctrl++V": empty part.)"},
      {"Ctrl+Shift", R"(Invalid accelerator "Ctrl+Shift": no key.)"},
      {"Ctrl+Ctrl+V", R"(Invalid accelerator "Ctrl+Ctrl+V": modifier "Ctrl" given twice.)"},
      {"CmdOrCtrl+Control+V",
       R"(Invalid accelerator "CmdOrCtrl+Control+V": modifier "Control" given twice.)"},
      {"V+Ctrl", R"(Invalid accelerator "V+Ctrl": modifier "Ctrl" after the key.)"},
      {"Ctrl+A+B", R"(Invalid accelerator "Ctrl+A+B": more than one key.)"},
      {"Ctrl+Hyper+V", R"(Invalid accelerator "Ctrl+Hyper+V": unknown key "Hyper".)"},
      {"F25", R"(Invalid accelerator "F25": unknown key "F25".)"},
      {"F0", R"(Invalid accelerator "F0": unknown key "F0".)"},
      {"F01", R"(Invalid accelerator "F01": unknown key "F01".)"},
      {"Ctrl+É", "Invalid accelerator \"Ctrl+É\": unknown key \"É\"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = parse_accelerator(row.text);
    // Every row must fail; the exact message is compared next.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), row.error);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::shell
