// The looper: its thread, its queue, its lock and the ways it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/app/BInvoker.h"
#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"

namespace {

// A one-shot gate that a handler can wait at.
class Gate {
 public:
  void Open() {
    {
      // The flag changes under the mutex, so a waiter cannot test it, miss the change and then
      // sleep through the notification.
      std::lock_guard lock(fMutex);
      fOpen = true;
    }
    fCv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(fMutex);
    // The predicate covers a gate opened before anyone waits as well as spurious wakeups. The flag
    // is never reset, so later waits return at once.
    fCv.wait(lock, [&] { return fOpen; });
  }

 private:
  std::mutex fMutex;
  std::condition_variable fCv;
  bool fOpen = false;
};

constexpr uint32 kRecord = MakeTypeCode("recd");
constexpr uint32 kBlock = MakeTypeCode("blok");

// Records what it handles; tells the test when it is deleted.
class RecordingLooper : public BLooper {
 public:
  // The flag belongs to the test because it has to outlive the looper, which may be deleted by its
  // own thread.
  explicit RecordingLooper(std::atomic<bool>* deleted, bool allowQuit = true)
      : BLooper("recorder"), fDeleted(deleted), fAllowQuit(allowQuit) {}
  ~RecordingLooper() override { *fDeleted = true; }

  void MessageReceived(BMessage* message) override {
    // The test must set both gate pointers before posting kBlock. Such a message is not recorded,
    // so WaitForCount() does not count it.
    if (message->what == kBlock) {
      blockStarted->Open();
      release->Wait();
      return;
    }
    // A mutex apart from the looper's lock, so the test can read the records without holding up
    // dispatch.
    std::lock_guard lock(mutex);
    // Stays -1 if the message has no index, which makes such a message visible in seen.
    int32 index = -1;
    message->FindInt32("index", &index);
    seen.push_back(index);
    threads.push_back(std::this_thread::get_id());
    // Accumulates, so a single message handled without the lock leaves it false for good.
    lockedWhileHandling = lockedWhileHandling && IsLocked();
    cv.notify_all();
  }
  // The return value decides the outcome: false keeps the loop running, true lets the looper quit
  // and delete itself.
  bool QuitRequested() override {
    quitAsked = true;
    return fAllowQuit;
  }

  // Waits for at least this many recorded messages and has no timeout of its own.
  void WaitForCount(size_t count) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return seen.size() >= count; });
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int32> seen;
  std::vector<std::thread::id> threads;
  bool lockedWhileHandling = true;
  std::atomic<bool> quitAsked{false};
  // Owned by the test: the looper may be gone before a gate is done with.
  Gate* blockStarted = nullptr;
  Gate* release = nullptr;

 private:
  std::atomic<bool>* fDeleted;
  bool fAllowQuit;
};

void WaitUntil(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();  // hang-guarded by the test timeout
}

BMessage Numbered(int32 index) {
  BMessage message(kRecord);
  message.AddInt32("index", index);
  return message;
}

TEST(LooperTest, HandlesMessagesInOrderOnItsOwnThreadWithTheLockHeld) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  looper->Run();
  // Posted from several threads: each thread's messages keep their order.
  constexpr int kPerThread = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([looper, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The index carries both poster and position: 2005 is message 5 from poster 2. This works
        // while kPerThread stays at or below 1000.
        BMessage message = Numbered(t * 1000 + i);
        looper->PostMessage(&message);
      }
    });
  }
  for (auto& poster : posters) poster.join();
  looper->WaitForCount(3 * kPerThread);

  std::vector<int> next(3, 0);
  {
    // The block releases the mutex before Quit() destroys the looper that contains it.
    std::lock_guard lock(looper->mutex);
    for (int32 index : looper->seen) {
      int t = index / 1000;
      // Expects 0, 1, 2 and so on for each poster separately. How the three posters interleave is
      // left open.
      EXPECT_EQ(index % 1000, next[t]++) << "from poster " << t;
    }
    for (auto id : looper->threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(looper->threads.front(), looper->threads.back());
    EXPECT_TRUE(looper->lockedWhileHandling);
  }
  looper->Lock();
  // Called from outside the looper's thread, Quit() returns after the deletion, so the flag can be
  // checked at once. The pointer must not be used again.
  looper->Quit();
  EXPECT_TRUE(deleted);
}

