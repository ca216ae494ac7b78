#include "platform/app/BHandler.h"

#include "platform/app/BLooper.h"

BHandler::BHandler(const char* name) : fName(name ? name : "") {}

BHandler::~BHandler() {
  // A looper is its own handler and needs no removal from itself.
  if (fLooper != nullptr && fLooper != this) fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}
