// The application: Run() on the calling thread, refs from the launch, quit
// requests from messages and signals, --help and --version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"
#include "platform/app/ProcessLaunch.h"
#include "platform/app/QuitSignal.h"
#include "tests/support/TempFolder.h"

namespace {

// Records how a launch's refs arrive and on which thread. RefsReceived() ends the application
// itself, so a launch with files returns from Run() unaided, while a launch without files stays in
// the loop until something else asks it to quit. The three atomics are flags passed between the
// run thread and a test's helper thread.
class TestApplication : public BApplication {
 public:
  TestApplication() : BApplication("application/x-vnd.test-app") {}

  void RefsReceived(BMessage* message) override {
    ++refsCalls;
    // Read before the Lock() further down, so true can only come from a lock the loop already held
    // when it called this hook.
    lockedInRefs = IsLocked();
    refsThread = std::this_thread::get_id();
    entry_ref ref;
    // FindRef() fails at the first index past the last item, which ends the loop; two refs are
    // stored at 0 and 1 and the call for 2 stops it.
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) refs.push_back(ref);
    // Parks the run thread inside the hook so a test can act while a job is in progress. inRefs
    // announces that the hook has been entered, and releaseRefs lets it go on.
    if (holdInRefs) {
      inRefs = true;
      while (!releaseRefs) std::this_thread::yield();
    }
    // Quit() is called with the lock held. This level nests on the one the loop already has.
    Lock();
    Quit();
  }
  void ReadyToRun() override { ready = true; }

  int refsCalls = 0;
  bool lockedInRefs = false;
  std::thread::id refsThread;
  std::vector<entry_ref> refs;
  std::atomic<bool> ready{false};
  // A plain bool, so it must be set before the thread that calls Run() is started.
  bool holdInRefs = false;
  std::atomic<bool> inRefs{false};
  std::atomic<bool> releaseRefs{false};
};

TEST(ApplicationTest, FileArgumentsArriveAsOneRefsMessageOnTheRunThread) {
  TempFolder folder("app-test");
  const std::string dir = folder.Path();
  // The first entry is the program's name and gives no ref. The other two name files, one as a
  // plain path with a space and one as a URI whose %20 must decode to a space, so two refs are
  // expected.
  OverrideLaunchArguments({"/usr/bin/tool", dir + "/first file", "file://" + dir + "/second%20file"});
  TestApplication app;
  // The global is set by the constructor, before Run() is called.
  EXPECT_EQ(be_app, &app);
  app.Run();
  // One call carrying two items, not one call for each file.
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
    // Built, run and destroyed within this block, so the second application starts after the first
    // is gone and with the arguments already taken.
    TestApplication first;
    first.Run();
    EXPECT_EQ(first.refsCalls, 1);
  }
  TestApplication second;
  // The second application gets no refs, so RefsReceived() never quits it and another thread has
  // to. Waiting for ready means the request is posted once Run() is under way.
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
  // Quit() needs the lock, here taken by a thread other than the one in Run().
  app.Lock();
  app.Quit();
  // The application is a local and is still used after Quit(), which therefore must not delete it
  // the way it deletes a looper made with new.
  EXPECT_FALSE(app.IsLocked());
  EXPECT_NE(app.PostMessage(B_QUIT_REQUESTED), B_OK) << "the loop has ended";
  // The runner uses app by reference, so it must be joined before app goes out of scope.
  runner.join();
}

