/*
 * Answers a font's metrics by asking the current window system on each call, so no measurement is
 * cached here.
 */
#include "platform/interface/BFont.h"

#include "platform/interface/WindowSystem.h"

namespace {
const BFont kPlainFont(12, 0);
}

const BFont* be_plain_font = &kPlainFont;

float BFont::StringWidth(const char* text) const {
  return CurrentWindowSystem().StringWidth(*this, text ? text : "");
}

void BFont::GetHeight(font_height* height) const {
  if (height) *height = CurrentWindowSystem().FontHeight(*this);
}
