// Resources carried in ELF files: the test program's own, a shared object's
// (loaded, started as a program, read by path), stripped copies, and hostile files.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/app/BMessage.h"
#include "platform/resources/BResources.h"
#include "platform/resources/IconPicture.h"
#include "tests/resources/Helpers.h"

using resources_test::Bytes;
using resources_test::ReadFile;

namespace {

struct Expected {
  // Four characters, turned into a type code by Code(). The data is a std::string because it may
  // hold zero bytes, and an empty name means the resource has none to be looked up by.
  const char* type;
  int32 id;
  const char* name;
  std::string data;
};

// Packs four characters with the first in the top byte, so "MIMS" becomes 0x4D494D53. Going
// through uint8 first keeps a negative char from spreading ones into the higher bytes. The
// argument must have at least four characters.
type_code Code(const char* four) {
  return uint32(uint8(four[0])) << 24 | uint32(uint8(four[1])) << 16 | uint32(uint8(four[2])) << 8 |
         uint32(uint8(four[3]));
}

// Parses the picture with IconPicture itself, so the expected icon follows the drawing when that
// is edited. A comparison with it checks the way from picture to resource, not the picture parser,
// which CompileTest.cpp covers.
std::string PictureBytes(const std::string& path) {
  IconPicture picture;
  std::string error;
  EXPECT_EQ(picture.Parse(ReadFile(path), &error), B_OK) << path << ": " << error;
  return std::string(picture.Pixels().begin(), picture.Pixels().end());
}

std::string VersionRecord(std::initializer_list<int> numbers, const std::string& shortInfo,
                          const std::string& longInfo) {
  std::string record;
  // Puts each number into the lowest of four bytes, so it suits just numbers from 0 to 255. Five
  // of them make the 20 bytes in front of the texts.
  for (int n : numbers) record += Bytes({n, 0, 0, 0});
  // Pads with zeros to the fixed width. The subtraction is unsigned, so the texts may have at most
  // 64 and 256 characters.
  record += shortInfo + std::string(64 - shortInfo.size(), '\0');
  record += longInfo + std::string(256 - longInfo.size(), '\0');
  return record;
}

// What fixtures/program.rdef says, spelled out by hand.
std::vector<Expected> ProgramResources() {
  // The repeated "types" makes one field with two values. The calls follow the order of the
  // definition because the flattened bytes are compared exactly.
  BMessage types(0x12345678);
  types.AddString("types", "text/plain");
  types.AddString("types", "image/png");
  types.AddString("other field", "x");
  const std::vector<char> flat = types.Flatten();
  // The list is in index order, as ExpectResources matches entry i with resource i. Lengths given
  // to std::string include the terminating zero, and the flags are stored low byte first, so 1, 0,
  // 0, 0x80 stands for 0x80000001.
  return {
      {"MIMS", 1, "BEOS:APP_SIG", std::string("application/x-vnd.vaultpair-test-program\0", 41)},
      {"APPF", 1, "BEOS:APP_FLAGS", Bytes({1, 0, 0, 0x80})},
      {"APPV", 1, "BEOS:APP_VERSION",
       VersionRecord({2, 3, 4, 5, 6}, "short \"quoted\"", "tab\there") +
           VersionRecord({7, 8, 9, 1, 2}, "", "system")},
      {"MSGG", 1, "BEOS:FILE_TYPES", std::string(flat.begin(), flat.end())},
      {"ICON", 101, "BEOS:L:STD_ICON", PictureBytes(TOOLS_SOURCE_DIR "/icons/app-32.pic")},
      {"MICN", 9, "", Bytes({255, 255, 255, 255, 255, 0, 31, 255, 255, 31, 0, 255, 255, 255, 255, 255})},
      {"RAWT", -7, "raw bytes", Bytes({0, 0xff, 0x7f, 0x80, 1})},
      {"CSTR", 3, "empty string", std::string(1, '\0')},
      {"CSTR", 4, "hex escape", std::string("A~\\\0", 4)},
  };
}

// The first entry has the same type, id and name as one of the program's but other data, and the
// count differs, 3 against 9. Reading the wrong file therefore cannot pass for success.
std::vector<Expected> ModuleResources() {
  return {
      {"MIMS", 1, "BEOS:APP_SIG", std::string("application/x-vnd.vaultpair-test-module\0", 40)},
      {"RAWT", 1, "module only", Bytes({0xde, 0xad, 0xbe, 0xef})},
      {"MICN", 101, "BEOS:M:STD_ICON", PictureBytes(TOOLS_SOURCE_DIR "/icons/app-16.pic")},
  };
}

// Every resource is there with its exact bytes, by id, by name and by index,
// and nothing else is.
void ExpectResources(const BResources& resources, const std::vector<Expected>& expected) {
  // A failing ASSERT leaves this helper only, and the calling test goes on. Without it the lookups
  // below would run on an object that holds nothing.
  ASSERT_EQ(resources.InitCheck(), B_OK);
  // Together with the lookups of each expected entry, an equal count rules out extra resources.
  ASSERT_EQ(resources.CountResources(), static_cast<int32>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(std::string(e.type) + " " + std::to_string(e.id) + " \"" + e.name + "\"");
    EXPECT_TRUE(resources.HasResource(Code(e.type), e.id));
    // A value that no expected entry has as its size, so a LoadResource that leaves it alone is
    // noticed: the string built from it would have the wrong length.
    size_t size = 12345;
    const void* data = resources.LoadResource(Code(e.type), e.id, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), e.data);
    // Entries without a name are left out here because a lookup by an empty name finds nothing, as
    // ProgramReadsItsOwnResources checks.
    if (*e.name != '\0') {
      EXPECT_TRUE(resources.HasResource(Code(e.type), e.name));
      // Compares pointers, not contents: both lookups must lead to the same stored bytes and not
      // to separate copies.
      EXPECT_EQ(resources.LoadResource(Code(e.type), e.name, &size), data);
    }
    type_code type = 0;
    int32 id = 0;
    const char* name = nullptr;
    // The index runs in the order of the definition, which is why i picks the same entry in both
    // lists.
    ASSERT_TRUE(resources.GetResourceInfo(static_cast<int32>(i), &type, &id, &name, &size));
    EXPECT_EQ(type, Code(e.type));
    EXPECT_EQ(id, e.id);
    EXPECT_STREQ(name, e.name);
    EXPECT_EQ(size, e.data.size());
  }
  // The nearest indexes outside the range on both sides. The output pointers are null, so a
  // refused index must not need them.
  EXPECT_FALSE(resources.GetResourceInfo(-1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(
      resources.GetResourceInfo(static_cast<int32>(expected.size()), nullptr, nullptr, nullptr, nullptr));
}

TEST(BResources, ProgramReadsItsOwnResources) {
  BResources resources;
  // Without an address, SetToImage picks the image of the running test program; the shared object
  // tests below pass one to select another image.
  ASSERT_EQ(resources.SetToImage(), B_OK);
  ExpectResources(resources, ProgramResources());
  // Misses by id, type and name.
  size_t size = 99;
  // A miss also sets the size to 0, so a caller who looks only at the size does not go on with the
  // old 99. The next call shows that the size pointer may be null.
  EXPECT_EQ(resources.LoadResource(Code("MIMS"), 2, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(resources.LoadResource(Code("MIMX"), 1, nullptr), nullptr);
  // One character short of an existing name: names must match whole, not by prefix.
  EXPECT_FALSE(resources.HasResource(Code("MIMS"), "BEOS:APP_SI"));
  EXPECT_FALSE(resources.HasResource(Code("MICN"), ""));  // an empty name is no name
  EXPECT_FALSE(resources.HasResource(Code("MIMS"), static_cast<const char*>(nullptr)));
}

TEST(BResources, SharedObjectReadsItsOwnResourcesWhenLoaded) {
  // RTLD_LOCAL keeps the module's symbols out of the global scope, so the function has to be
  // fetched through the handle. RTLD_NOW resolves its references here, where a failure is
  // reported, and not at the first call.
  void* module = dlopen(FIXTURE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using SignatureFunction = status_t (*)(char*, size_t);
  auto signature = reinterpret_cast<SignatureFunction>(dlsym(module, "FixtureModuleSignature"));
  ASSERT_NE(signature, nullptr) << dlerror();
  char buffer[128] = {};
  // The function runs inside the module, so this answer comes from the module looking for its own
  // resources, not the program's.
  EXPECT_EQ(signature(buffer, sizeof buffer), B_OK);
  EXPECT_STREQ(buffer, "application/x-vnd.vaultpair-test-module");

  // An address inside the loaded object names it too.
  BResources resources;
  // The function's address serves as a marker for the object that contains it. The module must
  // still be loaded at this point for the address to be mapped to a file.
  ASSERT_EQ(resources.SetToImage(reinterpret_cast<const void*>(signature)), B_OK);
  EXPECT_EQ(resources.Path(), FIXTURE_MODULE);
  ExpectResources(resources, ModuleResources());
  // Closed last, because signature points into the module and must not be used once it may be
  // unmapped.
  dlclose(module);
}

TEST(BResources, SharedObjectLoadedThroughARelativePathFindsItselfAfterChdir) {
  resources_test::TemporaryFolder folder;
  // A copy in a folder of its own, so that the module can be opened through a short relative path.
  std::filesystem::copy_file(FIXTURE_MODULE, folder / "copy.so");
  // The working directory belongs to the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  // The slash in "./copy.so" makes dlopen take it as a path relative to the working directory and
  // not search the library folders.
  void* module = dlopen("./copy.so", RTLD_NOW | RTLD_LOCAL);
  // Moves away before the module is asked for anything. From "/" the path "./copy.so" no longer
  // leads to the file, so an object that kept just the relative path would fail to find itself.
  std::filesystem::current_path("/");
  ASSERT_NE(module, nullptr) << dlerror();
  auto signature = reinterpret_cast<status_t (*)(char*, size_t)>(dlsym(module, "FixtureModuleSignature"));
  char buffer[128] = {};
  EXPECT_EQ(signature != nullptr ? signature(buffer, sizeof buffer) : B_ERROR, B_OK);
  EXPECT_STREQ(buffer, "application/x-vnd.vaultpair-test-module");
  BResources resources;
  EXPECT_EQ(resources.SetToImage(reinterpret_cast<const void*>(signature)), B_OK);
  // The path has to come out complete, with the folder in front, although dlopen was given a
  // relative one.
  EXPECT_EQ(resources.Path(), folder / "copy.so");
  dlclose(module);
  std::filesystem::current_path(before);
}

TEST(BResources, SharedObjectReadsItsOwnResourcesWhenStartedAsAProgram) {
  // In this separate process the module is the main program, not a library that something else has
  // loaded, so it finds itself in another way than in the dlopen tests.
  resources_test::CommandResult run = resources_test::RunCommand({FIXTURE_MODULE});
  EXPECT_EQ(run.status, 0) << run.err;
  // The line holds both the status and the signature, and comparing the whole output also shows
  // that nothing else was printed.
  EXPECT_EQ(run.out, "status 0 signature application/x-vnd.vaultpair-test-module\n");
}

TEST(BResources, ReadsFilesByPathAlsoWhenStripped) {
  resources_test::TemporaryFolder folder;
  // One file of each kind, a shared object and a program. On Linux, /proc/self/exe is a link to
  // the running executable, so the second row is this test program read as an ordinary file.
  const struct {
    std::string path;
    std::vector<Expected> expected;
  } files[] = {{FIXTURE_MODULE, ModuleResources()},
               {std::filesystem::read_symlink("/proc/self/exe").string(), ProgramResources()}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    BResources resources(file.path.c_str());
    ExpectResources(resources, file.expected);
    // Packaging strips the tools; the allocated section must survive that.
    const std::string stripped = folder / "stripped";
    // Both rows write to the same output path; the second run replaces the first one's file.
    resources_test::CommandResult strip =
        resources_test::RunCommand({STRIP_PROGRAM, "-o", stripped, file.path});
    ASSERT_EQ(strip.status, 0) << strip.err;
    // Makes sure that strip really took something out. If it had merely copied the file, the check
    // below would prove nothing.
    ASSERT_LT(ReadFile(stripped).size(), ReadFile(file.path).size());
    BResources fromStripped(stripped.c_str());
    ExpectResources(fromStripped, file.expected);
  }
}

TEST(BResources, ReportsFilesWithoutResources) {
  resources_test::TemporaryFolder folder;
  resources_test::WriteFile(folder / "empty", "");
  resources_test::WriteFile(folder / "text",
                            "just some text, long enough to hold an ELF header if it were one.\n");
  // The statuses keep three situations apart: the path cannot be used, the file is no ELF file,
  // and the file is a good ELF file without resources. An empty path is a bad argument and not a
  // missing file.
  const struct {
    std::string path;
    status_t status;
  } cases[] = {
      {folder / "absent", B_ENTRY_NOT_FOUND},
      {folder.Path(), B_IS_A_DIRECTORY},
      {folder / "empty", B_BAD_DATA},
      {folder / "text", B_BAD_DATA},
      {"/dev/null", B_BAD_DATA},
      {LISTRES, B_NAME_NOT_FOUND},  // a well-formed program without the section
      {"", B_BAD_VALUE},
  };
  for (const auto& c : cases) {
    // Each row starts from an object that is already filled, so the checks after SetTo show that a
    // failure drops the earlier resources and does not leave them readable under an error status.
    BResources resources(FIXTURE_MODULE);
    ASSERT_EQ(resources.InitCheck(), B_OK);
    EXPECT_EQ(resources.SetTo(c.path.c_str()), c.status) << c.path;
    EXPECT_EQ(resources.InitCheck(), c.status) << c.path;
    EXPECT_EQ(resources.CountResources(), 0) << c.path;
    EXPECT_FALSE(resources.HasResource(Code("MIMS"), 1)) << c.path;
  }
  BResources none;
  EXPECT_EQ(none.SetTo(nullptr), B_BAD_VALUE);
  // A fresh object has a status of its own, which tells "never set" apart from a failed attempt.
  EXPECT_EQ(BResources().InitCheck(), B_NO_INIT);
}

// --- hostile ELF files -----------------------------------------------------

// The module's bytes, and where its headers sit, for targeted damage.
struct ElfImage {
  std::string bytes;
  // Copied once in the constructor and untouched by Put, which changes only the bytes. A damage
  // function can therefore still find the original places after it has altered a header.
  Elf64_Ehdr header;
  size_t resourceHeader = 0;  // file offset of the resource section's header
  size_t namesHeader = 0;     // of the section-name table's header
  Elf64_Shdr resource;
  Elf64_Shdr names;

  explicit ElfImage(const std::string& path) : bytes(ReadFile(path)) {
    // memcpy rather than a cast, because a position in a string need not be aligned for the ELF
    // structures. The constructor checks no bounds, so it is meant for an intact file.
    std::memcpy(&header, bytes.data(), sizeof header);
    // e_shstrndx is the index of the section that holds the section names. It is needed first,
    // since the loop below can recognise a section only by its name.
    namesHeader = header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr);
    std::memcpy(&names, bytes.data() + namesHeader, sizeof names);
    for (size_t i = 0; i < header.e_shnum; ++i) {
      Elf64_Shdr section;
      const size_t at = header.e_shoff + i * sizeof section;
      std::memcpy(&section, bytes.data() + at, sizeof section);
      // sh_name is not text but an offset into the name table, so the name begins at the table's
      // file offset plus sh_name.
      if (std::strcmp(bytes.data() + names.sh_offset + section.sh_name, BResources::kSectionName) == 0) {
        // Stays 0 when no section matches. Since the ELF header sits at offset 0, no section
        // header can, and RefusesDamagedElfFiles uses 0 as "not found".
        resourceHeader = at;
        resource = section;
      }
    }
  }
  template <typename T>
  void Put(size_t at, T value) {
    // The size of T decides how many bytes are overwritten, so callers name it: a plain 0 would be
    // an int and cover just half of a 64-bit field. The value must fit in front of the end of the
    // bytes.
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
};

status_t Load(std::string_view bytes, BResources* resources) {
  // An exact-size copy, so that ASan sees any read past the end.
  std::vector<char> copy(bytes.begin(), bytes.end());
  // The copy is gone when this returns, while callers go on reading the resources, so this depends
  // on SetToData keeping bytes of its own.
  return resources->SetToData(copy.data(), copy.size());
}

TEST(BResources, RefusesDamagedElfFiles) {
  const ElfImage good(FIXTURE_MODULE);
  ASSERT_NE(good.resourceHeader, 0u);
  {
    // The undamaged file must load first; otherwise the refusals below could have a cause other
    // than the damage.
    BResources resources;
    ASSERT_EQ(Load(good.bytes, &resources), B_OK);
    ExpectResources(resources, ModuleResources());
  }
  const size_t size = good.bytes.size();
  // Offsets of fields within the ELF header, used as they are since that header starts the file.
  // The section header offsets below have to be added to the start of a particular header.
  const size_t shoff = offsetof(Elf64_Ehdr, e_shoff), shnum = offsetof(Elf64_Ehdr, e_shnum);
  const size_t sectionName = offsetof(Elf64_Shdr, sh_name), sectionType = offsetof(Elf64_Shdr, sh_type);
  const size_t sectionOffset = offsetof(Elf64_Shdr, sh_offset), sectionSize = offsetof(Elf64_Shdr, sh_size);
  // The blob begins where its section does, so blobAt + 8 is the entry count and blobAt + 16 + 16
  // the data offset of the first record.
  const uint64 blobAt = good.resource.sh_offset;
  const struct {
    const char* what;
    // Edits a fresh copy of the image. The wrapping offsets are chosen to end near 2^64: ~0 - 63
    // is 2^64 - 64, so adding a single 64-byte section header gives 0, and an end computed that
    // way would look smaller than the file.
    std::function<void(ElfImage&)> damage;
    // B_NAME_NOT_FOUND belongs to files that are still well formed but have no resource section,
    // because the section table is absent or the section has another name. The other rows expect
    // B_BAD_DATA.
    status_t status;
  } cases[] = {
      {"cut inside the ELF header", [](ElfImage& e) { e.bytes.resize(40); }, B_BAD_DATA},
      {"cut inside the section table", [&](ElfImage& e) { e.bytes.resize(size - 10); }, B_BAD_DATA},
      {"cut inside the resources", [&](ElfImage& e) { e.bytes.resize(blobAt + 20); }, B_BAD_DATA},
      {"bad magic", [](ElfImage& e) { e.bytes[1] = 'X'; }, B_BAD_DATA},
      {"32-bit class", [](ElfImage& e) { e.bytes[EI_CLASS] = ELFCLASS32; }, B_BAD_DATA},
      {"big-endian", [](ElfImage& e) { e.bytes[EI_DATA] = ELFDATA2MSB; }, B_BAD_DATA},
      {"no section table", [&](ElfImage& e) { e.Put<uint64>(shoff, 0); }, B_NAME_NOT_FOUND},
      {"section table beyond the end", [&](ElfImage& e) { e.Put<uint64>(shoff, size); }, B_BAD_DATA},
      {"section table offset that wraps", [&](ElfImage& e) { e.Put<uint64>(shoff, ~uint64(0) - 63); },
       B_BAD_DATA},
      {"wrong section header size", [](ElfImage& e) { e.Put<uint16>(offsetof(Elf64_Ehdr, e_shentsize), 40); },
       B_BAD_DATA},
      {"section count beyond the end", [&](ElfImage& e) { e.Put<uint16>(shnum, 0xfeff); }, B_BAD_DATA},
      {"huge extended section count",
       [&](ElfImage& e) {
         // In ELF, a count of 0 with a section table present means that the real count is in
         // sh_size of section header 0. That header lies at e_shoff itself, so the next line sets
         // an enormous count there.
         e.Put<uint16>(shnum, 0);
         e.Put<uint64>(e.header.e_shoff + sectionSize, ~uint64(0));
       },
       B_BAD_DATA},
      {"name table index out of range",
       [](ElfImage& e) { e.Put<uint16>(offsetof(Elf64_Ehdr, e_shstrndx), e.header.e_shnum); }, B_BAD_DATA},
      {"name table that is no string table",
       [&](ElfImage& e) { e.Put<uint32>(e.namesHeader + sectionType, SHT_PROGBITS); }, B_BAD_DATA},
      {"name table beyond the end", [&](ElfImage& e) { e.Put<uint64>(e.namesHeader + sectionOffset, size); },
       B_BAD_DATA},
      {"name table size that wraps",
       [&](ElfImage& e) { e.Put<uint64>(e.namesHeader + sectionSize, ~uint64(0)); }, B_BAD_DATA},
      {"section name beyond the table",
       [&](ElfImage& e) { e.Put<uint32>(e.resourceHeader + sectionName, e.names.sh_size + 3); }, B_BAD_DATA},
      {"section name running off the table",
       [&](ElfImage& e) {
         // The table now ends three characters into the name, so no terminating zero is left
         // within its bounds.
         e.Put<uint64>(e.namesHeader + sectionSize, e.resource.sh_name + 3);  // cut inside the name
       },
       B_BAD_DATA},
      {"resource section renamed",
       [&](ElfImage& e) { e.bytes[e.names.sh_offset + e.resource.sh_name + 1] = 'w'; }, B_NAME_NOT_FOUND},
      {"two resource sections",
       [&](ElfImage& e) {
         // Gives section 1 the resource section's name, so two sections match. Index 0 is the
         // reserved null section and would be a poor choice for this.
         e.Put<uint32>(e.header.e_shoff + 1 * sizeof(Elf64_Shdr) + sectionName, e.resource.sh_name);
       },
       B_BAD_DATA},
      {"resources without bits",
       [&](ElfImage& e) { e.Put<uint32>(e.resourceHeader + sectionType, SHT_NOBITS); }, B_BAD_DATA},
      {"resources beyond the end",
       [&](ElfImage& e) { e.Put<uint64>(e.resourceHeader + sectionOffset, size - 8); }, B_BAD_DATA},
      {"resource offset that wraps",
       [&](ElfImage& e) { e.Put<uint64>(e.resourceHeader + sectionOffset, ~uint64(0) - 7); }, B_BAD_DATA},
      {"resource size beyond the end",
       [&](ElfImage& e) { e.Put<uint64>(e.resourceHeader + sectionSize, size); }, B_BAD_DATA},
      {"resource section shorter than its blob",
       [&](ElfImage& e) { e.Put<uint64>(e.resourceHeader + sectionSize, 40); }, B_BAD_DATA},
      {"blob count damaged", [&](ElfImage& e) { e.Put<uint32>(blobAt + 8, 0x10000000); }, B_BAD_DATA},
      {"blob data offset damaged", [&](ElfImage& e) { e.Put<uint32>(blobAt + 16 + 16, 0xfffffff0); },
       B_BAD_DATA},
  };
  for (const auto& c : cases) {
    // A new copy for each row, so damage does not pile up and a failure belongs to the row it
    // names.
    ElfImage image = good;
    c.damage(image);
    BResources resources;
    EXPECT_EQ(Load(image.bytes, &resources), c.status) << c.what;
    // A refused file must leave nothing behind that can be counted or looked up.
    EXPECT_EQ(resources.CountResources(), 0) << c.what;
    EXPECT_EQ(resources.LoadResource(Code("MIMS"), 1, nullptr), nullptr) << c.what;
  }
}

TEST(BResources, EveryTruncationAndRandomDamageOfAnElfFileIsSafe) {
  const ElfImage good(FIXTURE_MODULE);
  BResources resources;
  // The section table sits at the end, so no shorter prefix is whole.
  for (size_t keep = 0; keep < good.bytes.size(); keep += 1 + keep / 64) {
    // Only success is ruled out here, since the status may depend on where the cut falls. The same
    // object takes in one prefix after another.
    EXPECT_NE(Load(std::string_view(good.bytes).substr(0, keep), &resources), B_OK) << keep;
  }
  // Damage where the reader looks: the ELF header, the section table and the
  // resource blob's header and index.
  const unsigned seed = resources_test::Seed();
  std::mt19937 random(seed);
  // Pairs of start and length. The last one covers the blob's 16-byte header and 3 * 24 bytes of
  // index, which fits the module's three resources and has to grow if ModuleResources does.
  const std::vector<std::pair<size_t, size_t>> regions = {
      {0, sizeof(Elf64_Ehdr)},
      {good.header.e_shoff, good.header.e_shnum * sizeof(Elf64_Shdr)},
      {good.resource.sh_offset, 16 + 3 * 24}};
  std::string bytes = good.bytes;
  for (int round = 0; round < 3000; ++round) {
    // Restoring these three regions brings back the whole file, because damage is done nowhere
    // else. It costs far less than copying the file for each round.
    for (const auto& [at, length] : regions) std::memcpy(&bytes[at], &good.bytes[at], length);  // undo
    // Picks the region first and the byte second, so the short ELF header is hit as often as the
    // much longer section table.
    const auto& region = regions[random() % regions.size()];
    for (int f = 1 + static_cast<int>(random() % 3); f > 0; --f) {
      // The XOR value is between 1 and 255, so a single change never leaves its byte as it was.
      bytes[region.first + random() % region.second] ^= static_cast<char>(1 + random() % 255);
    }
    // Straight from the string: a copy per round would cost more than the parse.
    if (resources.SetToData(bytes.data(), bytes.size()) == B_OK) {
      // An accepted file may still carry changed types, ids or names, so the loop takes what
      // GetResourceInfo reports and does not compare it with the module's list.
      for (int32 i = 0; i < resources.CountResources(); ++i) {
        const char* name = nullptr;
        size_t length = 0;
        type_code type = 0;
        int32 id = 0;
        ASSERT_TRUE(resources.GetResourceInfo(i, &type, &id, &name, &length)) << "seed " << seed;
        // strlen walks the name up to its zero, which is what lets ASan notice a name that runs
        // out of the stored bytes.
        ASSERT_LE(std::strlen(name), length + bytes.size()) << "seed " << seed;
        // Touch every byte so that ASan would notice a view outside the copy.
        const auto* data = static_cast<const unsigned char*>(resources.LoadResource(type, id, nullptr));
        unsigned sum = 0;
        for (size_t k = 0; k < length; ++k) sum += data[k];
        (void)sum;
      }
    }
  }
}

}  // namespace
