// The progress window on the in-process scripted window system, with a
// JobProgress the test drives in place of a job and a clock it moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "progress/JobProgress.h"
#include "progress/ProgressClock.h"
#include "progress/ProgressWindow.h"
#include "tests/support/ScriptedWindows.h"

namespace {

using namespace std::chrono_literals;

// Polls until condition holds, for at most ten seconds: for what the window's
// own thread does after a click.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted = InstallScriptedWindowSystem(); }

  // Lets the window's delay pass: it shows, and settles at its first redraw.
  void PassTheDelay(const char* title) {
    ASSERT_TRUE(clock.WaitUntilWaiting(++waits)) << "the window never began its delay";
    ASSERT_NO_FATAL_FAILURE(Step(ProgressWindow::kDelay));
    ASSERT_NO_FATAL_FAILURE(Step(ProgressWindow::kRefresh));
    ASSERT_TRUE(scripted->WaitForWindow(title));
  }
  // Moves the clock on by the time the window waits for, and waits until it
  // has done what was due and waits again.
  void Step(std::chrono::milliseconds by) {
    clock.Advance(by);
    ASSERT_TRUE(clock.WaitUntilWaiting(++waits)) << "the window did not wait again";
  }

  ScriptedWindowSystem* scripted = nullptr;
  ProgressClock clock;
  int waits = 0;  // the window's waits so far
};

TEST_F(ProgressWindowTest, ALongJobShowsItsCountsAndCancelStopsIt) {
  JobProgress progress;
  progress.SetTotal(4096);
  std::optional<ProgressWindow> window;
  window.emplace("Encrypting", "report.txt", progress);
  ASSERT_NO_FATAL_FAILURE(PassTheDelay("Encrypting report.txt"));
  EXPECT_EQ(scripted->StatusBarValue("progress"), std::make_pair(0.0f, 4096.0f));

  progress.Advance(1024);
  clock.Advance(ProgressWindow::kRefresh - 1ms);
  EXPECT_EQ(scripted->StatusBarValue("progress"), std::make_pair(0.0f, 4096.0f)) << "redrawn before its time";
  ASSERT_NO_FATAL_FAILURE(Step(1ms));
  EXPECT_EQ(scripted->StatusBarValue("progress"), std::make_pair(1024.0f, 4096.0f));
  EXPECT_EQ(scripted->ViewText("progress"), "1.00 KiB of 4.00 KiB");
  EXPECT_FALSE(progress.Cancelled());

  ASSERT_TRUE(scripted->Click("cancel"));
  EXPECT_TRUE(Eventually([&] { return progress.Cancelled(); }));
  // The job stops at its next chunk and ends; the window goes with it.
  progress.Finish();
  window.reset();
  EXPECT_TRUE(scripted->WaitForClosed("Encrypting report.txt"));
}

TEST_F(ProgressWindowTest, TheCloseBoxCancelsAndTheWindowStaysUntilTheJobEnds) {
  JobProgress progress;
  progress.SetTotal(10);
  ProgressWindow window("Decrypting", "a.cs1", progress);
  ASSERT_NO_FATAL_FAILURE(PassTheDelay("Decrypting a.cs1"));
  ASSERT_TRUE(scripted->RequestClose());
  EXPECT_TRUE(Eventually([&] { return progress.Cancelled(); }));
  // Redraws go on while the job winds down.
  ASSERT_NO_FATAL_FAILURE(Step(ProgressWindow::kRefresh));
  EXPECT_EQ(scripted->ShownTitles().back(), "Decrypting a.cs1");
  EXPECT_TRUE(scripted->StatusBarValue("progress").has_value()) << "the window went before the job ended";
}

TEST_F(ProgressWindowTest, AShortJobShowsNothing) {
  // A job that finishes while the window waits out its delay, the window
  // object living on past it, shows nothing.
  {
    JobProgress progress;
    ProgressWindow window("Encrypting", "finished.txt", progress);
    ASSERT_TRUE(clock.WaitUntilWaiting(++waits));
    progress.Finish();
    clock.Advance(ProgressWindow::kDelay);
    // The delay is over and the window has looked: it must have seen the end.
    ASSERT_TRUE(clock.WaitUntilWoken(1));
  }
  // Nor do jobs that end at once.
  for (int i = 0; i < 20; ++i) {
    JobProgress progress;
    progress.SetTotal(100);
    ProgressWindow window("Encrypting", "quick.txt", progress);
    progress.Advance(100);
    progress.Finish();
  }
  EXPECT_TRUE(scripted->ShownTitles().empty());
}

}  // namespace
