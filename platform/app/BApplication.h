// The application: a looper that runs on the thread that calls Run().
//
// On Linux the desktop hands documents to a program as its arguments. The
// first BApplication of a process turns the file arguments of the launch
// (paths or file:// URIs) into one B_REFS_RECEIVED message whose "refs" field
// lists them in order, delivered to RefsReceived() once Run() starts. SIGINT,
// SIGTERM and SIGHUP become B_QUIT_REQUESTED. "--help" and "--version" are
// answered on standard output and the process exits.
#pragma once

#include <memory>

#include "platform/app/BLooper.h"

class BApplication : public BLooper {
 public:
  explicit BApplication(const char* signature);
  ~BApplication() override;

  // Loops on the calling thread until Quit(); returns then.
  void Run() override;
  void Quit() override;

  virtual void RefsReceived(BMessage* message);
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void ReadyToRun();
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  const char* Signature() const;

 private:
  struct AppState;
  void StartLaunch();
  std::unique_ptr<AppState> fApp;
};

// The application object of this process, or null.
extern BApplication* be_app;

// Sleeps the calling thread for the given number of microseconds.
status_t snooze(bigtime_t microseconds);
