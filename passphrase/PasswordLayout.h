// The geometry of the passphrase window, step by step, as plain arithmetic.
//
// The window is built in steps, and some steps depend on sizes that the
// controls report once constructed (the entry's and check box's fitted
// heights, the buttons' preferred sizes). Each function is one step; Compute()
// runs them all for given control sizes. Rectangles are in the coordinates of
// the view's parent: the window's for the box, the box's for the rest.
//
// From top to bottom: the file's name (when known), a message line (when the
// job has something to say, such as a probably wrong passphrase), the entry, the repeat
// entry and the note line under it (when the tool asks twice), the check box,
// and the row of buttons at the bottom. Each optional row makes the window
// taller by its own height; without them the geometry is the single-entry one.
#pragma once

#include "platform/support/BPoint.h"
#include "platform/support/BRect.h"

struct PasswordLayout {
  // What the plain font measures.
  struct Metrics {
    float promptWidth = 0;      // wP
    float trashLabelWidth = 0;  // wT
    float ascent = 0;
    float descent = 0;
    float repeatPromptWidth = 0;  // the repeat entry's label; used when repeat is set
    bool fileLine = false;        // a line with the file's name above the entry
    bool messageLine = false;     // a line with the job's message above the entry
    bool repeat = false;          // a second entry and a note line under the first
  };
  struct Size {
    float width = 0;
    float height = 0;
  };
  // Where everything ends up.
  struct Result {
    Size content;  // the window is resized to this: bounds (0, 0, W, H)
    BRect box;
    BRect fileLine;  // empty unless Metrics::fileLine
    BRect message;   // empty unless Metrics::messageLine
    BRect entry;     // as constructed, before it fits its height
    BRect repeat;    // as constructed; empty unless Metrics::repeat
    BRect note;      // empty unless Metrics::repeat
    float divider = 0;
    BRect checkBox;  // as constructed
    BRect okay;      // final frame
    BRect cancel;    // final frame
  };

  static float LineHeight(const Metrics& m) { return m.ascent + m.descent; }
  // W = wT + 50, H = 5 L + 25, plus L + 5 each for the file's line and the
  // message line, and 2 L + 18 for the repeat entry with its note line (an
  // entry is a line and its frame).
  static Size ContentSize(const Metrics& m) {
    const float line = LineHeight(m);
    float height = 5 * line + 25;
    if (m.fileLine) height += line + 5;
    if (m.messageLine) height += line + 5;
    if (m.repeat) height += 2 * line + 18;
    return {m.trashLabelWidth + 50, height};
  }
  // The file's line, at the top.
  static BRect FileLineFrame(Size content, float lineHeight) {
    return BRect(5, 5, content.width - 5, 5 + lineHeight);
  }
  // The message line: below the file's line when there is one.
  static float MessageTop(const Metrics& m) { return m.fileLine ? 5 + LineHeight(m) + 5 : 5; }
  static BRect MessageFrame(const Metrics& m, Size content) {
    const float top = MessageTop(m);
    return BRect(5, top, content.width - 5, top + LineHeight(m));
  }
  // A message line kept for later in a window built without one: no height,
  // in the middle of the gap above the entry, so that it is a row of its own
  // for a window system that lays out by rows. OpenedMessageShift() says how it grows.
  static BRect CollapsedMessageFrame(const Metrics& m, Size content) {
    const float top = MessageTop(m) - 2.5f;
    return BRect(5, top, content.width - 5, top);
  }
  // What opening the kept line adds: the window and everything from the
  // entry down move by the line and its gap, as if it had been built with one.
  static float OpenedMessageShift(const Metrics& m) { return LineHeight(m) + 5; }
  // The top of the entry: below the file's line and the message line, when shown.
  static float EntryTop(const Metrics& m) {
    return m.messageLine ? MessageTop(m) + LineHeight(m) + 5 : MessageTop(m);
  }
  // One pixel beyond every edge, so the border's outer line lies outside.
  static BRect BoxFrame(Size content) { return BRect(-1, -1, content.width + 1, content.height + 1); }
  static BRect EntryFrame(Size content, float lineHeight, float top = 5) {
    return BRect(5, top, content.width - 5, top + lineHeight);
  }
  // One line high, 5 px below a view whose bottom (in the box) is aboveBottom:
  // the repeat entry under the entry, the note under the repeat entry.
  static BRect RowBelow(Size content, float aboveBottom, float lineHeight) {
    return BRect(5, aboveBottom + 5, content.width - 5, aboveBottom + 5 + lineHeight);
  }
  // Both entries share the divider: the wider prompt's width + 5.
  static float Divider(const Metrics& m) {
    return (m.repeat && m.repeatPromptWidth > m.promptWidth ? m.repeatPromptWidth : m.promptWidth) + 5;
  }
  // entryBottom: the bottom of the entry's own bounds once it fitted itself
  // (the entry at the top, 5 px down); with more rows, RowBelow the last one.
  static BRect CheckBoxFrame(Size content, float entryBottom, float lineHeight) {
    return BRect(5, entryBottom + 10, content.width - 5, entryBottom + 10 + lineHeight);
  }
  // checkBoxBottom: the bottom of the check box's own bounds.
  static BRect OkayFrame(Size content, float checkBoxBottom, float lineHeight) {
    return BRect(5, checkBoxBottom + 5, content.width - 5, checkBoxBottom + 5 + lineHeight);
  }
  // After the Okay button took its preferred size: 10 px above the box's bottom.
  static BPoint OkayPreferredPosition(BRect okay, float boxBottom) {
    return BPoint(okay.left, boxBottom - okay.Height() - 10);
  }
  // The Cancel button starts 5 px right of the Okay button, same top and size.
  static BRect CancelFrame(BRect okay) { return okay.OffsetByCopy(okay.Width() + 5, 0); }
  // The final row: Okay 10 px from the right edge, Cancel 10 px left of it.
  // Both use the Cancel button's width c.
  static BPoint OkayFinalPosition(float rightEdge, float cancelWidth, float cancelTop) {
    return BPoint(rightEdge - cancelWidth - 10, cancelTop);
  }
  static BPoint CancelFinalPosition(float okayLeft, float cancelWidth, float cancelTop) {
    return BPoint(okayLeft - cancelWidth - 10, cancelTop);
  }

  // All steps, for controls that fit to these sizes (both entries fit to entryHeight).
  static Result Compute(const Metrics& m, float entryHeight, float checkBoxHeight, Size okayPreferred,
                        Size cancelPreferred);
};
