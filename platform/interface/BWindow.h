// A window: a looper whose thread starts when it is first shown, and a tree of views.
//
// The window's content is one top view covering its bounds; AddChild() adds
// to it. Quit(), called with the window locked, closes the native window,
// deletes the views and the window, and ends its thread. A close request (the
// close box, Escape, the desktop asking) arrives as B_QUIT_REQUESTED and goes
// to QuitRequested(); the window quits only when that returns true.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/app/BLooper.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"

class BButton;
class BView;
class WindowPeer;

class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~BWindow() override;

  void AddChild(BView* child);  // takes ownership
  bool RemoveChild(BView* child);
  BView* ChildAt(int32 index) const;
  int32 CountChildren() const;

  // Bounds are (0, 0, width, height); the frame is in screen coordinates.
  BRect Bounds() const;
  BRect Frame() const { return fFrame; }
  void ResizeTo(float width, float height);
  void MoveTo(BPoint where);

  const char* Title() const { return fTitle.c_str(); }
  void SetTitle(const char* title);
  window_look Look() const { return fLook; }
  window_feel Feel() const { return fFeel; }
  uint32 Flags() const { return fFlags; }

  // Shows the window, creating its native window and starting its thread.
  virtual void Show();
  void Quit() override;
  bool IsHidden() const;

  void SetDefaultButton(BButton* button);
  BButton* DefaultButton() const { return fDefaultButton; }
  BView* CurrentFocus() const { return fFocus; }
  // For the window system, from any thread: the user moved the focus to
  // this view (or the text control it stands for). It takes effect when the
  // window's thread gets to it; a view gone by then is passed over.
  void FocusFromUser(const BView* view);

  // For the window system: the top view holding the content, and the peer.
  BView* TopView() const { return fTopView.get(); }
  WindowPeer* Peer() const { return fPeer.get(); }

 protected:
  void WillUnlock() override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;

 private:
  friend class BView;
  void SetFocus(BView* view);
  BView* FindView(const BView* view, BView* under) const;
  // Whether the kit may still call the peer: from construction until Quit() closes it.
  bool PeerOpen() const { return fPeer && !fClosed; }

  BRect fFrame;
  std::string fTitle;
  window_look fLook;
  window_feel fFeel;
  uint32 fFlags;
  std::unique_ptr<BView> fTopView;
  std::unique_ptr<WindowPeer> fPeer;
  BButton* fDefaultButton = nullptr;
  BView* fFocus = nullptr;
  std::atomic<bool> fShown{false};
  bool fClosed = false;
  // The peer is told Settled() at the showing thread's first full unlock
  // after Show(); Show()'s own unlock is skipped. Guarded by the window lock.
  bool fSettlePending = false;
  int fUnlocksToSkip = 0;
  std::thread::id fShowThread;
};
