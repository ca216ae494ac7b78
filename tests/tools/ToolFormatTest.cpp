// Containers as other CipherSaber programs write them, made here with the
// plain RC4 reference (not our cipher code) and opened by the real decrypt:
// an IV with a zero byte anywhere, our own older containers keyed with the IV
// cut at that zero, CipherSaber-2 with its rounds; and files that are not
// containers at all, questioned before anyone is asked for a passphrase.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/cipher/Rc4Reference.h"
#include "tests/tools/SampleBytes.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

std::string Text(size_t size) {
  return Repeated("Minutes of the meeting: the budget stands, the roof waits until spring.\n", size);
}

// Ten IV bytes, none zero except at `zeroAt` (none for -1).
std::string Iv(int zeroAt, unsigned seed) {
  std::string iv = Uniform(10, seed);
  for (char& byte : iv)
    if (byte == 0) byte = 1;
  if (zeroAt >= 0) iv[static_cast<size_t>(zeroAt)] = 0;
  return iv;
}

// The IV, then RC4 under the passphrase and the first `ivBytesInKey` IV bytes.
std::string Seal(const std::string& plain, const std::string& passphrase, const std::string& iv,
                 size_t ivBytesInKey = 10, int rounds = 1) {
  const std::string key = passphrase + iv.substr(0, ivBytesInKey);
  std::string body = plain;
  Rc4Reference(reinterpret_cast<const uint8_t*>(key.data()), key.size(), rounds)
      .Crypt(reinterpret_cast<uint8_t*>(body.data()), body.size());
  return iv + body;
}

std::string Unseal(const std::string& container, const std::string& passphrase, int rounds) {
  const std::string key = passphrase + container.substr(0, 10);
  std::string body = container.substr(10);
  Rc4Reference(reinterpret_cast<const uint8_t*>(key.data()), key.size(), rounds)
      .Crypt(reinterpret_cast<uint8_t*>(body.data()), body.size());
  return body;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class ToolFormatTest : public ToolFixture {
 protected:
  ToolOutcome Decrypt(const fs::path& file, const std::vector<std::string>& script,
                      std::vector<std::string> options = {}) {
    options.push_back(file.string());
    return RunProgram(DECRYPT_TOOL, options, script);
  }
  // The same passphrase in the window that asks again, and Decrypt Anyway
  // where that is questioned: the user insists.
  static std::vector<std::string> Insisting(const std::string& passphrase) {
    return Then(Then(Then(Answer(passphrase), {"next-window"}), Answer(passphrase)), {"alert 0"});
  }
};

TEST_F(ToolFormatTest, EveryStandardContainerOpensToItsBytes) {
  const struct {
    const char* what;
    std::string plain;
    bool looksRandom;  // the right passphrase too gives random bytes: asked again
  } files[] = {
      {"40 bytes of text", Text(40), false},
      {"3 KiB of text", Text(3 << 10), false},
      {"200 KiB of random bytes", Uniform(200 << 10, 1), true},
  };
  for (const auto& file : files) {
    for (int zeroAt = -1; zeroAt < 10; ++zeroAt) {
      SCOPED_TRACE(std::string(file.what) + ", IV zero at " + std::to_string(zeroAt));
      fs::remove_all(work_);
      fs::create_directories(work_);
      WriteFile(work_ / "minutes.cs1", Seal(file.plain, "asdfg", Iv(zeroAt, 40u + zeroAt)));
      ToolOutcome outcome =
          Decrypt(work_ / "minutes.cs1", file.looksRandom ? Insisting("asdfg") : Answer("asdfg"));
      ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
      EXPECT_EQ(outcome.Windows(), file.looksRandom ? 2 : 1) << outcome.Describe();
      EXPECT_EQ(ReadFile(work_ / "minutes"), file.plain);
    }
  }
}

TEST_F(ToolFormatTest, OlderContainersKeyedWithTheCutIvStillOpen) {
  for (size_t size : {size_t{40}, size_t{3} << 10}) {
    for (int zeroAt = 0; zeroAt < 10; ++zeroAt) {
      SCOPED_TRACE(std::to_string(size) + " bytes, IV cut at " + std::to_string(zeroAt));
      fs::remove_all(work_);
      fs::create_directories(work_);
      const std::string plain = Text(size);
      WriteFile(work_ / "old.txt.cs1", Seal(plain, "pass phrase", Iv(zeroAt, 60u + zeroAt), zeroAt));
      ToolOutcome outcome = Decrypt(work_ / "old.txt.cs1", Answer("pass phrase"));
      ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
      EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
      EXPECT_EQ(ReadFile(work_ / "old.txt"), plain);
    }
  }
}

TEST_F(ToolFormatTest, CipherSaber2OpensWithItsRounds) {
  const std::string plain = Text(3 << 10);
  // "asdfg" with 10 rounds, the IV holding a zero as in the format's sample.
  const std::string tenRounds = Seal(plain, "asdfg", Iv(4, 7), 10, 10);
  WriteFile(work_ / "sample.cs2", tenRounds);

  // The name says CipherSaber-2 but not the count: 20 is assumed, which
  // deciphers to noise, so nothing is written and Cancel leaves it so.
  ToolOutcome outcome = Decrypt(work_ / "sample.cs2", Then(Answer("asdfg"), {"next-window", "click cancel"}));
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"sample.cs2"});

  outcome = Decrypt(work_ / "sample.cs2", Answer("asdfg"), {"--rounds", "10"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "sample"), plain);

  // The recommended 20 rounds need no option on a .cs2 name; any name takes --rounds.
  fs::remove(work_ / "sample");
  WriteFile(work_ / "twenty.cs2", Seal(plain, "asdfg", Iv(-1, 8), 10, 20));
  outcome = Decrypt(work_ / "twenty.cs2", Answer("asdfg"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "twenty"), plain);
  WriteFile(work_ / "renamed.bin", tenRounds);
  outcome = Decrypt(work_ / "renamed.bin", Answer("asdfg"), {"--rounds", "10"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "renamed"), plain);
}

