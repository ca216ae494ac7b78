/*
 * Gathers an alert's texts and hands it to the window system, whose answer Go() returns.
 */
#include "platform/interface/BAlert.h"

#include "platform/interface/WindowSystem.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fWidth(width), fType(type) {
  for (const char* label : {button0, button1, button2}) {
    // The first null ends the list: "Yes", null, "No" gives one button.
    if (label == nullptr) break;
    fButtons.emplace_back(label);
  }
  if (fButtons.empty()) fButtons.emplace_back("Okay");  // an alert needs a way out
}

int32 BAlert::Go() {
  int32 chosen = CurrentWindowSystem().RunAlert(*this);
  delete this;
  return chosen;
}
