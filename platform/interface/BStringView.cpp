/*
 * Holds a line of text and its emphasis, asking for a redraw when either changes.
 */
#include "platform/interface/BStringView.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text ? text : "") {}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text) {
  fText = text ? text : "";
  // Counted even for identical text, so a repeat can be noticed.
  ++fTextSerial;
  Invalidate();
}

void BStringView::SetEmphasis(TextEmphasis emphasis) {
  fEmphasis = emphasis;
  Invalidate();
}
