// A rectangle of a window that draws and takes input; views form a tree.
//
// A view's frame is in its parent's coordinates (the window's for a top view);
// its bounds are its own, with the left-top corner at (0, 0). Children are
// kept in the order they were added, which is also the keyboard navigation
// order. A view owns its children and deletes them with itself.
//
// Views are used by one thread at a time: the thread that holds the window's
// lock (or, before the window is shown, the thread that builds it). The
// window system reads them from its own thread only through the thread-safe
// calls that WindowSystem.h names.
#pragma once

#include <memory>
#include <vector>

#include "platform/app/BHandler.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"
#include "platform/support/rgb_color.h"

class BWindow;

class BView : public BHandler {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  ~BView() override;

  void AddChild(BView* child);     // takes ownership
  bool RemoveChild(BView* child);  // gives ownership back
  BView* Parent() const { return fParent; }
  BWindow* Window() const { return fWindow; }
  int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
  BView* ChildAt(int32 index) const;

  BRect Frame() const { return fFrame; }
  BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void ResizeTo(float width, float height);
  void ResizeBy(float dx, float dy) { ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy); }
  // The size the window system would draw this view at; the frame's own size by default.
  virtual void GetPreferredSize(float* width, float* height);
  virtual void ResizeToPreferred();

  void SetViewColor(rgb_color color);
  rgb_color ViewColor() const { return fViewColor; }

  // A hidden view and its children are not shown and take no focus.
  void Hide();
  void Show();
  bool IsHidden() const;  // hidden itself or by a parent

  virtual void MakeFocus(bool focus = true);
  bool IsFocus() const;

  uint32 ResizingMode() const { return fResizingMode; }
  uint32 Flags() const { return fFlags; }

  // Hooks for subclasses.
  virtual void AttachedToWindow() {}
  virtual void DetachedFromWindow() {}

 protected:
  // Tells the window system that what it shows of this view changed.
  void Invalidate();

 private:
  friend class BWindow;
  void SetWindow(BWindow* window);
  // Follows the parent's resize by (dx, dy) according to the resizing mode.
  void ParentResized(float dx, float dy);

  BRect fFrame;
  uint32 fResizingMode;
  uint32 fFlags;
  rgb_color fViewColor{255, 255, 255, 255};
  bool fHidden = false;
  BView* fParent = nullptr;
  BWindow* fWindow = nullptr;
  std::vector<std::unique_ptr<BView>> fChildren;
};
