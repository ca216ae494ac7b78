// Constants of the Interface Kit: window looks, feels and flags, resizing
// modes, view flags, border styles, alert kinds.
#pragma once

#include "platform/support/SupportDefs.h"

enum window_look : uint32 {
  B_BORDERED_WINDOW_LOOK = 20,
  B_NO_BORDER_WINDOW_LOOK = 19,
  B_TITLED_WINDOW_LOOK = 1,
  B_DOCUMENT_WINDOW_LOOK = 11,
  B_MODAL_WINDOW_LOOK = 3,
  B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel : uint32 {
  B_NORMAL_WINDOW_FEEL = 0,
  B_MODAL_APP_WINDOW_FEEL = 1,
  B_FLOATING_APP_WINDOW_FEEL = 4,
};

// Window flags.
constexpr uint32 B_NOT_MOVABLE = 0x00000001;
constexpr uint32 B_NOT_CLOSABLE = 0x00000020;
constexpr uint32 B_NOT_ZOOMABLE = 0x00000040;
constexpr uint32 B_NOT_MINIMIZABLE = 0x00004000;
constexpr uint32 B_NOT_RESIZABLE = 0x00000002;
constexpr uint32 B_NOT_H_RESIZABLE = 0x00000004;
constexpr uint32 B_NOT_V_RESIZABLE = 0x00000008;

constexpr uint32 B_CURRENT_WORKSPACE = 0;

// Resizing modes: which edge of the parent each edge of a view keeps its
// distance to when the parent is resized. Four 4-bit fields, from the top:
// the view's top, left, bottom and right edge; each holds the id of the parent
// edge it follows (0: it keeps its size and follows the field's default).
constexpr uint32 kParentTop = 1, kParentLeft = 2, kParentBottom = 3, kParentRight = 4, kParentCenter = 5;
constexpr uint32 MakeResizingMode(uint32 top, uint32 left, uint32 bottom, uint32 right) {
  return (top << 12) | (left << 8) | (bottom << 4) | right;
}
constexpr uint32 ResizingEdge(uint32 mode, int field) {  // field 0 top .. 3 right
  return (mode >> (12 - 4 * field)) & 0xF;
}
constexpr uint32 B_FOLLOW_NONE = 0;
constexpr uint32 B_FOLLOW_LEFT = MakeResizingMode(0, kParentLeft, 0, kParentLeft);
constexpr uint32 B_FOLLOW_RIGHT = MakeResizingMode(0, kParentRight, 0, kParentRight);
constexpr uint32 B_FOLLOW_LEFT_RIGHT = MakeResizingMode(0, kParentLeft, 0, kParentRight);
constexpr uint32 B_FOLLOW_TOP = MakeResizingMode(kParentTop, 0, kParentTop, 0);
constexpr uint32 B_FOLLOW_BOTTOM = MakeResizingMode(kParentBottom, 0, kParentBottom, 0);
constexpr uint32 B_FOLLOW_TOP_BOTTOM = MakeResizingMode(kParentTop, 0, kParentBottom, 0);
constexpr uint32 B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM;
constexpr uint32 B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES;
static_assert(B_FOLLOW_ALL_SIDES == 0x1234);
static_assert(B_FOLLOW_LEFT_RIGHT == 0x0204);
static_assert(B_FOLLOW_RIGHT == 0x0404);

// View flags.
constexpr uint32 B_WILL_DRAW = 0x20000000;
constexpr uint32 B_NAVIGABLE = 0x02000000;
constexpr uint32 B_NAVIGABLE_JUMP = 0x04000000;
constexpr uint32 B_FRAME_EVENTS = 0x08000000;

enum border_style : uint32 { B_PLAIN_BORDER = 0, B_FANCY_BORDER = 1, B_NO_BORDER = 2 };

enum button_width : uint32 {
  B_WIDTH_AS_USUAL = 0,
  B_WIDTH_FIXED = 1,
  B_WIDTH_FROM_WIDEST = 2,
  B_WIDTH_FROM_LABEL = 3
};

// How a line of text stands out: a warning (two entries that differ, a
// passphrase too long) in the window system's warning colour.
enum class TextEmphasis : uint8 { kNormal, kWarning };

enum alert_type : uint32 {
  B_EMPTY_ALERT = 0,
  B_INFO_ALERT = 1,
  B_IDEA_ALERT = 2,
  B_WARNING_ALERT = 3,
  B_STOP_ALERT = 4,
};
