// A font as the kits keep it: a size in points and a 32-bit code for its
// family and style. Metrics come from the window system in use.
#pragma once

#include "platform/support/SupportDefs.h"

struct font_height {
  float ascent = 0;
  float descent = 0;
  float leading = 0;
};

class BFont {
 public:
  BFont() = default;
  BFont(float size, uint32 familyAndStyle) : fSize(size), fFamilyAndStyle(familyAndStyle) {}

  float Size() const { return fSize; }
  void SetSize(float size) { fSize = size; }
  // Family in the high 16 bits, style in the low 16 bits.
  uint32 FamilyAndStyle() const { return fFamilyAndStyle; }
  void SetFamilyAndStyle(uint32 code) { fFamilyAndStyle = code; }

  // Width in pixels of the text drawn in this font.
  float StringWidth(const char* text) const;
  void GetHeight(font_height* height) const;

  friend bool operator==(const BFont&, const BFont&) = default;

 private:
  float fSize = 12;
  uint32 fFamilyAndStyle = 0;
};

// The system's plain font, for labels and text.
extern const BFont* be_plain_font;
