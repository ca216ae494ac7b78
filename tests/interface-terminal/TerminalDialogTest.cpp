#include "platform/interface/terminal/TerminalDialog.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using Act = TerminalAction::Kind;
using Key = TerminalKey::Kind;

std::vector<TerminalItem> PasswordItems(size_t typed = 0, bool checked = false) {
  std::vector<TerminalItem> items(4);
  items[0].kind = TerminalItem::Kind::Field;
  items[0].label = "Enter passphrase for encryption:";
  items[0].characters = typed;
  items[1].kind = TerminalItem::Kind::CheckBox;
  items[1].label = "Move Original File to Trash After Encryption";
  items[1].checked = checked;
  items[2].kind = TerminalItem::Kind::Button;
  items[2].label = "Okay";
  items[2].isDefault = true;
  items[3].kind = TerminalItem::Kind::Button;
  items[3].label = "Cancel";
  return items;
}

TerminalDialog PasswordDialog(size_t typed = 0, bool checked = false) {
  return TerminalDialog(TerminalDialog::Style::Window, "Passphrase Entry", PasswordItems(typed, checked));
}

TerminalDialog Alert(std::vector<std::string> buttons) {
  std::vector<TerminalItem> items(1);
  items[0].label = "Could not open the file.";
  for (auto& label : buttons) {
    TerminalItem button;
    button.kind = TerminalItem::Kind::Button;
    button.label = label;
    items.push_back(button);
  }
  return TerminalDialog(TerminalDialog::Style::Alert, "", items);
}

std::string StripAttributes(const std::string& line) {
  return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
}

std::string Screen(const TerminalDialog& dialog, int columns = 80) {
  std::string all;
  for (auto& line : dialog.Render(columns, false)) all += line + "\n";
  return all;
}

TEST(TerminalDialog, TabAndShiftTabFollowViewOrderAndWrap) {
  TerminalDialog dialog = PasswordDialog();
  EXPECT_EQ(dialog.Focus(), 0);  // the first control that can take the focus
  std::vector<int> forward;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dialog.HandleKey({Key::Tab, {}}).kind, Act::Redraw);
    forward.push_back(dialog.Focus());
  }
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 0, 1}));
  std::vector<int> backward;
  for (int i = 0; i < 3; ++i) {
    dialog.HandleKey({Key::BackTab, {}});
    backward.push_back(dialog.Focus());
  }
  EXPECT_EQ(backward, (std::vector<int>{0, 3, 2}));
  // Plain text never takes the focus.
  TerminalDialog alert = Alert({"Okay", "Cancel"});
  EXPECT_EQ(alert.Focus(), 1);
  alert.HandleKey({Key::Tab, {}});
  alert.HandleKey({Key::Tab, {}});
  EXPECT_EQ(alert.Focus(), 1);
}

TEST(TerminalDialog, KeysMeanWhatTheFocusedControlDoes) {
  struct Case {
    int focus;
    size_t typed;
    TerminalKey key;
    TerminalAction expected;
  };
  const Case cases[] = {
      {0, 0, {Key::Character, "a"}, {Act::Type, 0, "a"}},
      {0, 0, {Key::Character, " "}, {Act::Type, 0, " "}},
      {0, 0, {Key::Character, "\xc3\xa9"}, {Act::Type, 0, "\xc3\xa9"}},
      {0, 3, {Key::Backspace, {}}, {Act::EraseLast, 0, {}}},
      {0, 0, {Key::Backspace, {}}, {Act::EraseLast, 0, {}}},  // the field has the last word
      {0, 3, {Key::ClearLine, {}}, {Act::ClearField, 0, {}}},
      {0, 3, {Key::Enter, {}}, {Act::Click, 2, {}}},  // the default button
      {1, 0, {Key::Enter, {}}, {Act::Click, 2, {}}},
      {1, 0, {Key::Character, " "}, {Act::Toggle, 1, {}}},
      {1, 0, {Key::Character, "x"}, {}},            // typing goes nowhere but the field
      {1, 0, {Key::Backspace, {}}, {}},
      {2, 0, {Key::Character, " "}, {Act::Click, 2, {}}},
      {3, 0, {Key::Character, " "}, {Act::Click, 3, {}}},
      {3, 0, {Key::Enter, {}}, {Act::Click, 3, {}}},  // a focused button answers Enter itself
      {0, 3, {Key::Escape, {}}, {Act::CloseRequest, -1, {}}},
      {3, 0, {Key::Interrupt, {}}, {Act::CloseRequest, -1, {}}},
  };
  for (const auto& c : cases) {
    TerminalDialog dialog = PasswordDialog(c.typed);
    dialog.SetFocus(c.focus);
    EXPECT_EQ(dialog.HandleKey(c.key), c.expected)
        << "focus " << c.focus << " key " << static_cast<int>(c.key.kind) << " '" << c.key.text << "'";
  }
}

TEST(TerminalDialog, FieldCountFollowsTheKeys) {
  TerminalDialog dialog = PasswordDialog();
  for (const char* text : {"a", "\xc3\xa9", "\xe2\x82\xac"}) dialog.HandleKey({Key::Character, text});
  EXPECT_EQ(dialog.Items()[0].characters, 3u);
  dialog.HandleKey({Key::Backspace, {}});
  EXPECT_EQ(dialog.Items()[0].characters, 2u);
  dialog.HandleKey({Key::ClearLine, {}});
  dialog.HandleKey({Key::Backspace, {}});
  EXPECT_EQ(dialog.Items()[0].characters, 0u);
}

