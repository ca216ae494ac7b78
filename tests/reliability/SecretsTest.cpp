// Where the passphrase goes. In this process: the job runs as the tool's
// door runs it, the scripted window system types a fresh passphrase, and
// afterwards every readable mapping of the process is read back through
// /proc/self/mem. No copy of the passphrase, of the key built from it and the
// IV, or of the cipher state that key gives may be left anywhere.
//
// The test itself never holds these bytes in the clear outside locked,
// wiped buffers: what it searches for is kept masked, so that the search
// cannot find its own needle.
//
// Built twice, once with the encrypt job and once with the decrypt job.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/CipherSaber.h"
#include "platform/storage/BEntry.h"
#include "platform/support/SecretBuffer.h"
#include "tests/reliability/InProcessJob.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempHome.h"
#if defined(SECRETS_OF_ENCRYPT)
#include "tools/encrypt/Encrypt.h"
#else
#include "tools/decrypt/Decrypt.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kMask = 0xA7;

// Bytes to search for, kept masked.
struct Needle {
  std::string what;
  std::vector<uint8_t> masked;
};

Needle Masked(std::string what, const uint8_t* bytes, size_t size) {
  Needle needle{std::move(what), std::vector<uint8_t>(size)};
  for (size_t i = 0; i < size; ++i) needle.masked[i] = bytes[i] ^ kMask;
  return needle;
}

// The RC4 state a key gives, computed the plain way into a wiped buffer.
SecretBuffer KeyScheduleOf(const uint8_t* key, size_t length) {
  SecretBuffer state(256);
  state.Resize(256);
  auto* s = reinterpret_cast<uint8_t*>(state.Data());
  for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + s[k] + key[k % length]);
    std::swap(s[k], s[j]);
  }
  return state;
}

struct Hit {
  std::string what;
  std::string mapping;
  uintptr_t address;
};

// Reads every readable mapping of this process and reports each place that
// holds one of the needles. Mappings the kernel will not read are skipped, as
// are the sanitizers' shadow reservations, which are vast and hold no data.
std::vector<Hit> ScanOwnMemory(const std::vector<Needle>& needles) {
  constexpr uintptr_t kLargestMapping = uintptr_t(1) << 32;
  std::ifstream mapsFile("/proc/self/maps");
  std::vector<std::string> lines;
  for (std::string line; std::getline(mapsFile, line);) lines.push_back(line);
  int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0);
  std::vector<Hit> hits;
  std::vector<uint8_t> chunk(1 << 20);
  size_t longest = 0;
  for (const Needle& needle : needles) longest = std::max(longest, needle.masked.size());

  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (permissions.empty() || permissions[0] != 'r') continue;
    if (name == "[vvar]" || name == "[vvar_vclock]" || name == "[vsyscall]") continue;
    uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (end - start > kLargestMapping) continue;
    // Overlapping chunks, so that a needle across a chunk border is found.
    for (uintptr_t at = start; at < end;) {
      size_t want = std::min<uintptr_t>(chunk.size(), end - at);
      ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;  // unreadable from here on
      for (const Needle& needle : needles) {
        const size_t n = needle.masked.size();
        for (size_t i = 0; i + n <= static_cast<size_t>(got); ++i) {
          if ((chunk[i] ^ kMask) != needle.masked[0]) continue;
          size_t k = 1;
          while (k < n && (chunk[i + k] ^ kMask) == needle.masked[k]) ++k;
          if (k == n) hits.push_back({needle.what, line, at + i});
        }
      }
      if (static_cast<size_t>(got) < want || at + got >= end) break;
      at += static_cast<uintptr_t>(got) - (longest - 1);
    }
  }
  ::close(mem);
  // The chunk buffer held copies of whatever it read; it goes now.
  SecureWipe(chunk.data(), chunk.size());
  return hits;
}

