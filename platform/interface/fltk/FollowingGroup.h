// An FLTK group that places its children as the kit's views would be placed:
// each child keeps the frame it had in the model, moved and stretched by its
// resizing mode as the group's size departs from the model's (FollowParent).
//
// The group also leaves Tab and the arrow keys to its window, which moves the
// focus in the order the views were added.
#pragma once

#include <FL/Fl_Group.H>

#include <vector>

#include "platform/support/BRect.h"
#include "platform/support/SupportDefs.h"

class FollowingGroup : public Fl_Group {
 public:
  FollowingGroup(int x, int y, int w, int h);

  // The group's own size in the model, in pixels; the children's frames are
  // relative to it.
  void SetModelSize(float width, float height);
  // Adds (or moves) child at frame, in pixels relative to the group's
  // top-left corner, as laid out at the model size.
  void Place(Fl_Widget* child, BRect frame, uint32 resizingMode);

  void resize(int x, int y, int w, int h) override;
  int handle(int event) override;

 private:
  struct Placement {
    Fl_Widget* widget;
    BRect frame;
    uint32 mode;
  };
  void Layout(const Placement& placement);

  std::vector<Placement> fPlacements;
  float fModelWidth;
  float fModelHeight;
};
