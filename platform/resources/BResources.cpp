#include "platform/resources/BResources.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/support/Errors.h"

// The section headers are read by hand with glibc's <elf.h> structs: a few
// dozen lines, where libelf would be a dependency for the same work.
static_assert(std::endian::native == std::endian::little,
              "the ELF structs are read in the host's byte order");

namespace {

// Caps on what a file may make us allocate; far above anything real.
constexpr uint64 kMaxSectionCount = 1u << 20;
constexpr uint64 kMaxStringTableSize = 16u << 20;
constexpr uint64 kMaxResourceSectionSize = 64u << 20;

// Reads exactly size bytes at offset; false when the source is shorter.
using ReadAt = std::function<bool(uint64 offset, size_t size, void* out)>;

bool InFile(uint64 offset, uint64 size, uint64 fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// Finds the resource section of the ELF image and copies it into *section.
status_t ReadResourceSection(const ReadAt& read, uint64 fileSize, std::vector<char>* section) {
  char magic[4];
  if (fileSize >= 4 && read(0, 4, magic) && ResourceBlob::LooksLikeBlob(magic, 4)) {
    if (fileSize > kMaxResourceSectionSize) return B_BAD_DATA;
    section->resize(static_cast<size_t>(fileSize));
    return read(0, section->size(), section->data()) ? B_OK : B_IO_ERROR;
  }

  Elf64_Ehdr header;
  if (fileSize < sizeof header || !read(0, sizeof header, &header)) return B_BAD_DATA;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_ident[EI_VERSION] != EV_CURRENT) {
    return B_BAD_DATA;
  }
  if (header.e_shoff == 0) return B_NAME_NOT_FOUND;  // no section table at all
  if (header.e_shentsize != sizeof(Elf64_Shdr)) return B_BAD_DATA;

  auto readSectionHeader = [&](uint64 index, Elf64_Shdr* out) {
    const uint64 offset = header.e_shoff + index * sizeof(Elf64_Shdr);
    return offset >= header.e_shoff && InFile(offset, sizeof(Elf64_Shdr), fileSize) &&
           read(offset, sizeof(Elf64_Shdr), out);
  };

  // Files with many sections keep the real count and string-table index in
  // the first section header.
  uint64 count = header.e_shnum;
  uint64 namesIndex = header.e_shstrndx;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Elf64_Shdr first;
    if (!readSectionHeader(0, &first)) return B_BAD_DATA;
    if (count == 0) count = first.sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  }
  if (count == 0 || count > kMaxSectionCount ||
      !InFile(header.e_shoff, count * sizeof(Elf64_Shdr), fileSize)) {
    return B_BAD_DATA;
  }
  std::vector<Elf64_Shdr> sections(static_cast<size_t>(count));
  if (!read(header.e_shoff, sections.size() * sizeof(Elf64_Shdr), sections.data())) return B_BAD_DATA;

  if (namesIndex >= count) return B_BAD_DATA;
  const Elf64_Shdr& namesHeader = sections[static_cast<size_t>(namesIndex)];
  if (namesHeader.sh_type != SHT_STRTAB || namesHeader.sh_size > kMaxStringTableSize ||
      !InFile(namesHeader.sh_offset, namesHeader.sh_size, fileSize)) {
    return B_BAD_DATA;
  }
  std::vector<char> names(static_cast<size_t>(namesHeader.sh_size));
  if (!read(namesHeader.sh_offset, names.size(), names.data())) return B_BAD_DATA;

  const std::string_view wanted = BResources::kSectionName;
  const Elf64_Shdr* found = nullptr;
  for (const Elf64_Shdr& candidate : sections) {
    if (candidate.sh_name >= names.size()) {
      if (candidate.sh_type == SHT_NULL) continue;
      return B_BAD_DATA;
    }
    const char* name = names.data() + candidate.sh_name;
    const size_t room = names.size() - candidate.sh_name;
    const size_t length = strnlen(name, room);
    if (length == room) return B_BAD_DATA;  // name runs off the end of the table
    if (std::string_view(name, length) != wanted) continue;
    if (found != nullptr) return B_BAD_DATA;  // two candidates: which one is meant is unclear
    found = &candidate;
  }
  if (found == nullptr) return B_NAME_NOT_FOUND;
  if (found->sh_type == SHT_NOBITS || found->sh_size > kMaxResourceSectionSize ||
      !InFile(found->sh_offset, found->sh_size, fileSize)) {
    return B_BAD_DATA;
  }
  section->resize(static_cast<size_t>(found->sh_size));
  return read(found->sh_offset, section->size(), section->data()) ? B_OK : B_BAD_DATA;
}

