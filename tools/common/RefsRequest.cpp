/*
 * Walks the message's refs by index until a lookup fails, pairing each with the same folder.
 */
#include "tools/common/RefsRequest.h"

JobRequest AllIntoFolder(const entry_ref& dir, const BMessage* message) {
  JobRequest request;
  if (message == nullptr) return request;
  entry_ref file;
  for (int32 index = 0; message->FindRef("refs", index, &file) == B_OK; ++index)
    request.items.push_back({dir, file});
  return request;
}
