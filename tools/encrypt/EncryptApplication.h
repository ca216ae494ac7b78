// The encrypt tool as an application: it handles the first file of the refs
// message the launch brings, then quits.
#pragma once

#include "platform/app/BApplication.h"

class EncryptApplication : public BApplication {
 public:
  EncryptApplication();
  void RefsReceived(BMessage* message) override;
};
