// The kit's one reading of a window's views, what Enter does by it, and the
// text controls' whole-text selection. No window here is shown.
#include <gtest/gtest.h>

#include <string>

#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ViewSnapshot.h"
#include "tests/support/ScriptedWindows.h"

namespace {

using Kind = ViewSnapshot::Kind;

// A dialog of every kind of view: a box holding a line, two masked entries,
// a plain entry, a check box and two buttons, and a status bar beside it.
class Dialog : public BWindow {
 public:
  // The order of the AddChild calls is the order the listing test expects. Two tests also reach
  // the first entry as views[3], after the top view, the group and the line, so a view added ahead
  // of it shifts that number.
  Dialog() : BWindow(BRect(100, 100, 400, 300), "Dialog", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0) {
    box = new BBox(BRect(10, 20, 290, 190), "group");
    AddChild(box);
    line = new BStringView(BRect(5, 5, 200, 18), "line", "about.txt");
    box->AddChild(line);
    // The masking test searches the snapshot for the word "hidden" from this text, so no name,
    // label or plain text in the dialog may contain it.
    first = new BTextControl(BRect(5, 25, 270, 40), "first", "Secret:", "hidden words", nullptr);
    first->SetMasked(true);
    first->SetDivider(60);
    box->AddChild(first);
    second = new BTextControl(BRect(5, 45, 270, 60), "second", "Again:", "", nullptr);
    second->SetMasked(true);
    box->AddChild(second);
    plain = new BTextControl(BRect(5, 65, 270, 80), "plain", "Name:", "visible", nullptr);
    box->AddChild(plain);
    check = new BCheckBox(BRect(5, 85, 270, 100), "check", "Tick", nullptr);
    check->SetValue(1);
    box->AddChild(check);
    cancel = new BButton(BRect(100, 120, 170, 140), "cancel", "Cancel", new BMessage(1));
    box->AddChild(cancel);
    okay = new BButton(BRect(180, 120, 250, 140), "okay", "Okay", new BMessage(2));
    box->AddChild(okay);
    // The constructor gives the two labels, Reading and left, and SetTo below the two texts, 50 of
    // 200 and fast. The snapshot keeps the four apart.
    bar = new BStatusBar(BRect(10, 195, 290, 230), "bar", "Reading", "left");
    AddChild(bar);
    bar->SetMaxValue(200);
    bar->SetTo(50, "50 of 200", "fast");
    okay->MakeDefault(true);
    // The focus goes to the inner text view, which the snapshot does not list, so the reading has
    // to map it back to the control.
    first->TextView()->MakeFocus(true);
  }

  // Plain pointers into the window's view tree, which owns the views once they are added. They are
  // good only until the dialog quits.
  BBox* box;
  BStringView* line;
  BTextControl* first;
  BTextControl* second;
  BTextControl* plain;
  BCheckBox* check;
  BButton* cancel;
  BButton* okay;
  BStatusBar* bar;
};

// Gives each test a fresh Dialog, so a test may disable, hide or retype its views without touching
// the next one.
class ViewSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the Dialog is made, so that the window is created with the scripted window
    // system already in place.
    InstallScriptedWindowSystem();
    dialog = new Dialog();
  }
  void TearDown() override {
    // Quit needs the window locked. It also destroys the window, so there is no delete here and
    // the pointer must not be used afterwards.
    dialog->Lock();
    dialog->Quit();
  }
  // Finds a view's place by its pointer, so most checks need no fixed positions. A view the
  // snapshot lacks is reported here, at the lookup.
  int Index(const WindowSnapshot& shot, const BView* view) {
    const int index = shot.IndexOf(view);
    EXPECT_GE(index, 0);
    return index;
  }
  Dialog* dialog = nullptr;
};

