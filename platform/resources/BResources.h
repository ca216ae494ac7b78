// Read access to the resources of an executable or shared object: the
// ResourceBlob that vaultpair_add_resources() placed in the file's
// .vaultpair.rsrc section. A file that is itself a bare blob (rescompile's
// output) is accepted as well, which lets the tools look at a blob directly.
//
// The reader copies the section out of the file once; it never trusts the
// file: every header field, offset and size is checked before it is used, and
// a file that does not hold well-formed resources leaves the object
// uninitialised with an error status.
#pragma once

#include <string>
#include <vector>

#include "platform/resources/ResourceBlob.h"
#include "platform/support/SupportDefs.h"

class BResources {
 public:
  // The name of the ELF section that holds the resources.
  static constexpr const char* kSectionName = ".vaultpair.rsrc";

  BResources() = default;
  explicit BResources(const char* path) { SetTo(path); }
  BResources(const BResources&) = delete;
  BResources& operator=(const BResources&) = delete;
  ~BResources() = default;

  // Reads the resources of the file at path (an ELF64 little-endian file, or
  // a bare blob). B_ENTRY_NOT_FOUND and other system errors when the file
  // cannot be read, B_BAD_DATA when it is malformed, B_NAME_NOT_FOUND when it
  // is a well-formed ELF file without the section.
  status_t SetTo(const char* path);
  // Reads the resources of the loaded object (program or shared object) that
  // contains address; nullptr means the object this library is linked into,
  // which is the caller's own object when the library is linked statically.
  // Works for a program (through /proc/self/exe) and for an object loaded
  // with dlopen (through the dynamic linker's record of its file).
  status_t SetToImage(const void* address = nullptr);
  // As SetTo(), for a file image already in memory. The bytes are copied.
  status_t SetToData(const void* data, size_t size);
  void Unset();
  status_t InitCheck() const { return fStatus; }
  // The file the resources came from ("" for SetToData()).
  const std::string& Path() const { return fPath; }

  int32 CountResources() const { return static_cast<int32>(fItems.size()); }
  bool HasResource(type_code type, int32 id) const { return Find(type, id) != nullptr; }
  bool HasResource(type_code type, const char* name) const { return Find(type, name) != nullptr; }
  // The resource's bytes, valid while this object is neither reset nor
  // destroyed; nullptr when there is no such resource. *outSize may be null.
  // An empty name finds nothing: unnamed resources are reached by id.
  const void* LoadResource(type_code type, int32 id, size_t* outSize) const;
  const void* LoadResource(type_code type, const char* name, size_t* outSize) const;
  // Describes the resource at index (0 .. CountResources() - 1); false when
  // there is none. Any out-pointer may be null; *nameFound stays valid like
  // LoadResource()'s bytes.
  bool GetResourceInfo(int32 index, type_code* typeFound, int32* idFound, const char** nameFound,
                       size_t* lengthFound) const;

 private:
  const ResourceBlob::Item* Find(type_code type, int32 id) const;
  const ResourceBlob::Item* Find(type_code type, const char* name) const;
  status_t Adopt(std::vector<char> section, status_t status);

  status_t fStatus = B_NO_INIT;
  std::string fPath;
  std::vector<char> fSection;  // the blob bytes; fItems point into it
  std::vector<ResourceBlob::Item> fItems;
};
