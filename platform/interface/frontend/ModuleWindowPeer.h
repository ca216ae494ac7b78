// The tool side of one window shown by a toolkit's module: takes the views'
// snapshots under the window lock and hands them over, and feeds the input
// the module's thread collects back through the thread-safe calls of
// WindowSystem.h.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystem.h"
#include "platform/interface/frontend/FrontEnd.h"

class ModuleWindowPeer final : public WindowPeer, public frontend::WindowHost {
 public:
  ModuleWindowPeer(BWindow* window, frontend::Toolkit& toolkit);
  ~ModuleWindowPeer() override;

  void Show() override;
  void Settled() override;
  void Close() override;
  void ViewChanged(BView*) override;
  void WindowChanged() override;

  // From the toolkit's thread.
  void RequestClose() override;
  void Click(int view) override;
  void SetValue(int view, int32_t value) override;
  void InsertText(int view, size_t offset, std::string_view bytes) override;
  void EraseText(int view, size_t offset, size_t count) override;
  void DeselectText(int view) override;
  std::vector<uint8_t> CharacterLengths(int view) override;
  int Enter(int focused) override;
  void FocusChanged(int view) override;

 private:
  void Refresh();
  int IndexOf(const BView* view) const;
  ViewSnapshot Find(int view);

  BWindow* fWindow;
  frontend::Toolkit& fToolkit;
  std::unique_ptr<frontend::NativeWindow> fNative;
  std::mutex fLock;                  // guards what the toolkit's thread reads below
  std::vector<const BView*> fViews;  // the views when shown: the module's numbering
  WindowSnapshot fLatest;
};