TEST_F(ViewSnapshotTest, ReadsEveryViewDepthFirstWithItsKindAndPlace) {
  const WindowSnapshot shot = TakeSnapshot(*dialog);
  EXPECT_EQ(shot.title, "Dialog");
  EXPECT_EQ(shot.frame, BRect(100, 100, 400, 300));

  struct Expected {
    std::string name;
    Kind kind;
    // An index into the same list, -1 for the root. The top view at 0 comes from the window
    // itself, so the box and the bar have parent 0 and everything in the box has parent 1.
    int parent;
  };
  // The text controls' own text views are not listed: the controls stand for them.
  const std::vector<Expected> expected = {
      {"top view", Kind::kOther, -1}, {"group", Kind::kBox, 0},        {"line", Kind::kLabel, 1},
      {"first", Kind::kTextEntry, 1}, {"second", Kind::kTextEntry, 1}, {"plain", Kind::kTextEntry, 1},
      {"check", Kind::kCheckBox, 1},  {"cancel", Kind::kButton, 1},    {"okay", Kind::kButton, 1},
      {"bar", Kind::kStatusBar, 0},
  };
  // Fatal, unlike the checks below, because the loop indexes the snapshot by the length of the
  // expected list.
  ASSERT_EQ(shot.views.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(shot.views[i].name, expected[i].name);
    EXPECT_EQ(shot.views[i].kind, expected[i].kind);
    EXPECT_EQ(shot.views[i].parent, expected[i].parent);
  }

  const ViewSnapshot& first = shot.views[3];
  EXPECT_EQ(first.view, dialog->first);
  // The local frame stays in the box's coordinates and starts at (5, 25). The box's own (10, 20)
  // makes that (15, 45) in the window, and the window's place on the screen, (100, 100), is not
  // added.
  EXPECT_EQ(first.localFrame, dialog->first->Frame());
  // Window coordinates: the box's offset added once, however deep.
  EXPECT_EQ(first.frame.LeftTop(), BPoint(15, 45));
  EXPECT_EQ(first.frame.Width(), dialog->first->Frame().Width());
  EXPECT_EQ(first.label, "Secret:");
  EXPECT_EQ(first.divider, 60);
  EXPECT_TRUE(first.navigable);
}

TEST_F(ViewSnapshotTest, CarriesValuesTextsAndStatesButNeverAMaskedText) {
  const WindowSnapshot shot = TakeSnapshot(*dialog);
  const ViewSnapshot& first = shot.views[static_cast<size_t>(Index(shot, dialog->first))];
  EXPECT_TRUE(first.masked);
  // For a masked entry the length still comes through, 12 here, though the text itself does not.
  EXPECT_EQ(first.textLength, std::string("hidden words").size());
  // Goes through every view and all five strings, not just the masked entry's text, so a copy
  // turning up in a label or in another view fails too.
  for (const ViewSnapshot& view : shot.views) {
    for (const std::string* field :
         {&view.name, &view.label, &view.text, &view.trailingText, &view.trailingLabel})
      EXPECT_EQ(field->find("hidden"), std::string::npos) << view.name << " carries the masked text";
  }

  const ViewSnapshot& plain = shot.views[static_cast<size_t>(Index(shot, dialog->plain))];
  EXPECT_FALSE(plain.masked);
  EXPECT_EQ(plain.text, "visible");
  EXPECT_EQ(plain.textLength, 7u);

  // A string view's content arrives in the text field, a check box's state in the value field.
  EXPECT_EQ(shot.views[static_cast<size_t>(Index(shot, dialog->line))].text, "about.txt");
  EXPECT_EQ(shot.views[static_cast<size_t>(Index(shot, dialog->check))].value, 1);
  EXPECT_EQ(shot.views[static_cast<size_t>(Index(shot, dialog->box))].border, B_FANCY_BORDER);

  const ViewSnapshot& bar = shot.views[static_cast<size_t>(Index(shot, dialog->bar))];
  EXPECT_EQ(bar.label, "Reading");
  EXPECT_EQ(bar.text, "50 of 200");
  EXPECT_EQ(bar.trailingText, "fast");
  EXPECT_EQ(bar.trailingLabel, "left");
  EXPECT_EQ(bar.barValue, 50);
  EXPECT_EQ(bar.maxValue, 200);
  EXPECT_TRUE(shot.ShowsProgress());

  // The focus is on the first entry's text view: the entry stands for it.
  EXPECT_EQ(shot.focus, Index(shot, dialog->first));
  EXPECT_TRUE(first.focus);
  // Focus and default button are both indices into the views, and the view concerned carries a
  // matching flag of its own.
  EXPECT_EQ(shot.defaultButton, Index(shot, dialog->okay));
  EXPECT_TRUE(shot.views[static_cast<size_t>(shot.defaultButton)].isDefault);
  EXPECT_EQ(shot.views[static_cast<size_t>(shot.defaultButton)].Button(), dialog->okay);
  EXPECT_EQ(first.Entry(), dialog->first);
  // A string view is no control, so the accessor answers null instead of a wrongly typed pointer.
  EXPECT_EQ(shot.views[static_cast<size_t>(Index(shot, dialog->line))].Control(), nullptr);
}