// A function of this library: its address names the object the library is
// linked into.
void AnchorInThisObject() {}

// The absolute path of the file mapped at address, from the kernel's list of
// this process's mappings; "" when none is found.
std::string MappedFileAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2) continue;
    if (wanted < start || wanted >= end || pathAt <= 0) continue;
    const std::string path = line.substr(static_cast<size_t>(pathAt));
    return !path.empty() && path[0] == '/' ? path : std::string();
  }
  return {};
}

}  // namespace

status_t BResources::SetTo(const char* path) {
  Unset();
  if (path == nullptr || *path == '\0') return fStatus = B_BAD_VALUE;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fStatus = StatusFromLastError();
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return fStatus = StatusFromErrno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return fStatus = S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_DATA;
  }
  ReadAt read = [fd](uint64 offset, size_t size, void* out) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
      const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<size_t>(got);
      offset += static_cast<uint64>(got);
    }
    return true;
  };
  std::vector<char> section;
  const status_t status = ReadResourceSection(read, static_cast<uint64>(info.st_size), &section);
  close(fd);
  fPath = path;
  return Adopt(std::move(section), status);
}

status_t BResources::SetToImage(const void* address) {
  Unset();
  if (address == nullptr) address = reinterpret_cast<const void*>(&AnchorInThisObject);
  Dl_info info;
  link_map* object = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || object == nullptr) {
    return fStatus = B_BAD_VALUE;
  }
  // The program itself has an empty name in the dynamic linker's list (that
  // includes a shared object started as a program); the kernel's link to its
  // file holds even when it was started through a relative path.
  const char* name = object->l_name;
  std::string path;
  if (name == nullptr || *name == '\0') {
    path = "/proc/self/exe";
  } else if (*name == '/') {
    path = name;
  } else {
    // Loaded through a relative path, which a later chdir() would break:
    // ask the kernel which file is mapped there.
    path = MappedFileAt(address);
    if (path.empty()) path = name;
  }
  return SetTo(path.c_str());
}

status_t BResources::SetToData(const void* data, size_t size) {
  Unset();
  if (data == nullptr && size > 0) return fStatus = B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(data);
  ReadAt read = [bytes, size](uint64 offset, size_t length, void* out) {
    if (!InFile(offset, length, size)) return false;
    if (length > 0) std::memcpy(out, bytes + offset, length);
    return true;
  };
  std::vector<char> section;
  const status_t status = ReadResourceSection(read, size, &section);
  return Adopt(std::move(section), status);
}

status_t BResources::Adopt(std::vector<char> section, status_t status) {
  if (status != B_OK) {
    Unset();
    return fStatus = status;
  }
  fSection = std::move(section);
  status = ResourceBlob::Parse(fSection.data(), fSection.size(), &fItems);
  if (status != B_OK) {
    Unset();
    return fStatus = status;
  }
  return fStatus = B_OK;
}

void BResources::Unset() {
  fStatus = B_NO_INIT;
  fPath.clear();
  fItems.clear();
  fSection.clear();
}

const ResourceBlob::Item* BResources::Find(type_code type, int32 id) const {
  for (const ResourceBlob::Item& item : fItems) {
    if (item.type == type && item.id == id) return &item;
  }
  return nullptr;
}

const ResourceBlob::Item* BResources::Find(type_code type, const char* name) const {
  // Unnamed resources are reached by id only.
  if (name == nullptr || *name == '\0') return nullptr;
  for (const ResourceBlob::Item& item : fItems) {
    if (item.type == type && item.name == name) return &item;
  }
  return nullptr;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) const {
  const ResourceBlob::Item* item = Find(type, id);
  if (outSize != nullptr) *outSize = item != nullptr ? item->data.size() : 0;
  return item != nullptr ? item->data.data() : nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) const {
  const ResourceBlob::Item* item = Find(type, name);
  if (outSize != nullptr) *outSize = item != nullptr ? item->data.size() : 0;
  return item != nullptr ? item->data.data() : nullptr;
}

bool BResources::GetResourceInfo(int32 index, type_code* typeFound, int32* idFound, const char** nameFound,
                                 size_t* lengthFound) const {
  if (index < 0 || static_cast<size_t>(index) >= fItems.size()) return false;
  const ResourceBlob::Item& item = fItems[static_cast<size_t>(index)];
  if (typeFound != nullptr) *typeFound = item.type;
  if (idFound != nullptr) *idFound = item.id;
  if (nameFound != nullptr) *nameFound = item.name.data();
  if (lengthFound != nullptr) *lengthFound = item.data.size();
  return true;
}