class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, SignalBecomesAQuitRequest) {
  OverrideLaunchArguments({"tool"});
  TestApplication app;
  // To the process, as kill(1) and a terminal send it: every thread holds
  // it, and the application's signal thread takes it. ThreadSanitizer, which
  // defers a handler to points of its own choosing, has none to defer here.
  std::thread signaller([&] {
    while (!app.ready) std::this_thread::yield();
    ::kill(::getpid(), GetParam());
  });
  app.Run();
  signaller.join();
  EXPECT_EQ(quit_signal_received(), GetParam());
  // The descriptor a stalled read waits on says so as well, and stays so.
  EXPECT_FALSE(WaitUnlessQuit(quit_signal_fd(), POLLIN));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(ApplicationTest, QuitRequestWaitsWhileRefsReceivedRuns) {
  OverrideLaunchArguments({"tool", "/tmp/x"});
  TestApplication app;
  // Set before the runner starts, which makes the plain bool visible to that thread.
  app.holdInRefs = true;
  std::atomic<bool> runReturned{false};
  std::thread runner([&] {
    app.Run();
    runReturned = true;
  });
  while (!app.inRefs) std::this_thread::yield();
  ::kill(::getpid(), SIGTERM);
  // A second request on top of the SIGTERM; neither may cut the running hook short.
  app.PostMessage(B_QUIT_REQUESTED);
  // The hook is still spinning on releaseRefs, so this check does not depend on timing.
  EXPECT_FALSE(runReturned) << "the job is still running";
  app.releaseRefs = true;
  runner.join();
  EXPECT_EQ(app.refsCalls, 1);
}

// What a launch that ends before the loop printed, and its status.
struct Answer {
  // Empty when the launch was not ended early, which keeps "no status" apart from status 0.
  std::optional<int> status;
  std::string out, err;
};

// A program's own check of its options, made in its constructor.
class RefusingApplication : public BApplication {
 public:
  explicit RefusingApplication(LaunchHelp help)
      : BApplication("application/x-vnd.test-app", std::move(help)) {
    // The base constructor has already parsed the arguments, so a subclass can inspect Launch()
    // here. The refusal does not throw or exit; Run() later prints it and returns.
    if (Launch().standardInput) RefuseLaunch("standard input is not for this program");
  }
  void RefsReceived(BMessage*) override { ++refsCalls; }
  int refsCalls = 0;
};

// Runs one launch with descriptors 1 and 2 pointed at files, then hands back what was written and
// the status. Swapping the descriptors catches stdio output and direct writes alike.
Answer AnswerOf(std::vector<std::string> arguments, LaunchHelp help = {}) {
  TempFolder folder("app-answer");
  const std::string outPath = folder.Path() + "/out", errPath = folder.Path() + "/err";
  // Text buffered earlier must go to the real streams now, or it would end up in the captured
  // files.
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  Answer answer;
  {
    // Must come before the constructor, which is where the arguments are taken.
    OverrideLaunchArguments(std::move(arguments));
    RefusingApplication app(std::move(help));
    app.Run();  // returns at once: each case ends its launch before the loop
    answer.status = app.LaunchExitStatus();
    EXPECT_EQ(app.refsCalls, 0);
  }
  // Pushes the captured text into the files while the descriptors still point there; a later flush
  // would send it to the restored streams.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  // Descriptors 1 and 2 stay open, since dup2() made them independent copies.
  for (int fd : {savedOut, savedErr, out, err}) ::close(fd);
  answer.out = ReadFile(outPath);
  answer.err = ReadFile(errPath);
  return answer;
}

// --help, --version and usage errors are answered by Run(), in this process:
// nothing ends the process from a constructor.
TEST(ApplicationTest, LaunchesThatEndBeforeTheLoop) {
  LaunchHelp help;
  help.usage = "[OPTION]... FILE";
  // Makes a launch without a file a usage error, yet --help below still succeeds with no file.
  help.needsFile = true;
  help.text = "Does things to FILE.\n";
  help.epilogue = "Exit status: 0.\n";
  help.options = {{.name = "output", .letter = 'o', .value = "FILE", .help = "write to FILE"},
                  {.name = "batch", .letter = 0, .value = "", .help = "ask nobody"}};
  help.version = [] { return std::string("2.3.4"); };

  // The folder part of the program name is dropped, and the file "a" does not keep --version from
  // being answered.
  Answer version = AnswerOf({"/opt/bin/encrypt", "a", "--version"}, help);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "encrypt 2.3.4\n");
  EXPECT_EQ(AnswerOf({"decrypt", "--version"}).out, "decrypt 1.0.0\n") << "the default version";

  Answer usage = AnswerOf({"encrypt", "--help"}, help);
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.err, "");
  EXPECT_EQ(usage.out,
            "Usage: encrypt [OPTION]... FILE\n"
            "Does things to FILE.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE  write to FILE\n"
            "      --batch        ask nobody\n"
            "      --help         show this help and exit\n"
            "      --version      show the version and exit\n"
            "\n"
            "Exit status: 0.\n");

  // Problems add up in order: the http address is reported and skipped, which leaves no file, so
  // "no file given" follows. In the last case "-o" consumes "x" and "-" satisfies needsFile, so
  // the constructor's own refusal is the sole complaint.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } refused[] = {
      {{"encrypt", "--frobnicate", "a"}, "encrypt: unknown option '--frobnicate'\n"},
      {{"encrypt"}, "encrypt: no file given\n"},
      {{"encrypt", "http://example.org/x"},
       "encrypt: 'http://example.org/x' is not a local file; ignored\n"
       "encrypt: no file given\n"},
      {{"encrypt", "-o", "x", "-"}, "encrypt: standard input is not for this program\n"},
  };
  for (const auto& c : refused) {
    Answer answer = AnswerOf(c.arguments, help);
    // Refusals give status 2 and write to standard error alone, whereas answers to --help and
    // --version give 0 and write to standard output.
    EXPECT_EQ(answer.status, 2) << c.problem;
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, c.problem + "Usage: encrypt [OPTION]... FILE\nTry 'encrypt --help'.\n");
  }
}

TEST(ApplicationTest, StandardInputCountsAsTheFileANeedyProgramWants) {
  LaunchHelp help;
  help.needsFile = true;
  OverrideLaunchArguments({"decrypt", "-"});
  BApplication app("application/x-vnd.test-app", help);
  EXPECT_TRUE(app.Launch().standardInput);
  EXPECT_EQ(app.Launch().action, LaunchRequest::Action::kRun);
  // No status is set, because this launch is meant to go on into the loop; Run() is not called
  // here.
  EXPECT_EQ(app.LaunchExitStatus(), std::nullopt);
}

TEST(SnoozeTest, SleepsAtLeastTheGivenTime) {
  auto start = std::chrono::steady_clock::now();
  // 30000 microseconds is 30 ms. Just the lower bound is checked, as a busy machine may wake the
  // thread later.
  EXPECT_EQ(snooze(30000), B_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(30000));
  EXPECT_EQ(snooze(0), B_OK);
}

}  // namespace
