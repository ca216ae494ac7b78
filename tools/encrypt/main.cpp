// The two doors of the encrypt tool file: main() when it runs as a program,
// process_refs() when a file manager loads it as an add-on.
#include "platform/app/LaunchArguments.h"
#include "platform/app/ProcessLaunch.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/choice/WindowSystemChoice.h"
#include "platform/support/Translation.h"
#include "tools/common/AddonEntry.h"
#include "tools/common/ToolApplication.h"
#include "tools/encrypt/Encrypt.h"

int main(int argc, char** argv) {
  HoldQuitSignals();  // before any thread, so that every one inherits it
  UseUserLocale();    // a file manager that loads the add-on has done this for itself
  UseProgramArguments(argc, argv);
  UseChosenWindowSystem();
  ToolApplication application(kEncryptJob);
  application.Run();
  return application.ExitStatus();
}

void process_refs(entry_ref dir, BMessage* message, void*) {
  UseChosenWindowSystem();
  // The file manager's call returns nothing: the alerts have said how it went.
  static_cast<void>(Encrypt(dir, message));
}
