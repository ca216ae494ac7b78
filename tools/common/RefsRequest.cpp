#include "tools/common/RefsRequest.h"

#include "tools/common/ContainingFolder.h"

namespace {
template <typename FolderFor>
JobRequest RequestOf(const BMessage& message, FolderFor folderFor) {
  JobRequest request;
  entry_ref file;
  for (int32 index = 0; message.FindRef("refs", index, &file) == B_OK; ++index)
    request.items.push_back({folderFor(file), file});
  return request;
}
}  // namespace

JobRequest EachIntoItsFolder(const BMessage& message) {
  return RequestOf(message, [](const entry_ref& file) { return ContainingFolder(file); });
}

JobRequest AllIntoFolder(const entry_ref& dir, const BMessage* message) {
  if (message == nullptr) return {};
  return RequestOf(*message, [&dir](const entry_ref&) { return dir; });
}
