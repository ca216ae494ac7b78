// Something that sends a message to a target when it is invoked: a button.
#pragma once

#include <memory>
#include <mutex>

#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
 public:
  BInvoker() = default;
  explicit BInvoker(BMessage* message);  // takes ownership
  virtual ~BInvoker();

  void SetMessage(BMessage* message);  // takes ownership
  BMessage* Message() const { return fMessage.get(); }
  uint32 Command() const;

  // The handler that receives the message; with no looper given, the handler's own.
  status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
  BHandler* Target(BLooper** looper = nullptr) const;

  // Posts a copy of the message to the target; safe from any thread.
  virtual status_t Invoke(BMessage* message = nullptr);

 private:
  mutable std::mutex fLock;  // Invoke() may run on a window system's thread
  std::unique_ptr<BMessage> fMessage;
  BHandler* fTarget = nullptr;
  BLooper* fTargetLooper = nullptr;
};
