// A small modal FLTK window with a word-wrapped text and a row of buttons,
// for BAlert. The last button is the default one (Return); Escape and the
// close box count as the last button too.
#pragma once

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class FltkUiThread;

struct FltkAlertContent {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  int fontSize = 12;
};

// Shows the alert on the loop thread and blocks the calling thread (any but
// the loop thread) until it is answered; returns the chosen button's index.
int32 RunFltkAlert(FltkUiThread& ui, const FltkAlertContent& content);
