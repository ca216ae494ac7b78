// An object that receives messages on its looper's thread.
#pragma once

#include <string>

#include "platform/support/SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
 public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();
  BHandler(const BHandler&) = delete;
  BHandler& operator=(const BHandler&) = delete;

  // Called on the looper's thread, with the looper locked, for each message
  // addressed to this handler. The default drops the message.
  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const { return fLooper; }
  const char* Name() const { return fName.c_str(); }
  void SetName(const char* name) { fName = name ? name : ""; }

 private:
  friend class BLooper;
  std::string fName;
  BLooper* fLooper = nullptr;
};
