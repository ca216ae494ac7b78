// A thread of its own with a message queue and a lock.
//
// Run() starts the thread, which takes messages from the queue in order and
// dispatches each to its handler with the looper locked. Lock() and Unlock()
// give one thread exclusive use of the looper; locks nest. PostMessage() may
// be called from any thread without the lock. Quit(), called with the looper
// locked, takes that lock over: the thread ends and the looper deletes itself
// (when called from another thread, Quit() returns once the thread has ended).
#pragma once

#include <memory>
#include <vector>

#include "platform/app/BHandler.h"
#include "platform/support/SupportDefs.h"

class BMessage;

class BLooper : public BHandler {
 public:
  explicit BLooper(const char* name = nullptr);
  ~BLooper() override;

  // Starts the looper's thread. BApplication runs on the calling thread instead.
  virtual void Run();
  // Ends the looper; see the header comment. Overrides call the base last.
  virtual void Quit();
  // Asked before a B_QUIT_REQUESTED quits the looper; true lets it quit.
  virtual bool QuitRequested();
  // Routes one message to its handler. The default hands B_QUIT_REQUESTED to
  // QuitRequested() and everything else to the handler's MessageReceived().
  virtual void DispatchMessage(BMessage* message, BHandler* handler);

  bool Lock();
  void Unlock();
  bool IsLocked() const;  // by the calling thread

  // Queues a copy of the message for handler (the looper itself when null).
  status_t PostMessage(const BMessage* message, BHandler* handler = nullptr);
  status_t PostMessage(uint32 command, BHandler* handler = nullptr);

  void AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);

 protected:
  // Called by Unlock() when the calling thread is about to give the lock up
  // entirely, with the lock still held.
  virtual void WillUnlock() {}

  // Takes messages from the queue and dispatches them on the calling thread
  // until the looper stops. kQuitFromLoop: a handler called Quit().
  enum class LoopEnd { kStopped, kQuitFromLoop };
  LoopEnd RunLoop();
  bool HasHandler(BHandler* handler) const;

  struct State;
  std::unique_ptr<State> fState;
};
