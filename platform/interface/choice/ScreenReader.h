// Whether the desktop's accessibility bus says a screen reader runs, so that
// the choice never hands a blind user a window nobody reads to them.
#pragma once

// Asks the session bus's accessibility service (its ScreenReaderEnabled
// status); false where there is no session bus, the service is not running
// (it is not started for this), or it does not answer within a second.
bool ScreenReaderRunning();