TEST_F(ViewSnapshotTest, HiddenDisabledAndEmphasisedViewsSaySo) {
  dialog->line->SetEmphasis(TextEmphasis::kWarning);
  // Only the box is hidden, yet Okay inside it must read as hidden. The status bar beside the box
  // stays visible, and the focus order is still empty because a bar takes no focus.
  dialog->box->Hide();
  // Matters only in the second half: while the box is hidden, Cancel is out of the focus order
  // anyway.
  dialog->cancel->SetEnabled(false);
  WindowSnapshot shot = TakeSnapshot(*dialog);
  EXPECT_EQ(shot.views[static_cast<size_t>(Index(shot, dialog->line))].emphasis, TextEmphasis::kWarning);
  EXPECT_TRUE(shot.views[static_cast<size_t>(Index(shot, dialog->okay))].hidden) << "hidden with its box";
  EXPECT_TRUE(shot.FocusOrder().empty()) << "nothing hidden takes the focus";

  dialog->box->Show();
  // Taken anew, since the checks below are about the state after Show.
  shot = TakeSnapshot(*dialog);
  EXPECT_FALSE(shot.views[static_cast<size_t>(Index(shot, dialog->okay))].hidden);
  EXPECT_FALSE(shot.views[static_cast<size_t>(Index(shot, dialog->cancel))].enabled);
  const std::vector<int> order = {Index(shot, dialog->first), Index(shot, dialog->second),
                                  Index(shot, dialog->plain), Index(shot, dialog->check),
                                  Index(shot, dialog->okay)};
  EXPECT_EQ(shot.FocusOrder(), order) << "the disabled Cancel is passed over";
}

