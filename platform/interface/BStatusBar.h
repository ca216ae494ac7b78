// A bar that fills from left to right as work gets done, with a line of text
// above it: a label and a text on the left, a trailing text and a trailing
// label on the right. The value runs from 0 to MaxValue() (100 unless set).
//
// Like every view, it is used with its window locked; the window system draws
// what it holds at the time.
#pragma once

#include <string>

#include "platform/interface/BView.h"

class BStatusBar : public BView {
 public:
  BStatusBar(BRect frame, const char* name, const char* label = nullptr, const char* trailingLabel = nullptr);
  ~BStatusBar() override;

  // Adds delta to the value (kept within 0..MaxValue()) and replaces the texts given.
  void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
  // Sets the value (kept within 0..MaxValue()) and replaces the texts given.
  void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);
  // Back to 0 with new labels and empty texts.
  void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);

  void SetMaxValue(float max);
  float MaxValue() const { return fMax; }
  float CurrentValue() const { return fValue; }

  void SetText(const char* text);
  void SetTrailingText(const char* text);
  const char* Label() const { return fLabel.c_str(); }
  const char* TrailingLabel() const { return fTrailingLabel.c_str(); }
  const char* Text() const { return fText.c_str(); }
  const char* TrailingText() const { return fTrailingText.c_str(); }

  // The bar's own height in pixels, below the line of text.
  float BarHeight() const { return fBarHeight; }
  void SetBarHeight(float height);

  void GetPreferredSize(float* width, float* height) override;

 private:
  float Clamp(float value) const;

  std::string fLabel;
  std::string fTrailingLabel;
  std::string fText;
  std::string fTrailingText;
  float fValue = 0;
  float fMax = 100;
  float fBarHeight = 16;
};
