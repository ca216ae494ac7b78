// A line of text that the user reads but cannot edit or select.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/interface/BView.h"

class BStringView : public BView {
 public:
  BStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
  ~BStringView() override;

  const char* Text() const { return fText.c_str(); }
  // Each call is a new saying of the line, even of the same text: a window
  // system may announce it again (a warning after a second failed try).
  void SetText(const char* text);
  // How many times SetText() was called.
  uint32 TextSerial() const { return fTextSerial; }

  // Longer texts the line may show in place of Text(), most first, for a
  // window system that measures its line with its own font: it shows the
  // first that fits, else Text().
  void SetTextChoices(std::vector<std::string> choices) { fTextChoices = std::move(choices); }
  const std::vector<std::string>& TextChoices() const { return fTextChoices; }

  void SetEmphasis(TextEmphasis emphasis);
  TextEmphasis Emphasis() const { return fEmphasis; }

 private:
  std::string fText;
  uint32 fTextSerial = 0;
  std::vector<std::string> fTextChoices;
  TextEmphasis fEmphasis = TextEmphasis::kNormal;
};