// The keyboard goes as the eye reads, whichever view was added first: the
// passphrase window adds its Okay before the Cancel on its left.
TEST_F(ViewSnapshotTest, TheKeyboardGoesRowByRowLeftToRight) {
  // The views go in nearly from the bottom up, Okay first and the line late, so an order taken
  // from the adding would fail.
  auto* window = new BWindow(BRect(0, 0, 300, 200), "Order", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
  auto* box = new BBox(BRect(0, 0, 300, 200), "box");
  window->AddChild(box);
  auto* okay = new BButton(BRect(200, 150, 280, 174), "okay", "Okay", new BMessage(0));
  box->AddChild(okay);
  auto* cancel = new BButton(BRect(110, 150, 190, 174), "cancel", "Cancel", new BMessage(1));
  box->AddChild(cancel);
  auto* check = new BCheckBox(BRect(5, 110, 295, 127), "trash", "Move to Trash", nullptr);
  box->AddChild(check);
  auto* second = new BTextControl(BRect(5, 60, 295, 79), "second", "Again:", "", nullptr);
  box->AddChild(second);
  auto* first = new BTextControl(BRect(5, 30, 295, 49), "first", "Secret:", "", nullptr);
  box->AddChild(first);
  auto* line = new BStringView(BRect(5, 5, 295, 18), "line", "note.txt");
  box->AddChild(line);
  // A view a little lower than its neighbour's top still shares its row.
  auto* help = new BButton(BRect(5, 152, 80, 176), "help", "Help", new BMessage(2));
  box->AddChild(help);
  const WindowSnapshot shot = TakeSnapshot(*window);
  auto index = [&](const BView* view) { return Index(shot, view); };
  // The box and the top view, which only contain others, are left out. The line is listed here but
  // not in the focus order below.
  EXPECT_EQ(shot.ReadingOrder(), (std::vector<int>{index(line), index(first), index(second), index(check),
                                                   index(help), index(cancel), index(okay)}));
  EXPECT_EQ(shot.FocusOrder(), (std::vector<int>{index(first), index(second), index(check), index(help),
                                                 index(cancel), index(okay)}));
  // Access keys follow the same order: the check box keeps its first letter.
  EXPECT_EQ(shot.views[static_cast<size_t>(index(check))].accessKey, 0);
  EXPECT_EQ(shot.views[static_cast<size_t>(index(okay))].accessKey, 0);
  EXPECT_EQ(shot.views[static_cast<size_t>(index(first))].accessKey, -1) << "entries have none";
  // This window is not the fixture's, so TearDown does not end it and the test must.
  window->Lock();
  window->Quit();
}

TEST_F(ViewSnapshotTest, EverySettingOfALineIsANewSayingEvenOfTheSameText) {
  // Takes a new snapshot at each call, so the two readings show the line before and after the
  // setting.
  auto serial = [&] {
    const WindowSnapshot shot = TakeSnapshot(*dialog);
    return shot.views[static_cast<size_t>(Index(shot, dialog->line))].textSerial;
  };
  // Compared relatively, so the test does not depend on what the serial was after construction.
  const uint32 before = serial();
  dialog->line->SetText("about.txt");
  EXPECT_EQ(serial(), before + 1);
}

// Enter in an entry goes on to the next entry, masked or not, and from the last one clicks the
// default button. A focused button is clicked itself, while a check box leaves Enter to the
// default button.
TEST_F(ViewSnapshotTest, EnterMovesFromAnEntryToTheNextEntryAndElseClicks) {
  const WindowSnapshot shot = TakeSnapshot(*dialog);
  const int first = Index(shot, dialog->first), second = Index(shot, dialog->second);
  const int plain = Index(shot, dialog->plain), check = Index(shot, dialog->check);
  const int cancel = Index(shot, dialog->cancel), okay = Index(shot, dialog->okay);
  using Act = EnterAction::Kind;
  struct Case {
    const char* where;
    // An index into the snapshot's views. Both -1 and 99 name no view and are treated alike, as no
    // focus.
    int focused;
    EnterAction expected;
  };
  for (const Case& c : {
           Case{"first entry", first, {Act::kMoveFocus, second}},
           Case{"second entry", second, {Act::kMoveFocus, plain}},
           Case{"last entry", plain, {Act::kClick, okay}},
           Case{"check box", check, {Act::kClick, okay}},
           Case{"a button not the default", cancel, {Act::kClick, cancel}},
           Case{"no focus", -1, {Act::kClick, okay}},
           Case{"out of range", 99, {Act::kClick, okay}},
       }) {
    EXPECT_EQ(WhatEnterDoes(shot, c.focused), c.expected) << c.where;
  }

  dialog->second->SetEnabled(false);
  dialog->okay->SetEnabled(false);
  // The indices found in the first snapshot still hold here, because disabling a view does not
  // take it out of the list.
  const WindowSnapshot changed = TakeSnapshot(*dialog);
  EXPECT_EQ(WhatEnterDoes(changed, first), (EnterAction{Act::kMoveFocus, plain}))
      << "a disabled entry is passed over";
  // An empty action means that nothing happens: Cancel is still enabled but does not step in for
  // the default button.
  EXPECT_EQ(WhatEnterDoes(changed, plain), EnterAction{}) << "a disabled default button is not clicked";
}

// Follows one entry through selecting and editing. While the whole text is selected, the position
// handed to an edit does not count; the edit ends the selection, and positions count again.
TEST_F(ViewSnapshotTest, TypingOverAWholeSelectionReplacesIt) {
  BTextControl* entry = dialog->first;
  entry->SelectAll();
  EXPECT_TRUE(entry->AllSelected());
  EXPECT_TRUE(TakeSnapshot(*dialog).views[3].allSelected);
  // The position is the end of the old text, yet the result is "new" and not "hidden wordsnew".
  entry->InsertFromUser(entry->LengthFromUser(), "new");
  EXPECT_STREQ(entry->Text(), "new");
  EXPECT_FALSE(entry->AllSelected());
  entry->InsertFromUser(entry->LengthFromUser(), "er");
  EXPECT_STREQ(entry->Text(), "newer") << "the selection ended with the first edit";

  entry->SelectAll();
  // Asks for the last character only, which without a selection would leave "newe".
  entry->EraseFromUser(entry->LengthFromUser() - 1, 1);
  EXPECT_STREQ(entry->Text(), "") << "an erase takes the whole selection";

  entry->SetText("kept");
  entry->SelectAll();
  // Drops the selection without changing the text, so the insertion at the end appends.
  entry->DeselectFromUser();
  entry->InsertFromUser(entry->LengthFromUser(), "!");
  EXPECT_STREQ(entry->Text(), "kept!");

  entry->SetText("");
  // On an empty text SelectAll leaves AllSelected false, so "all of nothing" never counts as a
  // selection.
  entry->SelectAll();
  EXPECT_FALSE(entry->AllSelected()) << "nothing to select";
  entry->SetText("abc");
  entry->SelectAll();
  // Setting the text from the program ends the selection as well, even though the new text is as
  // long as the old.
  entry->SetText("xyz");
  EXPECT_FALSE(entry->AllSelected()) << "a new text starts unselected";
}

}  // namespace
