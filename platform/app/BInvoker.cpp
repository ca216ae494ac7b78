/*
 * Keeps a message and its target under one lock, and on Invoke() posts a copy to the target's
 * looper after letting that lock go.
 */
#include "platform/app/BInvoker.h"

#include "platform/app/BHandler.h"
#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"

BInvoker::BInvoker(BMessage* message) : fMessage(message) {}

BInvoker::~BInvoker() = default;

void BInvoker::SetMessage(BMessage* message) {
  std::lock_guard lock(fLock);
  fMessage.reset(message);
}

uint32 BInvoker::Command() const {
  std::lock_guard lock(fLock);
  return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
  std::lock_guard lock(fLock);
  fTarget = const_cast<BHandler*>(handler);
  // The handler's looper is looked up now, not at Invoke(), so a handler must be added to its
  // looper first; otherwise the result is B_BAD_VALUE.
  if (looper == nullptr && handler != nullptr) looper = handler->Looper();
  fTargetLooper = const_cast<BLooper*>(looper);
  if (handler == nullptr && looper == nullptr) return B_OK;
  return fTargetLooper ? B_OK : B_BAD_VALUE;
}

BHandler* BInvoker::Target(BLooper** looper) const {
  std::lock_guard lock(fLock);
  if (looper != nullptr) *looper = fTargetLooper;
  return fTarget;
}

status_t BInvoker::Invoke(BMessage* message) {
  std::unique_lock lock(fLock);
  const BMessage* toSend = message ? message : fMessage.get();
  if (toSend == nullptr) return B_BAD_VALUE;
  if (fTargetLooper == nullptr) return B_BAD_VALUE;
  // A target that is the looper itself means "the looper's own handler".
  BHandler* handler = fTarget == fTargetLooper ? nullptr : fTarget;
  BMessage copy(*toSend);
  BLooper* looper = fTargetLooper;
  // The copy and the looper pointer are local by now, so SetMessage() on another thread cannot
  // pull the message away during the post.
  lock.unlock();
  return looper->PostMessage(&copy, handler);
}
