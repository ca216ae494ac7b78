// The progress window on a real X server through the FLTK window system,
// with a JobProgress the test drives in place of a job.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "XTestSupport.h"
#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"

namespace {

using namespace std::chrono_literals;

// Puts a progress window on the test display, feeds it byte counts through a JobProgress and
// watches that same object for the cancellation coming back. Input goes in through the X server,
// so its effect arrives at some later time; the polling helper here retries for up to 20 seconds
// instead of checking once. The JobProgress is declared before its window in both tests, so it
// outlives the window even when an assertion returns early.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return condition();
}

class FltkProgressWindowTest : public testing::Test {
 protected:
  void SetUp() override { UseFltkWindowSystem(); }
};

TEST_F(FltkProgressWindowTest, AppearsForALongJobAndEachWayOutCancelsIt) {
  struct Case {
    const char* how;
    std::vector<std::string> keys;  // empty: the close box
  } cases[] = {
      {"Escape", {"Escape"}},
      {"Enter on the focused Cancel button", {"Return"}},
      {"Space on the focused Cancel button", {"space"}},
      {"the close box", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    JobProgress progress;
    progress.SetTotal(uint64_t{6} << 30);
    // 3 << 29 is 1.5 GiB of the 6 GiB total, so the job stands at a quarter and is still
    // unfinished when the cancel arrives.
    progress.Advance(uint64_t{3} << 29);
    // Optional, so that reset() can destroy the window while progress lives on and the screen can
    // be searched afterwards.
    std::optional<ProgressWindow> window;
    window.emplace("Encrypting", "disk-image.iso", progress);
    const std::string id = TestDisplay().FindWindow("Encrypting disk-image.iso");
    ASSERT_FALSE(id.empty()) << "no progress window";
    ASSERT_TRUE(TestDisplay().Focus(id));
    if (c.keys.empty()) {
      ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), id));
    } else {
      std::vector<std::string> args = {"key", "--window", id};
      args.insert(args.end(), c.keys.begin(), c.keys.end());
      ASSERT_EQ(TestDisplay().Xdotool(args), 0);
    }
    EXPECT_TRUE(Eventually([&] { return progress.Cancelled(); }));
    progress.Finish();
    window.reset();
    std::string shown;
    // The output decides, not the exit status: no visible window with this title means an empty
    // string.
    TestDisplay().Xdotool({"search", "--onlyvisible", "--name", "^Encrypting disk-image.iso$"}, &shown);
    EXPECT_TRUE(shown.empty()) << "still on the screen";
  }
}

TEST_F(FltkProgressWindowTest, Screenshot) {
  JobProgress progress;
  progress.SetTotal(uint64_t{4} << 30);
  // 1536 MiB of 4 GiB, so the picture shows 37.5 percent done.
  progress.Advance(uint64_t{1536} << 20);
  ProgressWindow window("Encrypting", "holiday-photos-2026.tar.gz", progress);
  const std::string id = TestDisplay().FindWindow("Encrypting holiday-photos-2026.tar.gz");
  ASSERT_FALSE(id.empty());
  // Until the rate shows, the window has not yet been refreshed once.
  std::this_thread::sleep_for(ProgressWindow::kRefresh * 3);  // for the picture only: a rate to show
  EXPECT_TRUE(TestDisplay().Screenshot(std::string(VAULTPAIR_BINARY_DIR) + "/progress-window.png", id));
  progress.Finish();
}

}  // namespace
