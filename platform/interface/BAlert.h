// A small modal window with a text and up to three buttons.
//
// Go() shows it, blocks the calling thread until a button is pressed, deletes
// the alert and returns the index of the button (0 for the first). Create it
// with new: it frees itself.
#pragma once

#include <string>
#include <vector>

#include "platform/interface/InterfaceDefs.h"
#include "platform/support/SupportDefs.h"

class BAlert {
 public:
  BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
         const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
         alert_type type = B_INFO_ALERT);

  int32 Go();

  const std::string& Title() const { return fTitle; }
  const std::string& Text() const { return fText; }
  const std::vector<std::string>& Buttons() const { return fButtons; }
  alert_type Type() const { return fType; }
  // The button Enter picks and closing the alert means, on every window
  // system: the last one (a "Cancel" beside "Decrypt Anyway"). A window
  // system marks it as the default and may place it as its desktop does.
  int32 DefaultButton() const { return static_cast<int32>(fButtons.size()) - 1; }

 private:
  ~BAlert() = default;  // Go() deletes the alert
  std::string fTitle;
  std::string fText;
  std::vector<std::string> fButtons;
  button_width fWidth;
  alert_type fType;
};
