/*
 * Checks the terminal dialog without a terminal: a test builds a dialog from a list of items, then
 * either hands keys to HandleKey and compares the action that comes back, or asks Render for lines
 * and searches them. The numbers in the actions and the focus are indexes into that list, so the
 * order in which PasswordItems and Alert fill it decides the numbers the tests expect. HandleKey
 * also changes the dialog itself (focus, character count, selection), so the order of the keys
 * within a test matters. The helpers that escape, shorten and measure text are tested here as
 * well, alone and through rendered labels.
 */
#include "platform/interface/terminal/TerminalDialog.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/support/Utf8.h"

namespace {

using Act = TerminalAction::Kind;
using Key = TerminalKey::Kind;

// The indexes are 0 for the field, 1 for the check box, 2 for Okay and 3 for Cancel; a test that
// inserts an item shifts them. Okay comes before Cancel in the list, but its larger position draws
// it further right: Tab goes by the list, drawing by the position.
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
  items[2].position = 170;  // Okay stands right of Cancel, as in the window
  items[3].position = 90;
  items[3].kind = TerminalItem::Kind::Button;
  items[3].label = "Cancel";
  return items;
}

TerminalDialog PasswordDialog(size_t typed = 0, bool checked = false) {
  return TerminalDialog(TerminalDialog::Style::Window, "Passphrase Entry", PasswordItems(typed, checked));
}

// The text is item 0, so the button at buttons[i] has the index i + 1: a click on the first button
// is reported as 1, not 0.
TerminalDialog Alert(std::vector<std::string> buttons) {
  std::vector<TerminalItem> items(1);
  items[0].label = "Could not open the file.";
  for (auto& label : buttons) {
    TerminalItem button;
    button.kind = TerminalItem::Kind::Button;
    button.label = label;
    items.push_back(button);
  }
  // With no buttons, back() is the text itself, and the size check keeps it from being marked as a
  // default.
  items.back().isDefault = buttons.size() > 0;  // the last, as the kit marks it
  return TerminalDialog(TerminalDialog::Style::Alert, "", items);
}

// Takes out only sequences that end in "m", which set attributes and fill no cell. Any other
// sequence stays in the line and would upset the cell counts of the callers.
std::string StripAttributes(const std::string& line) {
  return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
}

// Renders without attributes, so the focus shows as characters (">" and "<" round a button) and
// searched text is not split by escape sequences. Each line ends in a newline, so a search for a
// phrase succeeds only where the phrase stands on one line.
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
  EXPECT_EQ(alert.Focus(), 2);  // an alert starts on its default button
  // From 2, the last item, Tab wraps to the start and passes over the text at 0, so it lands on 1.
  alert.HandleKey({Key::Tab, {}});
  EXPECT_EQ(alert.Focus(), 1);
  alert.HandleKey({Key::Tab, {}});
  EXPECT_EQ(alert.Focus(), 2);
}

// Each row gives the focused item, the characters already in the field, the key and the action it
// must yield. An expected {} is a default action, for a key that does nothing there, and an index
// of -1 goes with actions that concern the whole dialog and no single item.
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
      // A window's Enter goes by the kit's rule, which the window system applies.
      {0, 3, {Key::Enter, {}}, {Act::Enter, 0, {}}},
      {1, 0, {Key::Enter, {}}, {Act::Enter, 1, {}}},
      {1, 0, {Key::Character, " "}, {Act::Toggle, 1, {}}},
      {1, 0, {Key::Character, "x"}, {}},  // typing goes nowhere but the field
      {1, 0, {Key::Backspace, {}}, {}},
      {2, 0, {Key::Character, " "}, {Act::Click, 2, {}}},
      {3, 0, {Key::Character, " "}, {Act::Click, 3, {}}},
      {3, 0, {Key::Enter, {}}, {Act::Enter, 3, {}}},
      {0, 3, {Key::Escape, {}}, {Act::CloseRequest, -1, {}}},
      {3, 0, {Key::Interrupt, {}}, {Act::Interrupt, -1, {}}},  // Ctrl-C is the signal, not Cancel
  };
  // Each row gets a new dialog, because a key can change the count or the focus and would spoil
  // the next row.
  for (const auto& c : cases) {
    TerminalDialog dialog = PasswordDialog(c.typed);
    dialog.SetFocus(c.focus);
    EXPECT_EQ(dialog.HandleKey(c.key), c.expected)
        << "focus " << c.focus << " key " << static_cast<int>(c.key.kind) << " '" << c.key.text << "'";
  }
}

