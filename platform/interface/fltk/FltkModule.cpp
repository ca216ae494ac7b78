// The module's one export (FrontEnd.h).
#include "platform/interface/fltk/FltkToolkit.h"

// Hands out the toolkit, or null when version or snapshot size differs.
extern "C" __attribute__((visibility("default"))) frontend::Toolkit* vaultpair_frontend_start(
    int abiVersion, size_t snapshotSize, const frontend::StartOptions* options) {
  // Later matching calls get the same pointer, which the module owns.
  return StartFltkToolkit(abiVersion, snapshotSize, options);
}
