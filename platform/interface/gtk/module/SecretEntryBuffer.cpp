/*
 * Backs a GTK entry with a row of mask characters while the host holds the text. GTK reaches it
 * through four overridden GtkEntryBuffer functions. An insertion or deletion turns character
 * positions into byte offsets by summing Tracking::lengths, edits the host, updates lengths and
 * shown, and only then signals GTK. SecretEntryBufferResync runs the other way and rebuilds both
 * from the host. Between calls shown has one byte per element of lengths.
 */
#include "platform/interface/gtk/module/SecretEntryBuffer.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>

#include "platform/interface/frontend/FrontEnd.h"

namespace {

constexpr char kMaskCharacter = '*';  // what GTK is told the text is; it draws its own bullets

struct Tracking {
  // Borrowed: Finalize deletes the Tracking but not the host.
  frontend::WindowHost* host = nullptr;
  int view = -1;
  std::vector<uint8_t> lengths;  // byte length of each character of the kit's text
  std::string shown;             // kMaskCharacter once per character, for get_text
};

struct SecretEntryBuffer {
  GtkEntryBuffer parent;
  // GObject allocates instances as raw memory and runs no C++ constructors, so the vector and
  // string sit behind a pointer made in init and deleted in Finalize.
  Tracking* tracking;
};

struct SecretEntryBufferClass {
  GtkEntryBufferClass parent;
};

G_DEFINE_TYPE(SecretEntryBuffer, secret_entry_buffer, GTK_TYPE_ENTRY_BUFFER)

Tracking& TrackingOf(GtkEntryBuffer* buffer) {
  return *reinterpret_cast<SecretEntryBuffer*>(buffer)->tracking;
}

// With lengths {1, 3, 2}, 2 characters give byte 4; a count past the end gives the total, 6.
size_t ByteOffset(const Tracking& t, size_t characters) {
  characters = std::min(characters, t.lengths.size());
  return std::accumulate(t.lengths.begin(), t.lengths.begin() + static_cast<std::ptrdiff_t>(characters),
                         size_t{0});
}

// The pointer is into shown, so it holds only until the next edit or resync.
const gchar* GetText(GtkEntryBuffer* buffer, gsize* bytes) {
  Tracking& t = TrackingOf(buffer);
  if (bytes) *bytes = t.shown.size();
  return t.shown.c_str();
}

guint GetLength(GtkEntryBuffer* buffer) { return static_cast<guint>(TrackingOf(buffer).lengths.size()); }

guint InsertText(GtkEntryBuffer* buffer, guint position, const gchar* chars, guint count) {
  Tracking& t = TrackingOf(buffer);
  position = std::min<guint>(position, static_cast<guint>(t.lengths.size()));
  // Characters, as GTK counts them; control characters are not part of a
  // one-line passphrase (a paste with a line break keeps the rest).
  std::vector<uint8_t> added;
  std::string_view run;  // a view of GTK's bytes; nothing is copied
  // count is in characters, so the end in bytes must be walked to.
  const gchar* end = g_utf8_offset_to_pointer(chars, count);
  size_t offset = ByteOffset(t, position);
  size_t inserted = 0;
  auto flush = [&] {
    if (run.empty()) return;
    t.host->InsertText(t.view, offset, run);
    offset += run.size();
    run = {};
  };
  for (const gchar* p = chars; p < end;) {
    const gchar* next = g_utf8_next_char(p);
    const auto c = static_cast<unsigned char>(*p);
    // Testing the first byte is enough: in UTF-8 a multi-byte character starts at 0x80 or above.
    // "ab\ncd" at offset 0 becomes two host insertions, "ab" at 0 and "cd" at 2, and counts as 4
    // characters.
    if (c < 0x20 || c == 0x7f) {
      flush();
    } else {
      run = run.empty() ? std::string_view(p, static_cast<size_t>(next - p))
                        : std::string_view(run.data(), static_cast<size_t>(next - run.data()));
      added.push_back(static_cast<uint8_t>(next - p));
      ++inserted;
    }
    p = next;
  }
  flush();
  if (inserted == 0) return 0;
  t.lengths.insert(t.lengths.begin() + position, added.begin(), added.end());
  t.shown.assign(t.lengths.size(), kMaskCharacter);
  // GTK's listeners learn where and how much, never the text.
  const std::string mask(inserted, kMaskCharacter);
  // Emitted after lengths and shown are updated, so a listener that reads the buffer back sees the
  // new state.
  gtk_entry_buffer_emit_inserted_text(buffer, position, mask.c_str(), static_cast<guint>(inserted));
  return static_cast<guint>(inserted);
}

guint DeleteText(GtkEntryBuffer* buffer, guint position, guint count) {
  Tracking& t = TrackingOf(buffer);
  const auto size = static_cast<guint>(t.lengths.size());
  position = std::min(position, size);
  // The clamped position keeps this subtraction from wrapping: size 5, position 3, count 9 deletes
  // 2.
  count = std::min(count, size - position);
  if (count == 0) return 0;
  const size_t offset = ByteOffset(t, position);
  // Both offsets need the old lengths, so they are taken before the erase below.
  const size_t bytes = ByteOffset(t, position + count) - offset;
  t.host->EraseText(t.view, offset, bytes);
  t.lengths.erase(t.lengths.begin() + position, t.lengths.begin() + position + count);
  t.shown.assign(t.lengths.size(), kMaskCharacter);
  gtk_entry_buffer_emit_deleted_text(buffer, position, count);
  return count;
}

void Finalize(GObject* object) {
  delete reinterpret_cast<SecretEntryBuffer*>(object)->tracking;
  G_OBJECT_CLASS(secret_entry_buffer_parent_class)->finalize(object);
}

void secret_entry_buffer_class_init(SecretEntryBufferClass* type) {
  auto* buffer = GTK_ENTRY_BUFFER_CLASS(type);
  buffer->get_text = GetText;
  buffer->get_length = GetLength;
  buffer->insert_text = InsertText;
  buffer->delete_text = DeleteText;
  G_OBJECT_CLASS(type)->finalize = Finalize;
}

void secret_entry_buffer_init(SecretEntryBuffer* buffer) { buffer->tracking = new Tracking; }

}  // namespace

