// A small modal FLTK window with an icon for its kind, a word-wrapped text
// and a row of buttons, for BAlert. The last button is the default one
// (Return, unless another button has the focus); Escape and the close box
// count as the last button too. The window is never wider than the screen:
// a word too long for a line is broken inside.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/interface/InterfaceDefs.h"
#include "platform/support/SupportDefs.h"

class FltkUiThread;

struct FltkAlertContent {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  int fontSize = 12;  // in device pixels
  float scale = 1;    // device pixels per kit pixel, for margins and icon
  alert_type type = B_INFO_ALERT;
};

// Shows the alert on the loop thread and blocks the calling thread (any but
// the loop thread) until it is answered; returns the chosen button's index.
// While quitRequested() says the process was told to quit, the alert closes
// as its last button.
int32 RunFltkAlert(FltkUiThread& ui, const FltkAlertContent& content,
                   const std::function<bool()>& quitRequested);