TEST(LooperTest, PostedMessageIsACopy) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  looper->Run();
  BMessage message = Numbered(7);
  looper->PostMessage(&message);
  // Alters the original after posting. Had the queue kept a reference to it, the looper could
  // record 8 or -1 instead of 7.
  message.RemoveName("index");
  message.AddInt32("index", 8);
  looper->WaitForCount(1);
  {
    std::lock_guard lock(looper->mutex);
    EXPECT_EQ(looper->seen, std::vector<int32>{7});
  }
  looper->Lock();
  looper->Quit();
}

TEST(LooperTest, LocksNestAndExcludeOtherThreads) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  looper->Run();

  ASSERT_TRUE(looper->Lock());
  ASSERT_TRUE(looper->Lock());
  EXPECT_TRUE(looper->IsLocked());
  // Starts as true so that the check fails unless the other thread really stored false. The
  // immediate join() makes the plain bool fine to read.
  bool lockedElsewhere = true;
  std::thread([&] { lockedElsewhere = looper->IsLocked(); }).join();
  EXPECT_FALSE(lockedElsewhere);
  looper->Unlock();
  EXPECT_TRUE(looper->IsLocked()) << "the outer lock is still held";
  looper->Unlock();
  EXPECT_FALSE(looper->IsLocked());
  looper->Unlock();  // one too many: ignored
  EXPECT_FALSE(looper->IsLocked());

  // A plain counter guarded only by the looper's lock (TSan checks the rest).
  long counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // Each increment happens two levels deep, and the inner Unlock() must not let another thread
    // in. Four workers with 1000 rounds each give 4000; a lost update would give less.
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        looper->Lock();
        looper->Lock();
        ++counter;
        looper->Unlock();
        looper->Unlock();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(counter, 4000);

  looper->Lock();
  looper->Quit();
}

TEST(LooperTest, QuitFromAnotherThreadEndsTheThreadDiscardsTheQueueAndDeletes) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  looper->Run();
  // Holding the lock keeps the loop from dispatching what is queued.
  looper->Lock();
  looper->Lock();  // nested: Quit() takes over every level
  // These stay queued because this thread holds the lock. Quit() then has to drop them rather than
  // wait for them to be handled.
  for (int i = 0; i < 5; ++i) {
    BMessage message = Numbered(i);
    looper->PostMessage(&message);
  }
  looper->Quit();
  EXPECT_TRUE(deleted) << "Quit() from another thread returns once the looper is gone";
}

TEST(LooperTest, QuitOfALooperThatNeverRanDeletesIt) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  BMessage message = Numbered(1);
  looper->PostMessage(&message);
  looper->Lock();
  // With no thread to end, the looper is deleted during this call, along with the message still in
  // its queue.
  looper->Quit();
  EXPECT_TRUE(deleted);
}

TEST(LooperTest, QuitRequestAsksQuitRequested) {
  // Refused: the looper goes on handling messages.
  std::atomic<bool> keptDeleted{false};
  auto* kept = new RecordingLooper(&keptDeleted, /*allowQuit=*/false);
  kept->Run();
  kept->PostMessage(B_QUIT_REQUESTED);
  BMessage after = Numbered(1);
  // Posted behind the request, so once it has been recorded the refusal is already past and
  // quitAsked is settled.
  kept->PostMessage(&after);
  kept->WaitForCount(1);
  EXPECT_TRUE(kept->quitAsked);
  EXPECT_FALSE(keptDeleted);
  kept->Lock();
  kept->Quit();

  // Granted: the looper quits on its own thread and deletes itself; what was
  // queued behind the request is not handled.
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  // Both messages are queued before Run(), which fixes their order: the request is met first.
  looper->PostMessage(B_QUIT_REQUESTED);
  BMessage behind = Numbered(2);
  looper->PostMessage(&behind);
  looper->Run();
  // The test does not call Quit() here, so the flag can go up only through the looper ending
  // itself.
  WaitUntil(deleted);
}

