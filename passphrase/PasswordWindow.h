// The window that asks for the passphrase and whether to move the input to
// the Trash, and the blocking call that shows it.
#pragma once

#include <atomic>
#include <string>

#include "passphrase/PassphraseRequest.h"
#include "platform/interface/BWindow.h"

class BButton;
class BCheckBox;
class BMessage;
class BStringView;
class BTextControl;
class BView;

// The commands of the two buttons.
constexpr uint32 kOkayMessage = 0;
constexpr uint32 kCancelMessage = 1;
// An entry's text was edited by the user.
constexpr uint32 kEditedMessage = 2;

class PasswordWindow : public BWindow {
 public:
  // Builds the window and its views for the request; it is shown by
  // CreatePasswordWindow().
  explicit PasswordWindow(const PassphraseRequest& request);

  void MessageReceived(BMessage* message) override;
  // Empties the entry, marks the dialog done and closes the window.
  void Quit() override;
  // A close request ends the dialog as a cancel; the window stays open until
  // its caller quits it.
  bool QuitRequested() override;

  // Whether the dialog has been answered (or told to quit); any thread.
  bool Answered() const { return fDone != 0; }

 private:
  friend SecretBuffer CreatePasswordWindow(const PassphraseRequest& request, bool* trash);

  // The building steps, top to bottom: the file and message lines, the
  // entries and the note (returns the bottom of the last), the buttons
  // (returns Okay).
  struct Geometry;
  void AddLinesAbove(BView* box, const PassphraseRequest& request, const Geometry& g);
  float AddEntries(BView* box, const Geometry& g);
  BButton* AddButtons(BView* box, const Geometry& g);

  // Okay with two different texts: the repeat entry emptied, the first one's
  // text selected so that typing replaces it, the focus there, and the note
  // says why in the warning colour; the dialog goes on.
  bool RejectMismatch();
  // Okay with a passphrase longer than the request allows: the same, with a
  // note saying how long it may be (a one-entry window empties its entry and
  // says so on its message line).
  bool RejectTooLong();
  // Selects the first entry's text and empties the repeat (or, with one
  // entry, empties it), and shows the warning.
  void AskAgain(const std::string& why);
  // The user typed again: what a warning said is done with, until Okay
  // says something anew.
  void ClearWarnings();
  // Gives the kept message line its row: the window grows by it.
  void OpenMessageLine();
  // Widens the window (never narrows it) so that the line fits on one row.
  void WidenFor(const std::string& line);

  bool fAccepted = false;
  std::atomic<int32> fDone{0};  // read without the lock by the waiting thread
  BTextControl* fPasswordControl = nullptr;
  BCheckBox* fTrashCheckBox = nullptr;
  BTextControl* fRepeatControl = nullptr;  // only when the tool asks twice
  BStringView* fNote = nullptr;            // with fRepeatControl, or the message line
  BStringView* fMessageLine = nullptr;     // why the window asks again, if it has the line
  size_t fLongest = 0;                     // from the request
  // A closed message line: how far it pushes the window's rows down when it
  // opens (0: open, or none), and where it then lies.
  float fMessageShift = 0;
  BRect fMessageFrame;
};

// Shows a new passphrase window for the request, with the check box preset
// from *trash (not from request.trash), and blocks until it is answered. When
// the tool asks twice, Okay counts only once both entries hold the same text.
// Okay with text: the passphrase in locked pages of its own (wiped when the
// buffer goes) and *trash from the box. Otherwise empty and *trash false.
// The window stays open: the caller then calls fPasswordWindow->Lock() and
// Quit(), once.
SecretBuffer CreatePasswordWindow(const PassphraseRequest& request, bool* trash);

// The whole question: shows a window for the request, waits for the answer
// and closes the window again.
PassphraseAnswer AskPassphrase(const PassphraseRequest& request);

// The window that CreatePasswordWindow() built last.
extern PasswordWindow* fPasswordWindow;
