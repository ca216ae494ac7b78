// A kit window as a GTK dialog window, built and kept up to date from the
// window's snapshot.
//
// Layout comes from GTK and the theme, not from the kit's pixel frames: the
// frames only say which views share a row and in which order. A row of one
// entry is its prompt and the entry (at least 30 characters wide), a row of
// buttons is a button box at the end, anything else spans the row. The
// keyboard order is the snapshot's, whatever the places on the screen.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/interface/frontend/FrontEnd.h"

class GtkUiThread;

class GtkDialogWindow : public frontend::NativeWindow {
 public:
  GtkDialogWindow(GtkUiThread& ui, frontend::WindowHost& host, const WindowSnapshot& snapshot,
                  const std::string& startupId);
  ~GtkDialogWindow() override;

  void Update(const WindowSnapshot& snapshot) override;
  void Present() override;

  struct State;

 private:
  GtkUiThread& fUi;
  State* fState;  // lives on the GTK thread
};
