// The private state of a BLooper: its lock, its queue and its thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"

struct BLooper::State {
  struct Item {
    std::unique_ptr<BMessage> message;
    BHandler* handler = nullptr;  // null: the looper itself
  };

  // Ends the loop: it stops at its next turn and takes no further message.
  void RequestStop() {
    {
      std::lock_guard lock(queueMutex);
      stop = true;
    }
    queueReady.notify_all();
  }
  bool Stopping() {
    std::lock_guard lock(queueMutex);
    return stop;
  }
  void DiscardQueue() {
    std::deque<Item> dropped;
    std::lock_guard lock(queueMutex);
    dropped.swap(queue);
  }
  // Quit() takes the lock over from whoever held it, however deeply nested.
  void ReleaseLockEntirely() {
    {
      std::lock_guard lock(lockMutex);
      depth = 0;
      owner = std::thread::id();
    }
    lockFree.notify_all();
  }

  // The looper's lock: recursive, with its owner so IsLocked() can answer.
  mutable std::mutex lockMutex;
  std::condition_variable lockFree;
  std::thread::id owner;
  int depth = 0;

  std::mutex queueMutex;
  std::condition_variable queueReady;
  std::deque<Item> queue;
  bool stop = false;

  mutable std::mutex handlerMutex;
  std::vector<BHandler*> handlers;

  std::mutex runMutex;
  bool running = false;
  std::thread thread;
  std::atomic<std::thread::id> loopThread;
  bool quitFromLoop = false;  // touched only by the loop thread
};