TEST(TerminalDialog, EnterWithoutDefaultButtonDoesNothingOutsideButtons) {
  auto items = PasswordItems();
  items[2].isDefault = false;
  TerminalDialog dialog(TerminalDialog::Style::Window, "t", items);
  EXPECT_EQ(dialog.HandleKey({Key::Enter, {}}).kind, Act::None);
}

TEST(TerminalDialog, AlertEnterPicksFocusedButtonEscapeTheLast) {
  TerminalDialog alert = Alert({"Okay", "Retry", "Cancel"});
  EXPECT_EQ(alert.HandleKey({Key::Enter, {}}), (TerminalAction{Act::Click, 1, {}}));
  EXPECT_EQ(alert.HandleKey({Key::Escape, {}}), (TerminalAction{Act::Click, 3, {}}));
  EXPECT_EQ(alert.HandleKey({Key::Interrupt, {}}), (TerminalAction{Act::Click, 3, {}}));
  alert.HandleKey({Key::Tab, {}});
  EXPECT_EQ(alert.HandleKey({Key::Enter, {}}), (TerminalAction{Act::Click, 2, {}}));
}

TEST(TerminalDialog, DrawsLabelsMasksBoxAndButtonsInViewOrder) {
  std::string screen = Screen(PasswordDialog(5, true));
  EXPECT_NE(screen.find("Passphrase Entry"), std::string::npos);
  EXPECT_NE(screen.find("Enter passphrase for encryption: [*****_"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("******"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[x] Move Original File to Trash After Encryption"), std::string::npos);
  size_t okay = screen.find("< Okay >");
  size_t cancel = screen.find("< Cancel >");
  ASSERT_NE(okay, std::string::npos);
  ASSERT_NE(cancel, std::string::npos);
  EXPECT_LT(okay, cancel);
  EXPECT_NE(screen.find("Enter: Okay"), std::string::npos);

  EXPECT_NE(Screen(PasswordDialog(0, false)).find("[ ] Move"), std::string::npos);
  std::string alert = Screen(Alert({"Okay"}));
  EXPECT_NE(alert.find("Could not open the file."), std::string::npos);
  EXPECT_NE(alert.find("[Okay]"), std::string::npos);
}

TEST(TerminalDialog, FocusIsShownInReverseVideoAndTheCursorOnlyInAFocusedField) {
  TerminalDialog dialog = PasswordDialog(2);
  auto lines = dialog.Render(80);
  EXPECT_NE(lines[1].find("\x1b[7m**_"), std::string::npos) << lines[1];
  dialog.SetFocus(3);
  lines = dialog.Render(80);
  EXPECT_EQ(lines[1].find("_"), std::string::npos);
  EXPECT_NE(lines[3].find("\x1b[7m< Cancel >"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\x1b[1m< Okay >"), std::string::npos) << lines[3];  // default, not focused
}

TEST(TerminalDialog, EveryLineFitsTheTerminalAndLinesLineUp) {
  for (int columns : {80, 40, 20, 8}) {
    for (size_t typed : {size_t{0}, size_t{3}, size_t{1000}}) {
      TerminalDialog dialog = PasswordDialog(typed, true);
      auto lines = dialog.Render(columns);
      size_t width = CountUtf8Characters(StripAttributes(lines[0]));
      for (auto& line : lines) {
        size_t cells = CountUtf8Characters(StripAttributes(line));
        EXPECT_LE(cells, static_cast<size_t>(std::max(columns, 5))) << columns << ": " << line;
        EXPECT_EQ(cells, width) << columns << ": " << line;
      }
    }
  }
  // A long alert text wraps onto several lines instead of being cut.
  TerminalDialog alert = Alert({"Okay"});
  alert.Items()[0].label = "An error occurred while writing the output file next to the input file.";
  std::string screen = Screen(alert, 40);
  EXPECT_NE(screen.find("next to the"), std::string::npos) << screen;
  EXPECT_NE(screen.find("input file."), std::string::npos) << screen;
}

TEST(TerminalDialog, UnmaskedFieldShowsItsText) {
  auto items = PasswordItems();
  items[0].masked = false;
  items[0].text = "report.txt";
  items[0].characters = 10;
  TerminalDialog dialog(TerminalDialog::Style::Window, "t", items);
  EXPECT_NE(Screen(dialog).find("[report.txt_"), std::string::npos);
}

TEST(TerminalDialog, Utf8Helpers) {
  struct Case {
    std::string text;
    size_t characters;
    size_t lastLength;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 1},
      {"a\xc3\xa9", 2, 2},
      {"\xe2\x82\xac", 1, 3},
      {"x\xf0\x9f\x98\x80", 2, 4},
      {"\x80\x80\x80\x80\x80", 0, 1},  // no lead byte: erase one stray byte at a time
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountUtf8Characters(c.text), c.characters) << c.text;
    EXPECT_EQ(LastUtf8CharacterLength(c.text), c.lastLength) << c.text;
  }
}

}  // namespace
