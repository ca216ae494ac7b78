#include "passphrase/PasswordWindow.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "passphrase/PasswordLayout.h"
#include "passphrase/PasswordResult.h"
#include "passphrase/PasswordTexts.h"
#include "passphrase/SelectionText.h"
#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/TextFit.h"
#include "platform/support/Translation.h"

PasswordWindow* fPasswordWindow = nullptr;

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(30);  // between looks at fDone
constexpr const char* kTitle = N_("Passphrase Entry");

// Wakes the waiting thread as soon as the dialog is answered; it still looks
// at fDone every kPollInterval. One dialog runs at a time.
std::mutex gAnswerMutex;
std::condition_variable gAnswered;

void SignalAnswered() {
  // Taken and released after fDone is set, so the waiter cannot miss the wake-up
  // between its look at fDone and its wait.
  { std::lock_guard lock(gAnswerMutex); }
  gAnswered.notify_all();
}

// Whether two passphrases are the same, a byte at a time through volatile
// reads: a library compare loads them into vector registers, whose contents
// the dynamic linker may save on the stack, where they would outlive the dialog.
bool SameSecret(const char* a, const char* b) {
  const volatile char* x = a;
  const volatile char* y = b;
  unsigned char differ = 0;
  for (;; ++x, ++y) {
    const char cx = *x, cy = *y;
    differ |= static_cast<unsigned char>(cx ^ cy);
    if (cx == '\0' || cy == '\0') break;
  }
  return differ == 0;
}
}  // namespace

// The layout's measures for one request, in the user's language.
struct PasswordWindow::Geometry {
  PasswordTexts texts;
  PasswordLayout::Metrics metrics;
  PasswordLayout::Size content;
  float line = 0;
};

namespace {
PasswordLayout::Metrics Measure(const PassphraseRequest& request, const PasswordTexts& texts) {
  PasswordLayout::Metrics metrics;
  metrics.trashLabelWidth = be_plain_font->StringWidth(texts.trashLabel);
  metrics.promptWidth = be_plain_font->StringWidth(texts.prompt);
  font_height height;
  be_plain_font->GetHeight(&height);
  metrics.ascent = height.ascent;
  metrics.descent = height.descent;
  metrics.fileLine = !request.files.empty() && !request.files.front().empty();
  metrics.messageLine = !request.message.empty();
  metrics.repeat = texts.repeatPrompt != nullptr;
  if (metrics.repeat) metrics.repeatPromptWidth = be_plain_font->StringWidth(texts.repeatPrompt);
  return metrics;
}
}  // namespace

