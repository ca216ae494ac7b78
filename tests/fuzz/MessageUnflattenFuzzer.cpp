// BMessage::Unflatten over arbitrary bytes: it must reject what is malformed
// without reading past the buffer, leave a rejected message empty, and read
// back exactly what it accepted (flattening it again gives bytes that read
// back to the same message, in the same form).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/app/BMessage.h"
#include "platform/support/Errors.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

uint32_t RecordedSize(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  return static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
         static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
}

// Looks up a few names a message might hold, in every typed form, so that
// the accessors run over whatever the reader accepted.
void Probe(const BMessage& message, int depth) {
  for (const char* name : {"refs", "a", "be:types", ""}) {
    type_code type = 0;
    int32 count = 0;
    if (message.GetInfo(name, &type, &count) != B_OK) continue;
    for (int32 i = 0; i < count && i < 8; ++i) {
      const void* data = nullptr;
      ssize_t bytes = 0;
      if (message.FindData(name, type, i, &data, &bytes) == B_OK && bytes > 0) {
        volatile uint8_t sum = 0;
        for (ssize_t b = 0; b < bytes; ++b) sum = sum + static_cast<const uint8_t*>(data)[b];
      }
      const char* text = nullptr;
      if (message.FindString(name, i, &text) == B_OK) Check(text != nullptr && std::strlen(text) < 1u << 30);
      entry_ref ref;
      message.FindRef(name, i, &ref);
      bool flag;
      message.FindBool(name, i, &flag);
      int64 number;
      message.FindInt64(name, i, &number);
      BMessage inner;
      if (depth < 4 && message.FindMessage(name, i, &inner) == B_OK) Probe(inner, depth + 1);
    }
  }
  message.CountNames();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  BMessage message(1234);
  message.AddInt32("old", 1);
  status_t status = message.Unflatten(bytes, static_cast<ssize_t>(size));
  if (status != B_OK) {
    Check(message.IsEmpty());
  } else {
    Probe(message, 0);
    std::vector<char> flat = message.Flatten();
    Check(message.FlattenedSize() == static_cast<ssize_t>(flat.size()));
    BMessage again;
    Check(again.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())) == B_OK);
    Check(again == message);
    Check(again.Flatten() == flat);
  }

  // The unsized form, where the caller vouches for the recorded size: give it
  // exactly that many bytes on the heap, so a read past them is caught.
  uint32_t recorded = RecordedSize(data, size);
  if (recorded >= 8 && recorded <= size) {
    std::unique_ptr<char[]> exact(new char[recorded]);
    std::memcpy(exact.get(), bytes, recorded);
    BMessage trusting;
    status_t trustingStatus = trusting.Unflatten(exact.get());
    BMessage sized;
    Check(trustingStatus == sized.Unflatten(exact.get(), recorded));
    Check(trusting == sized);
  }
  return 0;
}
