// The resource reader over arbitrary files: the input is read as a whole file
// (an ELF image or a bare blob), then wrapped as the resource section of a
// well-formed ELF file. Whatever it accepts must hold together: every
// resource it lists can be loaded by type and id (and by name), its bytes lie
// inside what was read, and the application facts read without fault.
#include <elf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/BResources.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A minimal ELF64 little-endian file: the header, the section bytes, the
// section names, and a table of three sections (null, resources, names).
std::string ElfWithSection(const uint8_t* data, size_t size) {
  const std::string names = std::string("\0.shstrtab\0", 11) + BResources::kSectionName + '\0';
  const size_t sectionOffset = sizeof(Elf64_Ehdr);
  const size_t namesOffset = sectionOffset + size;
  const size_t tableOffset = (namesOffset + names.size() + 7) & ~size_t(7);

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shoff = tableOffset;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;

  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 11;
  sections[1].sh_type = SHT_PROGBITS;
  sections[1].sh_flags = SHF_ALLOC;
  sections[1].sh_offset = sectionOffset;
  sections[1].sh_size = size;
  sections[1].sh_addralign = 8;
  sections[2].sh_name = 1;
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = namesOffset;
  sections[2].sh_size = names.size();
  sections[2].sh_addralign = 1;

  std::string file(tableOffset + sizeof sections, '\0');
  std::memcpy(file.data(), &header, sizeof header);
  if (size > 0) std::memcpy(file.data() + sectionOffset, data, size);
  std::memcpy(file.data() + namesOffset, names.data(), names.size());
  std::memcpy(file.data() + tableOffset, sections, sizeof sections);
  return file;
}

void Exercise(const BResources& resources) {
  if (resources.InitCheck() != B_OK) {
    Check(resources.CountResources() == 0);
    return;
  }
  const int32 count = resources.CountResources();
  for (int32 i = 0; i < count; ++i) {
    type_code type = 0;
    int32 id = 0;
    const char* name = nullptr;
    size_t length = 0;
    Check(resources.GetResourceInfo(i, &type, &id, &name, &length));
    size_t loadedLength = 0;
    const void* bytes = resources.LoadResource(type, id, &loadedLength);
    Check(bytes != nullptr);
    // Touch every byte: a resource that reaches past the section shows here.
    volatile uint8_t sum = 0;
    for (size_t b = 0; b < loadedLength; ++b) sum = sum + static_cast<const uint8_t*>(bytes)[b];
    if (name != nullptr && *name != '\0') {
      Check(std::strlen(name) < 1u << 20);
      Check(resources.LoadResource(type, name, nullptr) != nullptr);
    }
  }
  Check(!resources.GetResourceInfo(count, nullptr, nullptr, nullptr, nullptr));

  BAppFileInfo info(&resources);
  char signature[B_MIME_TYPE_LENGTH];
  if (info.GetSignature(signature) == B_OK) Check(std::memchr(signature, '\0', sizeof signature) != nullptr);
  uint32 flags = 0;
  info.GetAppFlags(&flags);
  version_info version;
  info.GetVersionInfo(&version, B_APP_VERSION_KIND);
  info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND);
  BMessage types;
  info.GetSupportedTypes(&types);
  std::vector<uint8> pixels;
  if (info.GetIcon(&pixels, B_LARGE_ICON) == B_OK) Check(pixels.size() == 32 * 32);
  if (info.GetIcon(&pixels, B_MINI_ICON) == B_OK) Check(pixels.size() == 16 * 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::Home() + "/resources";
  fuzz::WriteBytes(path, data, size);
  BResources whole(path.c_str());
  Exercise(whole);

  std::string elf = ElfWithSection(data, size);
  fuzz::WriteBytes(path, elf.data(), elf.size());
  BResources wrapped(path.c_str());
  Exercise(wrapped);
  // A bare blob reads the same inside an ELF file as on its own.
  const bool looksLikeElf = size >= SELFMAG && std::memcmp(data, ELFMAG, SELFMAG) == 0;
  if (!looksLikeElf && size > 0) {
    Check((wrapped.InitCheck() == B_OK) == (whole.InitCheck() == B_OK));
    Check(wrapped.CountResources() == whole.CountResources());
  }
  return 0;
}
