// A small window that shows how far a running job has got and lets the user
// stop it. The job keeps one alive around its work:
//
//   ProgressWindow progress("Encrypting", "report.txt", jobProgress);
//
// Nothing appears unless the job is still running about half a second later;
// then a window titled "Encrypting report.txt" shows the bytes done of the
// total and the rate, about ten times a second, and its Cancel button,
// Escape and close box call jobProgress.Cancel(). The window reads the
// job's counts on a thread of its own: the job publishes, it never waits for
// the window. Destroying the object takes the window down (or keeps it from
// ever appearing); it waits only for that thread, never for the job. With no
// window system to show it on ("none"), nothing is shown at all. Tests move
// the delay and the redraws on by hand (ProgressClock.h).
//
// Over a selection, one window serves every file: its title counts them
// ("Encrypting 12 files"), the counts are those of the whole selection, and a
// line above the bar shows what the caption gives ("3 of 12: report.txt").
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "progress/JobProgress.h"

class ProgressWindow {
 public:
  // verb: what the job does, capitalised ("Encrypting", "Decrypting");
  // fileLeafName: the input's name without its folder (null or empty: none).
  ProgressWindow(const char* verb, const char* fileLeafName, JobProgress& progress);
  // Called on the window's thread at every redraw; it must be safe to call
  // from there while the job runs.
  using Caption = std::function<std::string()>;
  ProgressWindow(std::string title, JobProgress& progress, Caption caption);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // How long a job runs before the window appears, and how often it redraws.
  static constexpr std::chrono::milliseconds kDelay{500};
  static constexpr std::chrono::milliseconds kRefresh{100};

 private:
  void Watch();

  const std::string fTitle;
  JobProgress& fProgress;
  const Caption fCaption;  // empty: one file, no line above the bar
  std::mutex fLock;
  std::condition_variable fWake;
  bool fStop = false;  // guarded by fLock
  std::thread fWatcher;
};
