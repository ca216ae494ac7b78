// The application: Run() on the calling thread, refs from the launch, quit
// requests from messages and signals, --help and --version.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/LaunchArguments.h"
#include "tests/support/TempFolder.h"

namespace {

class TestApplication : public BApplication {
 public:
  TestApplication() : BApplication("application/x-vnd.test-app") {}

  void RefsReceived(BMessage* message) override {
    ++refsCalls;
    lockedInRefs = IsLocked();
    refsThread = std::this_thread::get_id();
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) refs.push_back(ref);
    if (holdInRefs) {
      inRefs = true;
      while (!releaseRefs) std::this_thread::yield();
    }
    Lock();
    Quit();
  }
  void ReadyToRun() override { ready = true; }

  int refsCalls = 0;
  bool lockedInRefs = false;
  std::thread::id refsThread;
  std::vector<entry_ref> refs;
  std::atomic<bool> ready{false};
  bool holdInRefs = false;
  std::atomic<bool> inRefs{false};
  std::atomic<bool> releaseRefs{false};
};

TEST(ApplicationTest, FileArgumentsArriveAsOneRefsMessageOnTheRunThread) {
  TempFolder folder("app-test");
  const std::string dir = folder.Path();
  OverrideLaunchArguments({"/usr/bin/tool", dir + "/first file", "file://" + dir + "/second%20file"});
  TestApplication app;
  EXPECT_EQ(be_app, &app);
  app.Run();
  EXPECT_EQ(app.refsCalls, 1);
  EXPECT_TRUE(app.lockedInRefs);
  EXPECT_EQ(app.refsThread, std::this_thread::get_id());
  ASSERT_EQ(app.refs.size(), 2u);
  EXPECT_EQ(app.refs[0], entry_ref(dir, "first file"));
  EXPECT_EQ(app.refs[1], entry_ref(dir, "second file"));
  EXPECT_FALSE(app.IsLocked()) << "Quit() took the lock over";
}

TEST(ApplicationTest, OnlyTheFirstApplicationTakesTheArguments) {
  OverrideLaunchArguments({"tool", "/tmp/a"});
  {
    TestApplication first;
    first.Run();
    EXPECT_EQ(first.refsCalls, 1);
  }
  TestApplication second;
  std::thread quitter([&] {
    while (!second.ready) std::this_thread::yield();
    second.PostMessage(B_QUIT_REQUESTED);
  });
  second.Run();
  quitter.join();
  EXPECT_EQ(second.refsCalls, 0);
}

TEST(ApplicationTest, WithoutFilesItWaitsUntilAskedToQuit) {
  OverrideLaunchArguments({"tool"});
  TestApplication app;
  std::thread quitter([&] {
    while (!app.ready) std::this_thread::yield();
    app.PostMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  quitter.join();
  EXPECT_EQ(app.refsCalls, 0);
}

TEST(ApplicationTest, QuitFromAnotherThreadWaitsForRunToReturn) {
  OverrideLaunchArguments({"tool"});
  TestApplication app;
  std::thread runner([&] { app.Run(); });
  while (!app.ready) std::this_thread::yield();
  app.Lock();
  app.Quit();
  EXPECT_FALSE(app.IsLocked());
  EXPECT_NE(app.PostMessage(B_QUIT_REQUESTED), B_OK) << "the loop has ended";
  runner.join();
}

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, SignalBecomesAQuitRequest) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer defers asynchronous signals to points of its own choosing,
  // and a loop asleep in its condition variable never reaches one here. The
  // plain and AddressSanitizer runs cover this path.
  GTEST_SKIP() << "signals are deferred under ThreadSanitizer";
#endif
  OverrideLaunchArguments({"tool"});
  TestApplication app;
  // Aimed at the thread in Run(), so the signal cannot land on the
  // signalling thread as it ends.
  pthread_t runThread = ::pthread_self();
  std::thread signaller([&] {
    while (!app.ready) std::this_thread::yield();
    ::pthread_kill(runThread, GetParam());
  });
  app.Run();
  signaller.join();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(ApplicationTest, QuitRequestWaitsWhileRefsReceivedRuns) {
  OverrideLaunchArguments({"tool", "/tmp/x"});
  TestApplication app;
  app.holdInRefs = true;
  std::atomic<bool> runReturned{false};
  std::thread runner([&] {
    app.Run();
    runReturned = true;
  });
  while (!app.inRefs) std::this_thread::yield();
  ::kill(::getpid(), SIGTERM);
  app.PostMessage(B_QUIT_REQUESTED);
  EXPECT_FALSE(runReturned) << "the job is still running";
  app.releaseRefs = true;
  runner.join();
  EXPECT_EQ(app.refsCalls, 1);
}

// --help, --version and a bad option end the process; each runs in a child.
TEST(ApplicationDeathTest, HelpVersionAndBadOptions) {
  TempFolder folder("app-test");
  const std::string dir = folder.Path();
  std::string out = dir + "/stdout";
  auto launch = [&](std::vector<std::string> arguments) {
    std::freopen(out.c_str(), "w", stdout);
    OverrideLaunchArguments(std::move(arguments));
    TestApplication app;
  };
  EXPECT_EXIT(launch({"/opt/bin/encrypt", "--version"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(out), "encrypt 1.0.0\n");

  SetApplicationVersionProvider([] { return std::string("2.3.4"); });
  EXPECT_EXIT(launch({"decrypt", "a", "--version"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(out), "decrypt 2.3.4\n");
  SetApplicationVersionProvider(nullptr);

  EXPECT_EXIT(launch({"decrypt", "--help"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(out).rfind("Usage: decrypt [FILE]...\n", 0), 0u);

  EXPECT_EXIT(launch({"decrypt", "--frobnicate"}), ::testing::ExitedWithCode(2),
              "decrypt: unknown option '--frobnicate'");
}

TEST(SnoozeTest, SleepsAtLeastTheGivenTime) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(snooze(30000), B_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(30000));
  EXPECT_EQ(snooze(0), B_OK);
}

}  // namespace