PasswordWindow::PasswordWindow(const PassphraseRequest& request)
    : BWindow(BRect(100, 100, 350, 250), _(kTitle), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
              B_NOT_ZOOMABLE | B_NOT_V_RESIZABLE, B_CURRENT_WORKSPACE) {
  fDone = 0;
  fAccepted = false;
  Geometry g;
  g.texts = {_(request.texts.prompt), _(request.texts.trashLabel), _(request.texts.repeatPrompt)};
  SetTitle(SelectionTitle(_(kTitle), request.files).c_str());
  g.metrics = Measure(request, g.texts);
  g.line = PasswordLayout::LineHeight(g.metrics);
  g.content = PasswordLayout::ContentSize(g.metrics);

  auto* box = new BBox(PasswordLayout::BoxFrame(g.content), nullptr, B_FOLLOW_ALL_SIDES,
                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
  ResizeTo(g.content.width, g.content.height);
  AddChild(box);
  box->SetViewColor(rgb_color{216, 216, 216, 255});

  AddLinesAbove(box, request, g);
  const float above = AddEntries(box, g);
  fLongest = request.longest;
  for (BTextControl* entry : {fPasswordControl, fRepeatControl}) {
    if (entry == nullptr) continue;
    entry->SetModificationMessage(new BMessage(kEditedMessage));
    entry->SetTarget(this);
  }
  fTrashCheckBox = new BCheckBox(PasswordLayout::RowBelow(g.content, above, g.line), "trash",
                                 g.texts.trashLabel, nullptr, B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
  box->AddChild(fTrashCheckBox);
  BButton* okay = AddButtons(box, g);

  // The line that says why the window asks again is read whole, as a later
  // warning is (AskAgain).
  if (g.metrics.messageLine) WidenFor(request.message);

  okay->MakeDefault(true);
  fPasswordControl->TextView()->MakeFocus(true);
}

void PasswordWindow::AddLinesAbove(BView* box, const PassphraseRequest& request, const Geometry& g) {
  if (g.metrics.fileLine) {
    const BRect frame = PasswordLayout::FileLineFrame(g.content, g.line);
    // A long name keeps its start and its extension; a selection says how
    // many files and names the first ones.
    const std::string shown = SelectionLine(request.files, frame.Width(), [](std::string_view text) {
      return be_plain_font->StringWidth(std::string(text).c_str());
    });
    auto* fileLine = new BStringView(frame, "file", shown.c_str(), B_FOLLOW_LEFT_RIGHT);
    // A window system whose line is wider than the kit's frame names more.
    fileLine->SetTextChoices(SelectionLineChoices(request.files));
    box->AddChild(fileLine);
  }
  if (g.metrics.messageLine) {
    fMessageLine = new BStringView(PasswordLayout::MessageFrame(g.metrics, g.content), "message",
                                   request.message.c_str(), B_FOLLOW_LEFT_RIGHT);
    box->AddChild(fMessageLine);
    // It says why the window asks again, such as a passphrase that seemed wrong.
    fMessageLine->SetEmphasis(TextEmphasis::kWarning);
  } else if (!g.metrics.repeat && request.longest != 0) {
    // One entry and nothing to say yet: the line a too long passphrase needs
    // is kept closed, so the window has the plain one-entry size until then.
    fMessageLine = new BStringView(PasswordLayout::CollapsedMessageFrame(g.metrics, g.content), "message", "",
                                   B_FOLLOW_LEFT_RIGHT);
    box->AddChild(fMessageLine);
    fMessageShift = PasswordLayout::OpenedMessageShift(g.metrics);
    fMessageFrame = PasswordLayout::MessageFrame(g.metrics, g.content);
  }
}

float PasswordWindow::AddEntries(BView* box, const Geometry& g) {
  fPasswordControl = new BTextControl(
      PasswordLayout::EntryFrame(g.content, g.line, PasswordLayout::EntryTop(g.metrics)), "fPasswordControl",
      g.texts.prompt, "", nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE);
  box->AddChild(fPasswordControl);
  fPasswordControl->SetDivider(PasswordLayout::Divider(g.metrics));
  fPasswordControl->SetMasked(true);

  float above = fPasswordControl->Frame().top + fPasswordControl->Bounds().bottom;
  if (!g.metrics.repeat) {
    fNote = fMessageLine;  // one entry: what is wrong with it goes on the message line
    return above;
  }
  fRepeatControl =
      new BTextControl(PasswordLayout::RowBelow(g.content, above, g.line), "fRepeatControl",
                       g.texts.repeatPrompt, "", nullptr, B_FOLLOW_LEFT_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
  box->AddChild(fRepeatControl);
  fRepeatControl->SetDivider(PasswordLayout::Divider(g.metrics));
  fRepeatControl->SetMasked(true);
  above = fRepeatControl->Frame().top + fRepeatControl->Bounds().bottom;
  fNote =
      new BStringView(PasswordLayout::RowBelow(g.content, above, g.line), "note", "", B_FOLLOW_LEFT_RIGHT);
  box->AddChild(fNote);
  fNote->SetEmphasis(TextEmphasis::kWarning);  // it only ever says something went wrong
  return fNote->Frame().bottom;
}

BButton* PasswordWindow::AddButtons(BView* box, const Geometry& g) {
  const float checkBoxBottom = fTrashCheckBox->Bounds().bottom;
  auto* okay = new BButton(PasswordLayout::OkayFrame(g.content, checkBoxBottom, g.line), "okay", _("Okay"),
                           new BMessage(kOkayMessage), B_FOLLOW_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
  box->AddChild(okay);
  okay->SetTarget(this);
  okay->ResizeToPreferred();
  okay->MoveTo(PasswordLayout::OkayPreferredPosition(okay->Frame(), box->Bounds().bottom));

  auto* cancel = new BButton(PasswordLayout::CancelFrame(okay->Frame()), "cancel", _("Cancel"),
                             new BMessage(kCancelMessage), B_FOLLOW_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
  box->AddChild(cancel);
  cancel->SetTarget(this);
  cancel->ResizeToPreferred();
  const float cancelWidth = cancel->Frame().Width();
  const float cancelTop = cancel->Frame().top;

  okay->MoveTo(PasswordLayout::OkayFinalPosition(Bounds().right, cancelWidth, cancelTop));
  cancel->MoveTo(PasswordLayout::CancelFinalPosition(okay->Frame().left, cancelWidth, cancelTop));
  return okay;
}

void PasswordWindow::WidenFor(const std::string& line) {
  // Never narrower: with room for the line's margins and the padding a
  // window system gives a label.
  const float wanted = be_plain_font->StringWidth(line.c_str()) + 20;
  if (wanted > Bounds().Width()) ResizeTo(wanted, Bounds().Height());
}

void PasswordWindow::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kOkayMessage:
      if (RejectTooLong() || RejectMismatch()) break;
      fAccepted = true;
      fDone = 1;
      SignalAnswered();
      break;
    case kCancelMessage:
      fAccepted = false;
      fDone = 1;
      SignalAnswered();
      break;
    case kEditedMessage:
      ClearWarnings();
      break;
    default:
      break;  // dropped: neither changes the answer nor goes on to BWindow
  }
}

bool PasswordWindow::RejectMismatch() {
  if (fRepeatControl == nullptr) return false;
  // Both snapshots are secret memory of their own controls.
  if (SameSecret(fPasswordControl->Text(), fRepeatControl->Text())) return false;
  AskAgain(_(kPassphrasesDifferText));
  return true;
}

bool PasswordWindow::RejectTooLong() {
  // The length alone: the text is not copied to be measured.
  if (fLongest == 0 || fNote == nullptr || fPasswordControl->LengthFromUser() <= fLongest) return false;
  AskAgain(Format(_(kPassphraseTooLongText), static_cast<int>(fLongest)));
  return true;
}

void PasswordWindow::ClearWarnings() {
  for (BStringView* line : {fNote, fMessageLine})
    if (line != nullptr && line->Text()[0] != '\0') line->SetText("");
}

void PasswordWindow::OpenMessageLine() {
  if (fMessageShift == 0) return;
  const float shift = fMessageShift;
  fMessageShift = 0;
  BView* box = fNote->Parent();
  // The entry follows every side of the box: put back its size once the window grew.
  const BRect entry = fPasswordControl->Frame();
  ResizeTo(Bounds().Width(), Bounds().Height() + shift);
  for (int32 i = 0; i < box->CountChildren(); ++i) {
    BView* child = box->ChildAt(i);
    if (child == fNote || child->Frame().top < entry.top) continue;
    if (child == fPasswordControl) {
      child->MoveTo(BPoint(entry.left, entry.top + shift));
      child->ResizeTo(entry.Width(), entry.Height());
    } else {
      child->MoveTo(BPoint(child->Frame().left, child->Frame().top + shift));
    }
  }
  fNote->MoveTo(fMessageFrame.LeftTop());
  fNote->ResizeTo(fMessageFrame.Width(), fMessageFrame.Height());
}

void PasswordWindow::AskAgain(const std::string& why) {
  if (fRepeatControl) {
    fRepeatControl->SetText("");
    fPasswordControl->SelectAll();
  } else {
    // One entry: nothing of the refused passphrase is worth keeping.
    fPasswordControl->SetText("");
  }
  OpenMessageLine();
  WidenFor(why);  // the line is read whole
  fPasswordControl->TextView()->MakeFocus(true);
  // The line last: once it shows, the entries are ready to be typed into.
  fNote->SetEmphasis(TextEmphasis::kWarning);
  fNote->SetText(why.c_str());
}

void PasswordWindow::Quit() {
  fPasswordControl->SetText("");
  if (fRepeatControl) fRepeatControl->SetText("");
  fDone = 1;
  SignalAnswered();
  BWindow::Quit();
}

bool PasswordWindow::QuitRequested() {
  fAccepted = false;
  fDone = 1;
  SignalAnswered();
  return false;
}

SecretBuffer CreatePasswordWindow(const PassphraseRequest& request, bool* trash) {
  PasswordWindow* window = new PasswordWindow(request);
  fPasswordWindow = window;
  window->Show();

  window->Lock();
  window->fTrashCheckBox->SetValue(trash != nullptr && *trash ? 1 : 0);
  window->Unlock();

  // A quit signal (Ctrl-C, a logout) answers the window as a cancel would.
  {
    std::unique_lock lock(gAnswerMutex);
    while (window->fDone == 0 && quit_signal_received() == 0) gAnswered.wait_for(lock, kPollInterval);
  }
  const bool interrupted = window->fDone == 0;

  window->Lock();
  SecretBuffer passphrase =
      PasswordResult(window->fAccepted && !interrupted, window->fPasswordControl->Text(),
                     window->fTrashCheckBox->Value(), trash);
  window->Unlock();
  return passphrase;
}

PassphraseAnswer AskPassphrase(const PassphraseRequest& request) {
  PassphraseAnswer answer;
  answer.trash = request.trash;
  answer.passphrase = CreatePasswordWindow(request, &answer.trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  return answer;
}
