// The progress window on the in-process scripted window system, with a
// JobProgress the test drives in place of a job.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"
#include "tests/support/ScriptedWindows.h"

namespace {

using namespace std::chrono_literals;

// Polls until condition holds, for at most ten seconds.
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
  ScriptedWindowSystem* scripted = nullptr;
};

TEST_F(ProgressWindowTest, ALongJobShowsItsCountsAndCancelStopsIt) {
  JobProgress progress;
  progress.SetTotal(4096);
  std::optional<ProgressWindow> window;
  window.emplace("Encrypting", "report.txt", progress);
  ASSERT_TRUE(scripted->WaitForWindow("Encrypting report.txt"));
  progress.Advance(1024);
  EXPECT_TRUE(
      Eventually([&] { return scripted->StatusBarValue("progress") == std::make_pair(1024.0f, 4096.0f); }));
  EXPECT_TRUE(Eventually([&] { return scripted->ViewText("progress") == "1.00 KiB of 4.00 KiB"; }))
      << scripted->ViewText("progress").value_or("");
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
  ASSERT_TRUE(scripted->WaitForWindow("Decrypting a.cs1"));
  ASSERT_TRUE(scripted->RequestClose());
  EXPECT_TRUE(Eventually([&] { return progress.Cancelled(); }));
  EXPECT_EQ(scripted->ShownTitles().back(), "Decrypting a.cs1");
  EXPECT_TRUE(scripted->StatusBarValue("progress").has_value()) << "the window went before the job ended";
}

TEST_F(ProgressWindowTest, AShortJobShowsNothing) {
  for (int i = 0; i < 20; ++i) {
    JobProgress progress;
    progress.SetTotal(100);
    {
      ProgressWindow window("Encrypting", "quick.txt", progress);
      progress.Advance(100);
      progress.Finish();
    }
  }
  // A job that finishes but whose window object lives on shows nothing either.
  JobProgress progress;
  {
    ProgressWindow window("Encrypting", "finished.txt", progress);
    progress.Finish();
    std::this_thread::sleep_for(ProgressWindow::kDelay + 200ms);  // past the delay, on purpose
  }
  EXPECT_TRUE(scripted->ShownTitles().empty());
}

}  // namespace