TEST(TerminalDialog, FieldCountFollowsTheKeys) {
  TerminalDialog dialog = PasswordDialog();
  // The three texts are one, two and three bytes long; the count must come to 3 characters, not 6
  // bytes.
  for (const char* text : {"a", "\xc3\xa9", "\xe2\x82\xac"}) dialog.HandleKey({Key::Character, text});
  EXPECT_EQ(dialog.Items()[0].characters, 3u);
  dialog.HandleKey({Key::Backspace, {}});
  EXPECT_EQ(dialog.Items()[0].characters, 2u);
  dialog.HandleKey({Key::ClearLine, {}});
  // A Backspace on the field just emptied must leave the count at 0; the count is unsigned, so
  // taking one away would wrap to a huge number.
  dialog.HandleKey({Key::Backspace, {}});
  EXPECT_EQ(dialog.Items()[0].characters, 0u);
}

TEST(TerminalDialog, TypingOverASelectedFieldCountsAfresh) {
  // The field starts with 5 characters, all selected. Typing "ab" replaces them and gives 2, not
  // 7; Backspace removes the whole selection and gives 0, not 4. Either key ends the selection.
  for (const TerminalKey& key : {TerminalKey{Key::Character, "ab"}, TerminalKey{Key::Backspace, {}}}) {
    TerminalDialog dialog = PasswordDialog(5);
    dialog.Items()[0].selected = true;
    dialog.HandleKey(key);
    EXPECT_EQ(dialog.Items()[0].characters, key.kind == Key::Character ? 2u : 0u);
    EXPECT_FALSE(dialog.Items()[0].selected);
  }
}

TEST(TerminalDialog, AlertEnterPicksTheDefaultThenTheFocusedButtonEscapeTheLast) {
  TerminalDialog alert = Alert({"Decrypt Anyway", "Retry", "Cancel"});
  // Enter picks the default (the last), as every other window system's alert does, and says so.
  EXPECT_NE(Screen(alert).find("Enter: Cancel"), std::string::npos) << Screen(alert);
  EXPECT_EQ(alert.HandleKey({Key::Enter, {}}), (TerminalAction{Act::Click, 3, {}}));
  EXPECT_EQ(alert.HandleKey({Key::Escape, {}}), (TerminalAction{Act::Click, 3, {}}));
  EXPECT_EQ(alert.HandleKey({Key::Interrupt, {}}), (TerminalAction{Act::Interrupt, -1, {}}));
  // The buttons are items 1 to 3 and the focus began on 3, so one Tab wraps past the text to 1.
  // From here Enter follows the focus and no longer picks the default button, and the hint line
  // changes with it.
  alert.HandleKey({Key::Tab, {}});
  EXPECT_NE(Screen(alert).find("Enter: Decrypt Anyway"), std::string::npos) << Screen(alert);
  EXPECT_EQ(alert.HandleKey({Key::Enter, {}}), (TerminalAction{Act::Click, 1, {}}));
}