GtkEntryBuffer* SecretEntryBufferNew(frontend::WindowHost* host, int view) {
  auto* buffer = static_cast<SecretEntryBuffer*>(g_object_new(secret_entry_buffer_get_type(), nullptr));
  buffer->tracking->host = host;
  buffer->tracking->view = view;
  // Needs host and view set first, as it asks the host for the lengths.
  SecretEntryBufferResync(GTK_ENTRY_BUFFER(buffer));
  return GTK_ENTRY_BUFFER(buffer);
}

void SecretEntryBufferResync(GtkEntryBuffer* buffer) {
  Tracking& t = TrackingOf(buffer);
  std::vector<uint8_t> lengths = t.host->CharacterLengths(t.view);
  // Equal lengths mean an identical mask, so GTK has nothing to redraw.
  if (lengths == t.lengths) return;
  const auto before = static_cast<guint>(t.lengths.size());
  t.lengths.clear();
  t.shown.clear();
  // Signalled while the buffer is empty, so that each of the two signals matches what a listener
  // can read at that moment.
  if (before > 0) gtk_entry_buffer_emit_deleted_text(buffer, 0, before);
  t.lengths = std::move(lengths);
  t.shown.assign(t.lengths.size(), kMaskCharacter);
  if (!t.lengths.empty()) {
    gtk_entry_buffer_emit_inserted_text(buffer, 0, t.shown.c_str(), static_cast<guint>(t.lengths.size()));
  }
}

// Refers to the live vector: later edits show through it, and it ends with the buffer.
const std::vector<uint8_t>& SecretEntryBufferLengths(GtkEntryBuffer* buffer) {
  return TrackingOf(buffer).lengths;
}