TEST_F(ToolFormatTest, EncryptWithRoundsWritesCipherSaber2) {
  const std::string plain = Text(1000);
  WriteFile(work_ / "notes.txt", plain);
  ToolOutcome outcome =
      RunProgram(ENCRYPT_TOOL, {"--rounds", "20", (work_ / "notes.txt").string()}, Answer("pw"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt", "notes.txt.cs2"}));
  EXPECT_EQ(MimeType(work_ / "notes.txt.cs2"), "application/x-CipherSaber-2");
  const std::string container = ReadFile(work_ / "notes.txt.cs2");
  EXPECT_EQ(container.substr(0, 10).find('\0'), std::string::npos) << "IV bytes are never zero";
  EXPECT_EQ(Unseal(container, "pw", 20), plain);

  // One round is CipherSaber-1, whatever the option says.
  outcome = RunProgram(ENCRYPT_TOOL, {"--rounds", "1", (work_ / "notes.txt").string()}, Answer("pw"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Unseal(ReadFile(work_ / "notes.txt.cs1"), "pw", 1), plain);

  for (const char* rounds : {"0", "1001", "ten"}) {
    outcome = RunProgram(ENCRYPT_TOOL, {"--rounds", rounds, (work_ / "notes.txt").string()}, {});
    EXPECT_EQ(outcome.run.exitCode, 2) << rounds << "\n" << outcome.Describe();
    EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
  }
}

TEST_F(ToolFormatTest, WhatIsNotAContainerIsQuestionedBeforeTheWindow) {
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"report.txt", Text(3 << 10)},
      {"note", "Back at six.\n"},
      {"notes.txt.cs1", Text(500)},  // the name does not decide
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    fs::remove_all(work_);
    fs::create_directories(work_);
    WriteFile(work_ / file.name, file.content);
    const std::string question =
        std::string("\"") + file.name +
        "\" does not look like an encrypted file: decrypting it would most likely give only random bytes.";

    // Cancel, the default: nothing asked, nothing written.
    ToolOutcome outcome = Decrypt(work_ / file.name, {"alert 1"});
    EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
    EXPECT_EQ(outcome.Alerts(), std::vector<std::string>{question}) << outcome.Describe();
    EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
    EXPECT_EQ(Entries(work_), std::vector<std::string>{file.name});
    EXPECT_EQ(ReadFile(work_ / file.name), file.content);

    // Decrypt Anyway: the job goes on; what it gives looks wrong, so only
    // insisting writes it.
    outcome = Decrypt(work_ / file.name, Then({"alert 0"}, Insisting("pw")));
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
    EXPECT_EQ(ReadFile(work_ / file.name), file.content);
    EXPECT_EQ(Entries(work_).size(), 2u);
  }

  // A container under any name is not questioned.
  WriteFile(work_ / "blob", Seal(Text(100), "pw", Iv(-1, 3)));
  ToolOutcome outcome = Decrypt(work_ / "blob", Answer("pw"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "blob.decrypted"), Text(100));

  // Nor is a file marked as a container when it was written, though its bytes
  // look like text (as a short container's now and then do).
  WriteFile(work_ / "marked", Text(40));
  const std::string type = "application/x-CipherSaber-1";
  if (::setxattr((work_ / "marked").c_str(), "user.mime_type", type.data(), type.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes here";
  outcome = Decrypt(work_ / "marked", {"click cancel"});
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 1) << outcome.Describe();
}

}  // namespace
