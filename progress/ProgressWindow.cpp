#include "progress/ProgressWindow.h"

#include <algorithm>

#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowSystem.h"
#include "platform/support/Translation.h"
#include "progress/ProgressClock.h"
#include "progress/ProgressText.h"

namespace {

constexpr uint32 kCancelProgress = 2;  // the Cancel button's command

// The window itself; its Cancel, Escape and close box all stop the job.
class ProgressPanel : public BWindow {
 public:
  // With a caption, a line above the bar says which file of a selection runs.
  ProgressPanel(const std::string& title, JobProgress& progress, const ProgressWindow::Caption& caption)
      : BWindow(BRect(100, 100, 400, 200), title.c_str(), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                B_NOT_ZOOMABLE | B_NOT_V_RESIZABLE),
        fProgress(progress),
        fCaption(caption) {
    font_height height;
    be_plain_font->GetHeight(&height);
    const float line = height.ascent + height.descent;
    // Room for the widest texts the bar will show, so nothing moves while it runs.
    const float textWidth = be_plain_font->StringWidth(FormatProgress(8888ull << 20, 8888ull << 20).c_str()) +
                            be_plain_font->StringWidth("8888 MiB/s") + 3 * line;
    const float width =
        std::max({textWidth, be_plain_font->StringWidth(title.c_str()) + 2 * line, 20 * line});

    auto* box =
        new BBox(BRect(-1, -1, width + 1, 101), nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, B_FANCY_BORDER);
    AddChild(box);
    box->SetViewColor(rgb_color{216, 216, 216, 255});

    float top = 10;
    if (fCaption) {
      fFile = new BStringView(BRect(10, top, width - 10, top + line), "file", "", B_FOLLOW_LEFT_RIGHT);
      box->AddChild(fFile);
      top += line + 5;
    }
    fBar = new BStatusBar(BRect(10, top, width - 10, top + 2 * line), "progress");
    box->AddChild(fBar);
    fBar->ResizeToPreferred();
    fBar->ResizeTo(width - 20, fBar->Frame().Height());

    auto* cancel = new BButton(BRect(0, 0, 10, 10), "cancel", _("Cancel"), new BMessage(kCancelProgress),
                               B_FOLLOW_RIGHT, B_WILL_DRAW | B_NAVIGABLE);
    box->AddChild(cancel);
    cancel->SetTarget(this);
    cancel->ResizeToPreferred();
    cancel->MoveTo(width - cancel->Frame().Width() - 10, fBar->Frame().bottom + 10);
    cancel->MakeFocus(true);  // Enter and Space press it
    const float contentHeight = cancel->Frame().bottom + 10;
    ResizeTo(width, contentHeight);
    box->ResizeTo(width + 2, contentHeight + 2);
    Refresh(0);
  }

  // With the window locked.
  void Refresh(double seconds) {
    const uint64_t total = fProgress.Total();
    const uint64_t done = fProgress.Done();
    fBar->SetMaxValue(static_cast<float>(total));
    fBar->SetTo(static_cast<float>(done), FormatProgress(done, total).c_str(),
                FormatRate(done, seconds).c_str());
    if (fFile != nullptr) {
      const std::string caption = fCaption();
      if (caption != fFile->Text()) fFile->SetText(caption.c_str());
    }
  }

  void MessageReceived(BMessage* message) override {
    if (message->what == kCancelProgress) fProgress.Cancel();
  }
  // The close box and Escape stop the job; the window goes when the job ends.
  bool QuitRequested() override {
    fProgress.Cancel();
    return false;
  }

 private:
  JobProgress& fProgress;
  const ProgressWindow::Caption& fCaption;
  BStatusBar* fBar = nullptr;
  BStringView* fFile = nullptr;  // with a caption only
};

// Like wake.wait_for(lock, timeout, done), on a test's clock where one is installed.
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
             std::chrono::milliseconds timeout, const std::function<bool()>& done) {
#if VAULTPAIR_TEST_SEAMS
  if (ProgressClock* clock = ProgressClock::Installed()) return clock->WaitFor(lock, wake, timeout, done);
#endif
  return wake.wait_for(lock, timeout, done);
}

// Now, on the same clock.
std::chrono::steady_clock::duration Now() {
#if VAULTPAIR_TEST_SEAMS
  if (ProgressClock* clock = ProgressClock::Installed()) return clock->Now();
#endif
  return std::chrono::steady_clock::now().time_since_epoch();
}

std::string TitleFor(const char* verb, const char* leaf) {
  return FormatProgressTitle(verb ? verb : "", {leaf ? leaf : ""});
}

}  // namespace

ProgressWindow::ProgressWindow(const char* verb, const char* fileLeafName, JobProgress& progress)
    : fTitle(TitleFor(verb, fileLeafName)), fProgress(progress) {
  fWatcher = std::thread([this] { Watch(); });
}

ProgressWindow::ProgressWindow(std::string title, JobProgress& progress, Caption caption)
    : fTitle(std::move(title)), fProgress(progress), fCaption(std::move(caption)) {
  fWatcher = std::thread([this] { Watch(); });
}

ProgressWindow::~ProgressWindow() {
  {
    std::lock_guard lock(fLock);
    fStop = true;
  }
  fWake.notify_all();
  fWatcher.join();
}

void ProgressWindow::Watch() {
  const auto started = Now();
  const std::function<bool()> over = [this] { return fStop || fProgress.Finished(); };
  std::unique_lock lock(fLock);
  // A short job ends before the delay: no window at all.
  if (WaitFor(lock, fWake, kDelay, over)) return;
  if (CurrentWindowSystem().Name() == "none") return;  // nobody to show it to

  lock.unlock();
  auto* panel = new ProgressPanel(fTitle, fProgress, fCaption);
  panel->Show();
  lock.lock();
  while (!WaitFor(lock, fWake, kRefresh, over)) {
    const double seconds = std::chrono::duration<double>(Now() - started).count();
    lock.unlock();
    panel->Lock();
    panel->Refresh(seconds);
    panel->Unlock();
    lock.lock();
  }
  lock.unlock();
  panel->Lock();
  panel->Quit();
}
