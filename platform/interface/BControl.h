// A view that the user operates: it has a label and a value, and sends its
// message to its target when invoked.
#pragma once

#include <atomic>
#include <string>

#include "platform/app/BInvoker.h"
#include "platform/interface/BView.h"

class BControl : public BView, public BInvoker {
 public:
  BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
           uint32 flags);
  ~BControl() override;

  const char* Label() const { return fLabel.c_str(); }
  virtual void SetLabel(const char* label);

  // The value is atomic: the window system may set it from its own thread
  // (SetValueFromUser), while the window's users read it under the window lock.
  int32 Value() const { return fValue.load(); }
  virtual void SetValue(int32 value);
  void SetValueFromUser(int32 value);  // thread-safe; for the window system

  // A disabled control is shown but takes no focus and no input.
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const { return fEnabled; }

 private:
  bool fEnabled = true;
  std::string fLabel;
  std::atomic<int32> fValue{0};
};
