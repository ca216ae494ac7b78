/*
 * Runs a queue of messages on one thread, each dispatched while that thread holds the looper's
 * nesting lock. PostMessage() copies into the queue under its own mutex and wakes RunLoop(), which
 * looks up the handler and calls DispatchMessage(). Quit() marks the looper stopped and gives up
 * the lock; the object is then deleted by the loop thread if a handler called Quit(), or by the
 * calling thread after a join.
 */
#include "platform/app/BLooper.h"

#include <algorithm>

#include "platform/app/BMessage.h"
#include "platform/app/LooperState.h"

// The looper is the first entry in its own handler list, so messages without a handler pass the
// HasHandler() check.
BLooper::BLooper(const char* name) : BHandler(name), fState(std::make_unique<State>()) { AddHandler(this); }

BLooper::~BLooper() {
  // Normally the thread has ended before the looper is deleted (Quit()); a
  // looper deleted while running is stopped here so its thread cannot outlive it.
  if (fState->thread.joinable()) {
    if (fState->thread.get_id() == std::this_thread::get_id()) {
      // A thread cannot join itself.
      fState->thread.detach();
    } else {
      fState->RequestStop();
      fState->thread.join();
    }
  }
}

void BLooper::Run() {
  std::lock_guard guard(fState->runMutex);
  if (fState->thread.joinable() || fState->running) return;
  fState->running = true;
  fState->thread = std::thread([this] {
    { std::lock_guard started(fState->runMutex); }  // until Run() has stored the thread
    fState->loopThread = std::this_thread::get_id();
    // After kStopped the thread must not touch the looper again, since whoever joins it may delete
    // it next.
    if (RunLoop() == LoopEnd::kQuitFromLoop) {
      // Quit() on this thread: the looper is deleted here, once the handler
      // that called Quit() has returned.
      fState->thread.detach();
      delete this;
    }
  });
}

BLooper::LoopEnd BLooper::RunLoop() {
  State& state = *fState;
  for (;;) {
    State::Item item;
    {
      std::unique_lock lock(state.queueMutex);
      state.queueReady.wait(lock, [&] { return state.stop || !state.queue.empty(); });
      // A stop wins over waiting messages: they are discarded, not dispatched.
      if (state.stop) break;
      item = std::move(state.queue.front());
      state.queue.pop_front();
    }
    Lock();
    if (state.Stopping()) {  // a Quit() from another thread took the lock before us
      Unlock();
      break;
    }
    BHandler* handler = item.handler ? item.handler : this;
    // The handler may have been removed since the message was posted. Only its address is
    // compared, so a stale pointer is dropped without being followed.
    if (HasHandler(handler)) DispatchMessage(item.message.get(), handler);
    if (state.quitFromLoop) {
      state.DiscardQueue();
      state.ReleaseLockEntirely();
      return LoopEnd::kQuitFromLoop;
    }
    Unlock();
  }
  state.DiscardQueue();
  return LoopEnd::kStopped;
}

void BLooper::Quit() {
  State& state = *fState;
  if (!IsLocked()) Lock();
  if (state.loopThread == std::this_thread::get_id()) {
    // Inside a handler: end the loop once it returns; the loop deletes us.
    state.quitFromLoop = true;
    state.RequestStop();
    return;
  }
  // Another thread: take the lock over, let the loop thread end, then delete.
  state.RequestStop();
  state.ReleaseLockEntirely();
  if (state.thread.joinable()) state.thread.join();
  delete this;
}

bool BLooper::QuitRequested() { return true; }

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
  // Only a quit request addressed to the looper itself can end it; with any other handler it is an
  // ordinary message.
  if (message->what == B_QUIT_REQUESTED && handler == this) {
    if (QuitRequested()) Quit();
    return;
  }
  handler->MessageReceived(message);
}

bool BLooper::Lock() {
  State& state = *fState;
  auto self = std::this_thread::get_id();
  std::unique_lock lock(state.lockMutex);
  // The owner takes the lock again without waiting: two Lock() calls give depth 2 and need two
  // Unlock() calls.
  if (state.owner == self) {
    ++state.depth;
    return true;
  }
  state.lockFree.wait(lock, [&] { return state.depth == 0; });
  state.owner = self;
  state.depth = 1;
  return true;
}

void BLooper::Unlock() {
  State& state = *fState;
  std::unique_lock lock(state.lockMutex);
  // A call from a thread that does not hold the lock changes nothing.
  if (state.owner != std::this_thread::get_id() || state.depth == 0) return;
  if (state.depth == 1) {
    // lockMutex is released around the hook so that it can call Lock() or IsLocked(), which take
    // that mutex. The depth is still 1, so no other thread gets in.
    lock.unlock();
    WillUnlock();
    lock.lock();
  }
  if (--state.depth == 0) {
    state.owner = std::thread::id();
    lock.unlock();
    state.lockFree.notify_all();
  }
}

bool BLooper::IsLocked() const {
  std::lock_guard lock(fState->lockMutex);
  return fState->depth > 0 && fState->owner == std::this_thread::get_id();
}

status_t BLooper::PostMessage(const BMessage* message, BHandler* handler) {
  if (message == nullptr) return B_BAD_VALUE;
  State& state = *fState;
  {
    std::lock_guard lock(state.queueMutex);
    // Tested under the same mutex as the push, so nothing is queued once the stop is set.
    if (state.stop) return B_ERROR;
    state.queue.push_back({std::make_unique<BMessage>(*message), handler});
  }
  state.queueReady.notify_one();
  return B_OK;
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler) {
  BMessage message(command);
  return PostMessage(&message, handler);
}

void BLooper::AddHandler(BHandler* handler) {
  if (handler == nullptr) return;
  std::lock_guard lock(fState->handlerMutex);
  // Adding a handler twice leaves one entry, so a single RemoveHandler() is enough.
  if (std::find(fState->handlers.begin(), fState->handlers.end(), handler) == fState->handlers.end())
    fState->handlers.push_back(handler);
  handler->fLooper = this;
}

bool BLooper::RemoveHandler(BHandler* handler) {
  if (handler == nullptr || handler == this) return false;
  std::lock_guard lock(fState->handlerMutex);
  auto it = std::find(fState->handlers.begin(), fState->handlers.end(), handler);
  if (it == fState->handlers.end()) return false;
  fState->handlers.erase(it);
  handler->fLooper = nullptr;
  return true;
}

bool BLooper::HasHandler(BHandler* handler) const {
  std::lock_guard lock(fState->handlerMutex);
  return std::find(fState->handlers.begin(), fState->handlers.end(), handler) != fState->handlers.end();
}
