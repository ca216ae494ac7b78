/*
 * A view that adds only a stored border style to BView.
 */
#include "platform/interface/BBox.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBorder(border) {}

BBox::~BBox() = default;