TEST(TerminalDialog, DrawsLabelsMasksBoxAndButtonsWhereTheWindowHasThem) {
  std::string screen = Screen(PasswordDialog(5, true));
  EXPECT_NE(screen.find("Passphrase Entry"), std::string::npos);
  EXPECT_NE(screen.find("Enter passphrase for encryption: [*****_"), std::string::npos) << screen;
  // The search above would also succeed with more masks than five, so six in a row are ruled out
  // here.
  EXPECT_EQ(screen.find("******"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[x] Move Original File to Trash After Encryption"), std::string::npos);
  size_t okay = screen.find("< Okay >");
  size_t cancel = screen.find("< Cancel >");
  ASSERT_NE(okay, std::string::npos);
  ASSERT_NE(cancel, std::string::npos);
  EXPECT_LT(cancel, okay);  // left to right as in the window
  EXPECT_NE(screen.find("Enter: Okay"), std::string::npos);

  EXPECT_NE(Screen(PasswordDialog(0, false)).find("[ ] Move"), std::string::npos);
  std::string alert = Screen(Alert({"Okay"}));
  EXPECT_NE(alert.find("Could not open the file."), std::string::npos);
  EXPECT_NE(alert.find(">Okay<"), std::string::npos) << alert;  // focused, shown without attributes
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

// Two rules hold at every width: no line is wider than the terminal, since it would wrap and spoil
// the redrawing, and all lines are equally wide, so that the right edge is straight. Attributes
// are stripped before counting because they take no cell. The 1000 typed characters exceed even 80
// columns, so the field cannot show a mask for each.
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
  // The label is changed after the dialog was built, so Render has to wrap from the current items.
  // The text has 71 characters and cannot fit one line of 40 columns.
  alert.Items()[0].label = "An error occurred while writing the output file next to the input file.";
  std::string screen = Screen(alert, 40);
  EXPECT_NE(screen.find("next to the"), std::string::npos) << screen;
  EXPECT_NE(screen.find("input file."), std::string::npos) << screen;
}

TEST(TerminalDialog, UnmaskedFieldShowsItsText) {
  auto items = PasswordItems();
  items[0].masked = false;
  items[0].text = "report.txt";
  // The count is set to the ten characters of "report.txt", so that text and count agree as they
  // would after typing.
  items[0].characters = 10;
  TerminalDialog dialog(TerminalDialog::Style::Window, "t", items);
  EXPECT_NE(Screen(dialog).find("[report.txt_"), std::string::npos);
}

}  // namespace

namespace {

// True when text holds nothing a terminal would act on: no C0 byte, no DEL,
// no C1 character (raw or in UTF-8) and no invalid UTF-8.
bool Inert(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and the comparisons
    // below wrong.
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. C2 A0, the no-break space, is the first one
    // past them and passes.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    // Looks at the preceding byte only: in C3 A9 the A9 follows a high byte and passes, while a 9B
    // at the start or after an ASCII letter fails.
    if (byte >= 0x80 && byte < 0xc2) {
      // only as a continuation byte of a character that began before
      if (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80) return false;
    }
  }
  return true;
}

TEST(TerminalText, EscapesWhatCouldDriveTheTerminalAsLsDoes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Octal escapes have three digits, so a digit that follows cannot be taken for part of them: C2
  // 9B and "2J" become \302\2332J. Some literals are split because a C++ \x escape swallows every
  // hex digit after it, and the text with a NUL gives its length because it would otherwise end at
  // the NUL.
  const Case cases[] = {
      {"report.txt", "report.txt"},
      {"two words", "two words"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is the first character after C1
      {"\x1b]52;c;aGk=\x07.txt", "\\033]52;c;aGk=\\a.txt"},
      {"\x1b[2J", "\\033[2J"},
      {"a\tb\nc\rd\x08\x0b\x0c", "a\\tb\\nc\\rd\\b\\v\\f"},
      {std::string("nul\0x", 5), "nul\\000x"},
      {"\x01\x1f\x7f", "\\001\\037\\177"},
      {"\xc2\x9b"
       "2J",
       "\\302\\2332J"},  // CSI as U+009B
      {"\xc2\x80\xc2\x9f", "\\302\\200\\302\\237"},
      {"\x9b"
       "31m",
       "\\23331m"},  // CSI as a raw 8-bit byte
      {"\xff\xfe", "\\377\\376"},
      {"\xe2\x82", "\\342\\202"},                    // cut short
      {"\xc0\xaf", "\\300\\257"},                    // overlong '/'
      {"\xed\xa0\x80", "\\355\\240\\200"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // above U+10FFFF
      {"back\\slash", "back\\\\slash"},              // doubled, so "\033" in a name is not read as ESC
  };
  for (const auto& c : cases) {
    std::string shown = EscapeForTerminal(c.text);
    EXPECT_EQ(shown, c.shown);
    // Tested apart from the table, so that a wrong expected text in a row cannot let a control
    // byte through.
    EXPECT_TRUE(Inert(shown)) << shown;
  }
}

TEST(TerminalText, ElidesTheMiddle) {
  EXPECT_EQ(ElideMiddle("report.txt", 10), "report.txt");
  // The three dots take 3 of the 12 cells; of the 9 left, the start gets 5 ("a-ver") and the end 4
  // (".txt").
  EXPECT_EQ(ElideMiddle("a-very-long-file-name.txt", 12), "a-ver....txt");
  EXPECT_EQ(ElideMiddle("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5), "\xc3\xa9...\xc3\xa9");
  // Three cells would hold nothing but the dots, so the text is simply cut.
  EXPECT_EQ(ElideMiddle("abcdef", 3), "abc");
  // This name has 28 characters, so the widths run from no room at all to more than it needs.
  for (size_t cells = 0; cells < 30; ++cells) {
    EXPECT_LE(CountUtf8Characters(ElideMiddle("a-very-long-file-name-\xc3\xa9\xc3\xa9.txt", cells)), cells);
  }
}

TEST(TerminalDialog, HostileNamesReachTheScreenEscaped) {
  const std::string hostile =
      "\x1b]52;c;aGk=\x07\x1b[2J\xc2\x9b"
      "31m\xff.txt";
  auto items = PasswordItems();
  TerminalItem name;
  name.label = hostile;
  // The name goes in front, so the field is now item 1 and the check box item 2. The same bytes
  // also go into the title, an alert's text and a button, to cover each place where a label is
  // drawn.
  items.insert(items.begin(), name);
  items[1].label = "Passphrase for " + hostile + ":";
  items[2].label = hostile;
  TerminalDialog window(TerminalDialog::Style::Window, "Passphrase Entry " + hostile, items);
  TerminalDialog alert = Alert({"Okay", hostile});
  alert.Items()[0].label = "Could not read \"" + hostile + "\":\nPermission denied";
  for (const TerminalDialog* dialog : {&window, &alert}) {
    for (int columns : {200, 80, 30}) {
      for (auto& line : dialog->Render(columns, false)) EXPECT_TRUE(Inert(line)) << line;
      // The dialog's own attributes are taken out first, so an ESC that remains can only have come
      // from a label.
      for (auto& line : dialog->Render(columns, true)) {
        EXPECT_TRUE(Inert(std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), ""))) << line;
      }
    }
  }
  EXPECT_NE(Screen(window, 200).find("\\033]52;c;aGk=\\a\\033[2J\\302\\23331m\\377.txt"), std::string::npos)
      << Screen(window, 200);
  // The alert's own line break stays one.
  std::string shown = Screen(alert, 200);
  // Blanks after the colon fill up that row, and the next row begins with the edge and
  // "Permission": the newline broke the line and was not escaped like one in a name.
  EXPECT_NE(shown.find("\\377.txt\":  "), std::string::npos) << shown;
  EXPECT_NE(shown.find("| Permission denied"), std::string::npos) << shown;
}

TEST(TerminalDialog, NarrowTerminalsWrapLabelsAndKeepTheField) {
  auto items = PasswordItems(3, true);
  // Copies the field, with its three typed characters, to index 1. Passing insert an element of
  // the same vector is allowed; it takes care of the move itself.
  items.insert(items.begin() + 1, items[0]);
  items[1].label = "Repeat passphrase:";
  TerminalItem name;
  name.label = "quarterly-report-of-the-accounts-department-2026.ods";
  items.insert(items.begin(), name);
  TerminalDialog dialog(TerminalDialog::Style::Window, "Passphrase Entry " + name.label, items);
  // 14 columns leave 10 inside the edges and their blanks, just enough for two brackets and the
  // eight cells a field must keep.
  for (int columns = 14; columns <= 90; ++columns) {
    SCOPED_TRACE(columns);
    auto lines = dialog.Render(columns);
    std::string all;
    for (auto& line : lines) {
      std::string plain = StripAttributes(line);
      EXPECT_LE(CountUtf8Characters(plain), static_cast<size_t>(columns)) << plain;
      EXPECT_EQ(CountUtf8Characters(plain), CountUtf8Characters(StripAttributes(lines[0]))) << plain;
      // Cuts the two edge characters off each side and joins the rows into one text. The edges are
      // ASCII, so cutting by bytes splits no character.
      all += plain.substr(2, plain.size() - 4) + " ";
    }
    // Every word of every label that fits a line is there whole: wrapped, not cut.
    for (std::string word : {"Enter", "passphrase", "encryption:", "Repeat", "Move", "Original", "Trash",
                             "Encryption", "< Okay >", "< Cancel >", "Esc: cancel"}) {
      // A word longer than the inside of the box may be broken, so it is not looked for: at 14
      // columns "encryption:" with 11 letters is skipped, "passphrase" with 10 is not.
      if (word.size() > static_cast<size_t>(columns - 4)) continue;
      EXPECT_NE(all.find(word), std::string::npos) << word << " in\n" << Screen(dialog, columns);
    }
    // Each field keeps at least eight cells between its brackets.
    std::smatch field;
    std::string rest = all;
    int fields = 0;
    // Matches brackets that hold only masks, the cursor and blanks. The check box is ticked in
    // this test because an empty "[ ]" would match too and fail as a field of one cell.
    while (std::regex_search(rest, field, std::regex("\\[([*_ ]+)\\]"))) {
      EXPECT_GE(field[1].length(), 8) << Screen(dialog, columns);
      ++fields;
      // The suffix refers to the characters of rest, and becomes a string of its own before rest
      // is replaced. The match must not be used after this until the next search fills it.
      rest = field.suffix();
    }
    EXPECT_EQ(fields, 2);
    // The name loses its middle, keeping its extension.
    EXPECT_NE(all.find(".ods"), std::string::npos);
    // Ten cells leave "quar...ods" of the name, so four letters are as much of its start as can be
    // expected at the narrowest width.
    EXPECT_NE(all.find("quar"), std::string::npos);
  }
}

TEST(TerminalDialog, WithoutAttributesTheFocusIsMarked) {
  TerminalDialog dialog = PasswordDialog(2);
  dialog.SetFocus(1);
  EXPECT_NE(Screen(dialog).find("[ ]_Move"), std::string::npos) << Screen(dialog);
  dialog.SetFocus(3);
  // The focused button swaps its brackets for ones that point inwards, which keeps its width, so
  // the row does not shift as the focus moves. Enter then means Cancel although Okay is the
  // default.
  EXPECT_NE(Screen(dialog).find("> Cancel <  < Okay >"), std::string::npos) << Screen(dialog);
  EXPECT_NE(Screen(dialog).find("Enter: Cancel"), std::string::npos);
  for (auto& line : dialog.Render(80, false)) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(TerminalDialog, AnAnsweredAlertKeepsItsTextAndTheAnswer) {
  TerminalDialog alert = Alert({"Okay", "Cancel"});
  alert.Items()[0].label = "An error occurred while writing the output file next to the input file.";
  std::string all;
  for (auto& line : alert.RenderAnswered(40, "Cancel")) {
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_LE(CountUtf8Characters(line), 40u);
    all += line + "\n";
  }
  EXPECT_NE(all.find("input file."), std::string::npos) << all;
  // The answer is written into an edge of the box, in place of the row of buttons.
  EXPECT_NE(all.find("+- [Cancel] --"), std::string::npos) << all;
  EXPECT_EQ(all.find("[Okay]"), std::string::npos) << all;  // no buttons to press any more
}

TEST(TerminalDialog, ProgressIsOneLineThatFits) {
  std::vector<TerminalItem> items(2);
  items[0].kind = TerminalItem::Kind::Progress;
  // 0.375 is 37.5 percent, shown as 37%: the fraction is cut off, not rounded up.
  items[0].fraction = 0.375;
  items[0].label = "412 MiB of 1.1 GiB";
  items[0].text = "850 MiB/s";
  items[1].kind = TerminalItem::Kind::Button;
  items[1].label = "Cancel";
  TerminalDialog progress(TerminalDialog::Style::Progress, "Encrypting report.txt", items);
  auto lines = progress.Render(100);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Encrypting report.txt  37%  412 MiB of 1.1 GiB  850 MiB/s  Esc: cancel");
  // The full line takes 70 cells, so below that something has to go. From 40 columns up the
  // percentage, the way to cancel and the file's extension must survive; below 40 the line only
  // has to fit.
  for (int columns = 1; columns < 100; ++columns) {
    auto line = progress.Render(columns)[0];
    EXPECT_LE(CountUtf8Characters(line), static_cast<size_t>(columns)) << line;
    if (columns >= 40) {
      EXPECT_NE(line.find("37%"), std::string::npos) << line;
      EXPECT_NE(line.find("Esc: cancel"), std::string::npos) << line;
      EXPECT_NE(line.find(".txt"), std::string::npos) << line;
    }
  }
  // Escape asks to close here as in a window, with no item named, although the Cancel button is
  // item 1; in an alert it clicks the last button.
  EXPECT_EQ(progress.HandleKey({Key::Escape, {}}), (TerminalAction{Act::CloseRequest, -1, {}}));
  EXPECT_EQ(progress.HandleKey({Key::Interrupt, {}}), (TerminalAction{Act::Interrupt, -1, {}}));
  EXPECT_EQ(progress.HandleKey({Key::Enter, {}}).kind, Act::None);  // a stray Enter does not stop the job
  EXPECT_EQ(progress.HandleKey({Key::Character, " "}).kind, Act::None);
}

}  // namespace

namespace {

TEST(TerminalText, WideCharactersTakeTwoCells) {
  const std::string name = "\xe5\xa0\xb1\xe5\x91\x8a\xe6\x9b\xb8.txt";  // three CJK characters
  // Three characters of two cells each and the four of ".txt" make 10 cells, against 7 characters
  // and 13 bytes.
  EXPECT_EQ(CellsOf(name), 10u);
  EXPECT_EQ(CellsOf("e\xcc\x81"), 1u);                        // e and a combining acute accent
  EXPECT_EQ(TakeCells(name, 5), "\xe5\xa0\xb1\xe5\x91\x8a");  // never half a character
  // ".txt" fills 4 of the 5 cells and the character before it needs 2, so one cell is left unused;
  // with 6 cells it fits.
  EXPECT_EQ(TakeLastCells(name, 5), ".txt");
  EXPECT_EQ(TakeLastCells(name, 6), "\xe6\x9b\xb8.txt");
  for (size_t cells = 0; cells < 12; ++cells) EXPECT_LE(CellsOf(ElideMiddle(name, cells)), cells);
}

TEST(TerminalDialog, WideNamesKeepTheBoxInsideTheTerminal) {
  const std::string wide =
      "\xe5\xa0\xb1\xe5\x91\x8a\xe6\x9b\xb8\xe3\x81\xae\xe6\x9c\x80\xe7\xb5\x82\xe7\x89\x88";
  auto items = PasswordItems();
  TerminalItem name;
  name.label = wide + wide + wide + ".ods";
  items.insert(items.begin(), name);
  items[1].label = wide + ":";
  TerminalDialog dialog(TerminalDialog::Style::Window, "Passphrase Entry - " + name.label, items);
  // The name is 46 cells wide and must be shortened at the smaller widths. At 21 columns 17 cells
  // are left inside, an odd number that two-cell characters cannot fill, so a blank must make up
  // the difference or the right edge moves.
  for (int columns : {80, 40, 21, 14}) {
    auto lines = dialog.Render(columns, false);
    for (auto& line : lines) {
      // Measured in cells, not characters: a row of wide characters counted one by one would seem
      // to fit at twice the allowed width.
      EXPECT_LE(CellsOf(line), static_cast<size_t>(columns)) << line;
      EXPECT_EQ(CellsOf(line), CellsOf(lines[0])) << line;
    }
  }
}

}  // namespace
