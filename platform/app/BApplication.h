// The application: a looper that runs on the thread that calls Run().
//
// On Linux the desktop hands documents to a program as its arguments. The
// first BApplication of a process turns the file arguments of the launch
// (paths or file:// URIs) into one B_REFS_RECEIVED message whose "refs" field
// lists them in order, delivered to RefsReceived() once Run() starts. SIGINT,
// SIGTERM and SIGHUP become B_QUIT_REQUESTED (see QuitSignal.h: the program
// holds them from the start of main()); SIGPIPE is ignored, so that a
// write to a reader that went away fails instead of ending the process before
// it can clean up. "--help", "--version" and a usage error end the launch:
// Run() answers them (standard output, or standard error for a usage error)
// and returns without starting the loop; LaunchExitStatus() says how it ended.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/app/BLooper.h"
#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"

class BApplication : public BLooper {
 public:
  // help: what the program says of its command line; the kit's default
  // without one.
  explicit BApplication(const char* signature);
  BApplication(const char* signature, LaunchHelp help);
  ~BApplication() override;

  // Loops on the calling thread until Quit(); returns then. Returns at once
  // when the launch ended before the loop (--help, --version, a usage error).
  void Run() override;
  void Quit() override;

  virtual void RefsReceived(BMessage* message);
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void ReadyToRun();
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  const char* Signature() const;

  // What this launch's command line asked for (empty for an application that
  // is not the first of its process).
  const LaunchRequest& Launch() const;
  // Ends the launch as a usage error, before Run() starts the loop: Run()
  // prints the problem, the usage line and a pointer to --help on standard
  // error, and returns. For a program's own checks of its options, made
  // before Run().
  void RefuseLaunch(const std::string& problem);
  // 0 after --help or --version, 2 after a usage error; nullopt when the
  // launch reached the loop.
  std::optional<int> LaunchExitStatus() const;
  // The program's name as the user typed it, for messages.
  const std::string& ProgramName() const;

 private:
  struct AppState;
  void ReadLaunch();
  void PostLaunchRefs();
  bool AnswerLaunch();
  void InstallQuitSignals();
  void RemoveQuitSignals();
  void ReleaseQuitSignals();
  std::unique_ptr<AppState> fApp;
};

// The application object of this process, or null.
extern BApplication* be_app;

// Sleeps the calling thread for the given number of microseconds.
status_t snooze(bigtime_t microseconds);
