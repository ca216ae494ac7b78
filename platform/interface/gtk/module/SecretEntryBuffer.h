// The text store of a masked GtkEntry: the text itself never enters GTK.
//
// GTK's own GtkEntryBuffer keeps the text in its heap and frees it without
// wiping. This one hands every edit to the kit's entry (the BTextControl,
// whose SecretBuffer is locked memory, wiped when replaced) through the
// window's host, and keeps only the byte length of each character, so that
// GTK's character positions become byte offsets. To GTK it shows as many
// mask characters as the text has characters: a password entry only ever
// draws those, and its accessible text is made of them too.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace frontend {
class WindowHost;
}

// A new buffer for entry `view` of the host's window (full reference).
GtkEntryBuffer* SecretEntryBufferNew(frontend::WindowHost* host, int view);
// Takes the kit's side again (after the kit set the text: a wiped entry).
void SecretEntryBufferResync(GtkEntryBuffer* buffer);
// The character lengths the buffer holds (tests and layout).
const std::vector<uint8_t>& SecretEntryBufferLengths(GtkEntryBuffer* buffer);