TEST(SecretsTest, NoCopyOfThePassphraseTheKeyOrTheCipherStateStaysInMemory) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);

  // A passphrase never seen before, made straight into a locked buffer.
  std::random_device device;
  SecretBuffer passphrase(40);
  std::vector<uint8_t> maskedPassphrase;
  for (int i = 0; i < 24; ++i) {
    char c = static_cast<char>('a' + device() % 26);
    passphrase.Insert(passphrase.Size(), std::string_view(&c, 1));
  }
  const std::string plaintext(3 << 19, 'q');  // more than one chunk

#if defined(SECRETS_OF_ENCRYPT)
  const std::string input = "letter";
  const std::string output = "letter.cs1";
  std::ofstream(work / input, std::ios::binary) << plaintext;
#else
  const std::string input = "letter.cs1";
  const std::string output = "letter";
  std::string iv(kIvLength, '\0');
  for (char& byte : iv) byte = static_cast<char>(1 + device() % 255);  // no zero: the whole IV keys
  std::ofstream(work / input, std::ios::binary) << tool_check::Encipher(plaintext, passphrase.Data(), iv);
#endif
  entry_ref dir, file;
  ASSERT_EQ(get_ref_for_path(work.c_str(), &dir), B_OK);
  ASSERT_EQ(get_ref_for_path((work / input).c_str(), &file), B_OK);

  InProcessJobResult result = RunJobInProcess(
      [&] {
#if defined(SECRETS_OF_ENCRYPT)
        static_cast<void>(Encrypt(dir, file));  // the alerts and the output are checked
#else
        static_cast<void>(Decrypt(dir, file));
#endif
      },
      input, passphrase.View(), false);
  ASSERT_TRUE(result.windowShown);
  ASSERT_EQ(result.alerts, 0u);

  const std::string produced = ReadFile(work / output);
#if defined(SECRETS_OF_ENCRYPT)
  ASSERT_EQ(tool_check::Decipher(produced, passphrase.Data()), plaintext);
  const std::string ivUsed = produced.substr(0, kIvLength);
#else
  ASSERT_EQ(produced, plaintext);
  const std::string ivUsed = iv;
#endif

  // The needles: the passphrase, the key (passphrase then IV) and the state
  // the key schedule leaves.
  std::vector<Needle> needles;
  needles.push_back(
      Masked("the passphrase", reinterpret_cast<const uint8_t*>(passphrase.Data()), passphrase.Size()));
  {
    uint8_t ivBuffer[kIvLength + 1] = {};
    std::memcpy(ivBuffer, ivUsed.data(), kIvLength);
    SecretBuffer key(kKeyBufferSize);
    key.Resize(kKeyBufferSize);
    auto* keyBytes = reinterpret_cast<uint8_t*>(key.Data());
    int32_t length = MakeKey(passphrase.Data(), ivBuffer, keyBytes);
    ASSERT_GT(length, static_cast<int32_t>(passphrase.Size()));
    needles.push_back(Masked("the key", keyBytes, static_cast<size_t>(length)));
    SecretBuffer state = KeyScheduleOf(keyBytes, static_cast<size_t>(length));
    needles.push_back(Masked("the keyed cipher state", reinterpret_cast<const uint8_t*>(state.Data()), 256));
    SecureWipe(ivBuffer, sizeof ivBuffer);
  }
  passphrase = SecretBuffer();  // wiped and released: from here on no copy may exist

  std::vector<Hit> hits = ScanOwnMemory(needles);
  for (const Hit& hit : hits)
    ADD_FAILURE() << hit.what << " is still in memory at 0x" << std::hex << hit.address << " in "
                  << hit.mapping;
  // The scan itself works: the plaintext output is in memory (in produced).
  std::vector<Needle> control;
  control.push_back(Masked("the plaintext", reinterpret_cast<const uint8_t*>(plaintext.data()), 64));
  EXPECT_FALSE(ScanOwnMemory(control).empty()) << "the scan finds nothing at all";
}

}  // namespace
