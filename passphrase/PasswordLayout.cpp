/*
 * Stacks the rows downwards from the fitted control heights, then sizes the buttons, places them
 * from the box's bottom and shifts them to the right edge.
 */
#include "passphrase/PasswordLayout.h"

PasswordLayout::Result PasswordLayout::Compute(const Metrics& m, float entryHeight, float checkBoxHeight,
                                               Size okayPreferred, Size cancelPreferred) {
  Result r;
  const float line = LineHeight(m);
  r.content = ContentSize(m);
  r.box = BoxFrame(r.content);
  if (m.fileLine) r.fileLine = FileLineFrame(r.content, line);
  if (m.messageLine) r.message = MessageFrame(m, r.content);
  r.entry = EntryFrame(r.content, line, EntryTop(m));
  r.divider = Divider(m);
  float above = r.entry.top + entryHeight;
  if (m.repeat) {
    r.repeat = RowBelow(r.content, above, line);
    r.note = RowBelow(r.content, r.repeat.top + entryHeight, line);
    above = r.note.bottom;
  }
  r.checkBox = RowBelow(r.content, above, line);

  BRect okay = OkayFrame(r.content, checkBoxHeight, line);
  okay.right = okay.left + okayPreferred.width;
  okay.bottom = okay.top + okayPreferred.height;
  okay.OffsetTo(OkayPreferredPosition(okay, r.box.Height()));

  BRect cancel = CancelFrame(okay);
  cancel.right = cancel.left + cancelPreferred.width;
  cancel.bottom = cancel.top + cancelPreferred.height;

  // Needs Cancel's preferred width first: content width 300 and Cancel 75 give lefts of 215 and
  // 130.
  okay.OffsetTo(OkayFinalPosition(r.content.width, cancel.Width(), cancel.top));
  cancel.OffsetTo(CancelFinalPosition(okay.left, cancel.Width(), cancel.top));
  r.okay = okay;
  r.cancel = cancel;
  return r;
}
