// Where a view goes when its parent is resized, by its resizing mode: each
// edge keeps its distance to the parent edge it follows (see InterfaceDefs.h).
// The one rule of the kit: BView applies it to the model, and the FLTK window
// system to its widgets when the user resizes a window. An edge id of the
// other axis (a left edge following the parent's bottom) or out of range
// keeps that edge in place.
#pragma once

#include "platform/support/BRect.h"
#include "platform/support/SupportDefs.h"

// frame: the view's frame in its parent's coordinates before the parent grew
// by (dx, dy). Returns the frame after.
BRect FollowParent(BRect frame, uint32 resizingMode, float dx, float dy);