TEST(LooperTest, QuitRequestWaitsForTheBusyHandler) {
  std::atomic<bool> deleted{false};
  // Locals of the test, so they are still there when the looper deletes itself.
  Gate blockStarted, release;
  auto* looper = new RecordingLooper(&deleted);
  looper->blockStarted = &blockStarted;
  looper->release = &release;
  looper->Run();
  looper->PostMessage(kBlock);
  // Returns once the handler is inside its blocking branch, so the quit request below arrives
  // while it is busy.
  blockStarted.Wait();
  looper->PostMessage(B_QUIT_REQUESTED);
  // The handler is still running, so the request cannot have been handled.
  EXPECT_FALSE(looper->quitAsked);
  EXPECT_FALSE(deleted);
  // Lets the handler return; the loop then takes the quit request, which this looper grants.
  release.Open();
  WaitUntil(deleted);
}

class CountingHandler : public BHandler {
 public:
  void MessageReceived(BMessage* message) override {
    if (message->what == kRecord) ++count;
  }
  std::atomic<int> count{0};
};

TEST(InvokerTest, TargetWithoutLooperUsesTheHandlersOwnAndInvokePostsCopies) {
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  CountingHandler handler;
  // The handler must belong to a looper before SetTarget(), which finds the looper through it.
  looper->AddHandler(&handler);
  looper->Run();

  // The invoker is given a heap message that the test does not delete.
  BInvoker toHandler(new BMessage(kRecord));
  EXPECT_EQ(toHandler.SetTarget(&handler), B_OK);
  BLooper* targetLooper = nullptr;
  EXPECT_EQ(toHandler.Target(&targetLooper), &handler);
  EXPECT_EQ(targetLooper, looper);

  BInvoker toLooper(new BMessage(Numbered(3)));
  EXPECT_EQ(toLooper.SetTarget(looper), B_OK);
  EXPECT_EQ(toLooper.Command(), kRecord);

  // Invoked from several threads at once.
  std::vector<std::thread> clickers;
  for (int t = 0; t < 4; ++t) {
    clickers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Goes first in each round, so a thread's handler message is always queued ahead of its
        // looper message.
        toHandler.Invoke();
        toLooper.Invoke();
      }
    });
  }
  for (auto& clicker : clickers) clicker.join();
  // Four threads with 50 rounds make 200 messages for each target. Just the looper's own are
  // counted in seen.
  looper->WaitForCount(200);
  // The handler's messages were posted before the last looper message arrived.
  looper->Lock();
  EXPECT_EQ(handler.count, 200);
  {
    std::lock_guard lock(looper->mutex);
    for (int32 index : looper->seen) EXPECT_EQ(index, 3);
  }
  // The handler is a local that outlives the looper, so it is detached while the lock is held and
  // before Quit() deletes the looper.
  looper->RemoveHandler(&handler);
  looper->Quit();
}

TEST(InvokerTest, InvokeWithoutTargetOrMessageFails) {
  BInvoker noTarget(new BMessage(kRecord));
  EXPECT_NE(noTarget.Invoke(), B_OK);
  CountingHandler orphan;  // in no looper
  BInvoker toOrphan(new BMessage(kRecord));
  // The handler belongs to no looper, so there is no queue to post to; both setting the target and
  // invoking report an error.
  EXPECT_NE(toOrphan.SetTarget(&orphan), B_OK);
  EXPECT_NE(toOrphan.Invoke(), B_OK);
  BInvoker noMessage;
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  // Here the target is fine and the message is what is missing. The looper never runs, yet Quit()
  // is still needed to delete it.
  noMessage.SetTarget(looper);
  EXPECT_NE(noMessage.Invoke(), B_OK);
  looper->Lock();
  looper->Quit();
}

}  // namespace
