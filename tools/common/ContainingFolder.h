// The folder that holds an entry, as a reference: what the application door
// hands the job as its target folder.
#pragma once

#include "platform/storage/entry_ref.h"

// The entry itself is not followed: for a symbolic link, the folder that holds
// the link. An unset reference gives an unset folder.
entry_ref ContainingFolder(const entry_ref& file);
