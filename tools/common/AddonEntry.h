// The entry a file manager looks up in an add-on, by this exact unmangled
// name. Each tool defines it; it is the one symbol a tool file exports.
#pragma once

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"

// dir is the folder of the file manager's window, message holds the selection
// in its "refs" field; the third argument is reserved and ignored.
extern "C" __attribute__((visibility("default"))) void process_refs(entry_ref dir, BMessage* message,
                                                                    void* reserved);
