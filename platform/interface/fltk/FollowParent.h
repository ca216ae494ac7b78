// Where a view goes when its parent is resized, by its resizing mode: each
// edge keeps its distance to the parent edge it follows (see InterfaceDefs.h).
// Plain arithmetic; the FLTK windows use it to lay their widgets out when the
// user resizes a window.
#pragma once

#include "platform/support/BRect.h"
#include "platform/support/SupportDefs.h"

// frame: the view's frame in its parent's coordinates before the parent grew
// by (dx, dy). Returns the frame after.
BRect FollowParent(BRect frame, uint32 resizingMode, float dx, float dy);
