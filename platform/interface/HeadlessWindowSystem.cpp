// The window system of a process that has neither a display nor a terminal:
// nobody can answer, so every window ends as a close request and every alert
// as its last button (what closing it would choose).
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <mutex>

#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/FixedMetrics.h"
#include "platform/interface/WindowSystem.h"
#include "platform/support/Translation.h"

namespace {

class HeadlessWindowSystem;

class HeadlessPeer : public WindowPeer {
 public:
  HeadlessPeer(HeadlessWindowSystem* system, BWindow* window) : fSystem(system), fWindow(window) {}
  void Show() override;
  void Close() override {}
  void ViewChanged(BView*) override {}
  void WindowChanged() override {}

 private:
  HeadlessWindowSystem* fSystem;
  BWindow* fWindow;
};

class HeadlessWindowSystem : public WindowSystem {
 public:
  explicit HeadlessWindowSystem(bool silent) : fSilent(silent) {}
  std::string_view Name() const override { return "none"; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override {
    return std::make_unique<HeadlessPeer>(this, window);
  }
  float StringWidth(const BFont&, std::string_view text) override { return fixed_metrics::StringWidth(text); }
  font_height FontHeight(const BFont&) override { return fixed_metrics::FontHeight(); }
  void GetPreferredSize(const ViewSnapshot& view, float* width, float* height) override {
    fixed_metrics::PreferredSize(view, width, height);
  }
  int32 RunAlert(const BAlert& alert) override {
    SayNobodyCanAnswer();
    return static_cast<int32>(alert.Buttons().size()) - 1;
  }

  // Said once, when something first needs an answer.
  void SayNobodyCanAnswer() {
    if (fSilent) return;
    std::call_once(fSaid, [] {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                   _("no display or terminal to ask for the passphrase"));
      std::fflush(stderr);
    });
  }

 private:
  const bool fSilent;
  std::once_flag fSaid;
};

void HeadlessPeer::Show() {
  fSystem->SayNobodyCanAnswer();
  fWindow->PostMessage(B_QUIT_REQUESTED);
}

}  // namespace

std::unique_ptr<WindowSystem> CreateHeadlessWindowSystem() {
  return std::make_unique<HeadlessWindowSystem>(false);
}

std::unique_ptr<WindowSystem> CreateBatchWindowSystem() {
  return std::make_unique<HeadlessWindowSystem>(true);
}
