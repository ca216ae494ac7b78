// The two tools end to end: the real files, run as the desktop runs them
// (program with the file as argument) and as an add-on, answering the
// passphrase window through the scripted window system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDecryptDirectoryAlert = "Only files can be decrypted!";

// Arbitrary content that is not uniform: all 256 byte values, each far more
// or less often than the rest, as in real files. Uniform bytes decrypt with
// the wrong-passphrase warning.
std::string ArbitraryBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::geometric_distribution<int> skewed(0.02);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(skewed(generator) & 0xff);
  return bytes;
}

std::string UniformBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// What the user is told when an older file made room for the output.
std::string OlderMoved(const std::string& name) {
  return "The older \"" + name +
         "\" was moved to the Trash to make room for the new one; it can be restored from there.";
}

class ToolJobTest : public ToolFixture {
 protected:
  ToolOutcome Encrypt(const fs::path& file, const std::vector<std::string>& script) {
    return RunProgram(ENCRYPT_TOOL, {file.string()}, script);
  }
  ToolOutcome Decrypt(const fs::path& file, const std::vector<std::string>& script) {
    return RunProgram(DECRYPT_TOOL, {file.string()}, script);
  }
  // The state the Trash check box opened with, read off the next run's window,
  // which is then cancelled.
  std::string StoredTrashFlag(const char* tool) {
    // Random bytes, as a container holds: no question before the window.
    WriteFile(root_ / "probe", UniformBytes(64, 77));
    ToolOutcome probe = RunProgram(tool, {(root_ / "probe").string()}, {"click cancel"});
    fs::remove(root_ / "probe");
    if (probe.Logged("checkbox trash 1")) return "ticked";
    if (probe.Logged("checkbox trash 0")) return "unticked";
    return "no window:\n" + probe.Describe();
  }
};

TEST_F(ToolJobTest, RoundTripOfAnySize) {
  // Empty, one byte, a mebibyte, and sizes around the chunk the tools stream in.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{1} << 20) + 1, (size_t{3} << 20) - 1}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string plain = ArbitraryBytes(size, static_cast<unsigned>(size));
    fs::path input = work_ / "data.bin";
    WriteFile(input, plain);

    ToolOutcome encrypted = Encrypt(input, Answer("correct horse"));
    ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
    EXPECT_TRUE(encrypted.Alerts().empty()) << encrypted.Describe();
    fs::path container = work_ / "data.bin.cs1";
    std::string sealed = ReadFile(container);
    ASSERT_EQ(sealed.size(), size + 10);
    EXPECT_EQ(MimeType(container), "application/x-CipherSaber-1");
    if (size >= 16) {  // a byte or two of ciphertext may equal the plaintext by chance
      EXPECT_NE(sealed.substr(10), plain);
    }

    fs::remove(input);
    ToolOutcome decrypted = Decrypt(container, Answer("correct horse"));
    ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
    EXPECT_TRUE(decrypted.Alerts().empty()) << decrypted.Describe();
    EXPECT_EQ(ReadFile(work_ / "data.bin"), plain);
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"data.bin", "data.bin.cs1"}));
    fs::remove(work_ / "data.bin");
    fs::remove(container);
  }
}

TEST_F(ToolJobTest, EachEncryptionHasItsOwnIv) {
  WriteFile(work_ / "same", "same content");
  ASSERT_EQ(Encrypt(work_ / "same", Answer("pass")).run.exitCode, 0);
  std::string first = ReadFile(work_ / "same.cs1");
  ASSERT_EQ(Encrypt(work_ / "same", Answer("pass")).run.exitCode, 0);
  std::string second = ReadFile(work_ / "same.cs1");
  ASSERT_EQ(first.size(), second.size());
  EXPECT_NE(first.substr(0, 10), second.substr(0, 10));
  EXPECT_NE(first.substr(10), second.substr(10));
}

TEST_F(ToolJobTest, DecryptNamesItsOutputAfterTheContainer) {
  struct Case {
    const char* container;
    const char* output;
  };
  const Case cases[] = {
      {"report.cs1", "report"}, {"letter.txt.cs1", "letter.txt"}, {"name.", "name"},
      {"a.b.c", "a.b"},         {"archive", "archive.decrypted"}, {".profile", ".profile.decrypted"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    WriteFile(work_ / "plain", "the text");
    ASSERT_EQ(Encrypt(work_ / "plain", Answer("pw")).run.exitCode, 0);
    fs::rename(work_ / "plain.cs1", work_ / c.container);
    fs::remove(work_ / "plain");

    ToolOutcome outcome = Decrypt(work_ / c.container, Answer("pw"));
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_EQ(ReadFile(work_ / c.output), "the text") << outcome.Describe();
    EXPECT_EQ(Entries(work_).size(), 2u);
    fs::remove(work_ / c.container);
    fs::remove(work_ / c.output);
  }
}

TEST_F(ToolJobTest, DecryptedOutputGetsTheTypeTheSystemFinds) {
  WriteFile(work_ / "notes.txt", "Plain words, nothing else.\n");
  ASSERT_EQ(Encrypt(work_ / "notes.txt", Answer("pw")).run.exitCode, 0);
  fs::remove(work_ / "notes.txt");
  ASSERT_EQ(Decrypt(work_ / "notes.txt.cs1", Answer("pw")).run.exitCode, 0);
  EXPECT_EQ(MimeType(work_ / "notes.txt"), "text/plain");
}

TEST_F(ToolJobTest, AnExistingOutputIsReplacedWhole) {
  std::string longer(5000, 'o');
  WriteFile(work_ / "doc", "new");
  WriteFile(work_ / "doc.cs1", longer);
  ASSERT_EQ(Encrypt(work_ / "doc", Answer("pw")).run.exitCode, 0);
  EXPECT_EQ(fs::file_size(work_ / "doc.cs1"), 13u);

  fs::rename(work_ / "doc.cs1", work_ / "sealed.cs1");
  WriteFile(work_ / "sealed", longer);
  ASSERT_EQ(Decrypt(work_ / "sealed.cs1", Answer("pw")).run.exitCode, 0);
  EXPECT_EQ(ReadFile(work_ / "sealed"), "new");
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"doc", "sealed", "sealed.cs1"}));
}

TEST_F(ToolJobTest, ALinkAtTheOutputNameIsReplacedNotWrittenThrough) {
  fs::create_directories(root_ / "elsewhere");
  WriteFile(root_ / "elsewhere" / "precious", "not to be overwritten");
  WriteFile(work_ / "doc", "content");
  fs::create_symlink(root_ / "elsewhere" / "precious", work_ / "doc.cs1");
  ToolOutcome outcome = Encrypt(work_ / "doc", Answer("pw"));
  // The link went to the Trash, and the user is told.
  ASSERT_EQ(outcome.Alerts(), std::vector<std::string>{OlderMoved("doc.cs1")}) << outcome.Describe();
  EXPECT_TRUE(fs::is_symlink(TrashFiles() / "doc.cs1"));
  EXPECT_FALSE(fs::is_symlink(work_ / "doc.cs1"));
  EXPECT_EQ(fs::file_size(work_ / "doc.cs1"), 17u);
  EXPECT_EQ(ReadFile(root_ / "elsewhere" / "precious"), "not to be overwritten");
}

TEST_F(ToolJobTest, AWrongPassphraseIsAskedForAgainBeforeAnythingIsWritten) {
  // A fixed IV: the bytes the wrong passphrases give are then known to look
  // random (about one key in 1,500 gives bytes that escape the judgement).
  const std::string plain = ArbitraryBytes(4096, 7);
  const std::string container = tool_check::Encipher(plain, "right!", "fixed-IV!!");
  WriteFile(work_ / "secret.cs1", container);
  WriteFile(work_ / "secret", "the good older secret");
  const std::vector<std::string> asksAgain = {"next-window",
                                              "expect-text message The passphrase seems to be wrong. The "
                                              "same one again would most likely give only random bytes."};
  auto Then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // Two wrong ones, the box ticked in the first window, then Cancel: nothing
  // written, displaced or trashed, the box not remembered, and the second and
  // third windows say why they ask again with the box as the user left it.
  ToolOutcome outcome =
      Decrypt(work_ / "secret.cs1",
              Then(Then(Then(Answer("wrong!", true), asksAgain), Then(Answer("other!"), asksAgain)),
                   {"click cancel"}));
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 3) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_TRUE(
      outcome.Logged("expect-text message The passphrase seems to be wrong. The same one again would most "
                     "likely give only random bytes."))
      << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("checkbox trash 1")) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"secret", "secret.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "secret"), "the good older secret");
  EXPECT_EQ(ReadFile(work_ / "secret.cs1"), container);
  EXPECT_FALSE(fs::exists(TrashFiles()) && !fs::is_empty(TrashFiles()));
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "unticked");

  // A wrong one, then the right one: decrypted; the older file is in the
  // Trash, restorable, and the user is told where it went.
  outcome = Decrypt(work_ / "secret.cs1", Then(Then(Answer("wrong!"), asksAgain), Answer("right!")));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
  EXPECT_EQ(outcome.Alerts(), std::vector<std::string>{OlderMoved("secret")}) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "secret"), plain);
  EXPECT_EQ(ReadFile(TrashFiles() / "secret"), "the good older secret");
  EXPECT_NE(
      ReadFile(TrashInfo() / "secret.trashinfo").find("Path=" + fs::canonical(work_).string() + "/secret\n"),
      std::string::npos);
  fs::remove(work_ / "secret");

  // The same wrong one twice is questioned first; Cancel, the default,
  // writes nothing and moves nothing.
  const std::string question =
      "This passphrase seems to be wrong for \"secret.cs1\": decrypting with it would most likely give only "
      "random bytes.";
  outcome = Decrypt(work_ / "secret.cs1",
                    Then(Then(Answer("wrong!", true), asksAgain), Then(Answer("wrong!"), {"alert 1"})));
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_EQ(outcome.Alerts(), std::vector<std::string>{question}) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"secret.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "secret.cs1"), container);

  // Decrypt Anyway there: the user insists. The bytes are written, but the
  // container stays even with the box ticked, and a warning says why.
  outcome = Decrypt(work_ / "secret.cs1",
                    Then(Then(Answer("wrong!", true), asksAgain), Then(Answer("wrong!"), {"alert 0"})));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 2u) << outcome.Describe();
  EXPECT_EQ(outcome.Alerts()[0], question);
  EXPECT_NE(outcome.Alerts()[1].find("looks like random bytes: the passphrase may be wrong"),
            std::string::npos);
  EXPECT_NE(outcome.Alerts()[1].find("\"secret.cs1\" was kept"), std::string::npos);
  const std::string garbled = ReadFile(work_ / "secret");
  EXPECT_EQ(garbled.size(), plain.size());
  EXPECT_NE(garbled, plain);
  EXPECT_EQ(ReadFile(work_ / "secret.cs1"), container);
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "ticked");
}

TEST_F(ToolJobTest, AWrongPassphraseOnAPipeIsAskedForAgain) {
  // Longer than the judged start: the second passphrase opens the same
  // buffered start, and the stream goes on after it.
  std::string plain;
  for (int i = 0; i < 5000; ++i) plain += "Entry " + std::to_string(i) + " of a journal kept on a pipe.\n";
  input_ = tool_check::Encipher(plain, "right!", "fixed-IV!!");
  ToolOutcome outcome =
      RunProgram(DECRYPT_TOOL, {"-"},
                 {"type wrong!", "click okay", "next-window",
                  "expect-text message The passphrase seems to be wrong. The same one again "
                  "would most likely give only random bytes.",
                  "type right!", "click okay"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
  EXPECT_TRUE(outcome.run.out == plain) << "the stream came back changed";
  EXPECT_TRUE(Entries(work_).empty());
}

TEST_F(ToolJobTest, UniformPlaintextIsWrittenWhenTheUserInsists) {
  // Nothing can tell a file of random bytes from a wrong passphrase: the
  // window asks again, and the same passphrase again writes it.
  std::string plain = UniformBytes(100000, 11);
  WriteFile(work_ / "noise", plain);
  ASSERT_EQ(Encrypt(work_ / "noise", Answer("pw")).run.exitCode, 0);
  fs::remove(work_ / "noise");
  ToolOutcome outcome = Decrypt(work_ / "noise.cs1", {"type pw", "toggle trash", "click okay", "next-window",
                                                      "type pw", "click okay", "alert 0"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
  EXPECT_EQ(outcome.Alerts().size(), 2u) << outcome.Describe();  // the question, then the warning
  EXPECT_EQ(ReadFile(work_ / "noise"), plain);
  EXPECT_TRUE(fs::exists(work_ / "noise.cs1"));
}

TEST_F(ToolJobTest, TickedTrashTakesTheInputAndIsRemembered) {
  fs::create_directories(TrashFiles());
  fs::create_directories(TrashInfo());
  WriteFile(TrashFiles() / "letter", "an older letter");
  WriteFile(work_ / "letter", "Dear Ann");

  ToolOutcome outcome = Encrypt(work_ / "letter", Answer("pw", true));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("checkbox trash 0")) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"letter.cs1"}));
  // The namesake trashed earlier stays; this one takes a free name.
  EXPECT_EQ(ReadFile(TrashFiles() / "letter"), "an older letter");
  EXPECT_EQ(ReadFile(TrashFiles() / "letter.2"), "Dear Ann");
  std::string info = ReadFile(TrashInfo() / "letter.2.trashinfo");
  EXPECT_NE(info.find("Path=" + fs::canonical(work_).string() + "/letter\n"), std::string::npos) << info;
  EXPECT_EQ(StoredTrashFlag(ENCRYPT_TOOL), "ticked");
  // Each tool keeps its own flag in the shared settings file.
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "unticked");

  // Untick it again: the input stays and the flag is stored as unticked.
  WriteFile(work_ / "memo", "memo");
  ToolOutcome second = Encrypt(work_ / "memo", Answer("pw", true));
  EXPECT_TRUE(second.Logged("checkbox trash 1")) << second.Describe();
  EXPECT_TRUE(fs::exists(work_ / "memo"));
  EXPECT_TRUE(fs::exists(work_ / "memo.cs1"));
  EXPECT_EQ(StoredTrashFlag(ENCRYPT_TOOL), "unticked");
}

TEST_F(ToolJobTest, DecryptTrashesTheContainer) {
  WriteFile(work_ / "photo", "pixels");
  ASSERT_EQ(Encrypt(work_ / "photo", Answer("pw")).run.exitCode, 0);
  fs::remove(work_ / "photo");
  ToolOutcome outcome = Decrypt(work_ / "photo.cs1", Answer("pw", true));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"photo"}));
  EXPECT_TRUE(fs::exists(TrashFiles() / "photo.cs1"));
  EXPECT_TRUE(fs::exists(TrashInfo() / "photo.cs1.trashinfo"));
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "ticked");
}

TEST_F(ToolJobTest, NoPassphraseLeavesEverythingAsItWas) {
  const std::vector<std::string> noAnswers[] = {
      {"type secret", "toggle trash", "click cancel"},
      {"type secret", "toggle trash", "close"},
      {"toggle trash", "click okay"},  // an empty passphrase
  };
  const std::string keep = UniformBytes(300, 3);  // a container to decrypt, and a file to encrypt
  WriteFile(work_ / "keep", keep);
  for (const auto& script : noAnswers) {
    for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
      SCOPED_TRACE(std::string(tool) + " " + script.back());
      ToolOutcome outcome = RunProgram(tool, {(work_ / "keep").string()}, script);
      EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
      EXPECT_EQ(outcome.Windows(), 1) << outcome.Describe();
      EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
      EXPECT_EQ(Entries(work_), (std::vector<std::string>{"keep"}));
      EXPECT_EQ(ReadFile(work_ / "keep"), keep);
      EXPECT_FALSE(fs::exists(data_ / "Trash" / "files" / "keep"));
    }
  }
  EXPECT_EQ(StoredTrashFlag(ENCRYPT_TOOL), "unticked");
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "unticked");
}

TEST_F(ToolJobTest, DecryptingAFolderGetsItsAlertAndNoWindow) {
  fs::create_directories(work_ / "album");
  WriteFile(work_ / "album" / "one.jpg", "jpeg");
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, {(work_ / "album").string()}, {"alert 0"});
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  EXPECT_EQ(outcome.Alerts(), (std::vector<std::string>{kDecryptDirectoryAlert})) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"album"}));
  EXPECT_EQ(Entries(work_ / "album"), (std::vector<std::string>{"one.jpg"}));
  EXPECT_FALSE(fs::exists(config_ / "VaultPair"));  // the settings were not even opened
}

TEST_F(ToolJobTest, ASymbolicLinkIsNamedAndTrashedItself) {
  fs::create_directories(root_ / "elsewhere");
  WriteFile(root_ / "elsewhere" / "target.txt", "linked content");
  fs::create_symlink(root_ / "elsewhere" / "target.txt", work_ / "shortcut");

  ToolOutcome outcome = Encrypt(work_ / "shortcut", Answer("pw", true));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"shortcut.cs1"}));
  EXPECT_EQ(fs::file_size(work_ / "shortcut.cs1"), 24u);
  EXPECT_TRUE(fs::is_symlink(TrashFiles() / "shortcut"));
  EXPECT_EQ(ReadFile(root_ / "elsewhere" / "target.txt"), "linked content");

  ASSERT_EQ(Decrypt(work_ / "shortcut.cs1", Answer("pw")).run.exitCode, 0);
  EXPECT_EQ(ReadFile(work_ / "shortcut"), "linked content");
}

TEST_F(ToolJobTest, ContainersShorterThanTheIvAreRefused) {
  for (size_t size : {0, 1, 9}) {
    WriteFile(work_ / "tiny.cs1", std::string(size, 'x'));
    ToolOutcome outcome = Decrypt(work_ / "tiny.cs1", Answer("pw", true));
    EXPECT_EQ(outcome.run.exitCode, 1);
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("not a CipherSaber-1 file"), std::string::npos) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("\"tiny.cs1\""), std::string::npos) << outcome.Describe();
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"tiny.cs1"}));
  }
  // Exactly ten bytes is an IV and an empty plaintext.
  WriteFile(work_ / "tiny.cs1", UniformBytes(10, 5));
  ToolOutcome outcome = Decrypt(work_ / "tiny.cs1", Answer("pw"));
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(fs::file_size(work_ / "tiny"), 0u);
  EXPECT_FALSE(fs::exists(TrashFiles() / "tiny.cs1"));
  EXPECT_EQ(StoredTrashFlag(DECRYPT_TOOL), "unticked");
}

TEST_F(ToolJobTest, APassphraseTooLongForTheKeyIsRefused) {
  WriteFile(work_ / "file", "content");
  // 245 bytes and the ten IV bytes fill the key exactly; one more does not fit.
  ToolOutcome fits = Encrypt(work_ / "file", Answer(std::string(245, 'k')));
  EXPECT_TRUE(fits.Alerts().empty()) << fits.Describe();
  ASSERT_TRUE(fs::exists(work_ / "file.cs1"));
  fs::remove(work_ / "file");
  ToolOutcome back = Decrypt(work_ / "file.cs1", Answer(std::string(245, 'k')));
  EXPECT_TRUE(back.Alerts().empty()) << back.Describe();
  EXPECT_EQ(ReadFile(work_ / "file"), "content");
  fs::remove(work_ / "file.cs1");

  // Each window says so itself and stays open (Cancel closes it here):
  // encrypt's under its entries, decrypt's on its message line.
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    SCOPED_TRACE(tool);
    const bool encrypt = std::string(tool) == ENCRYPT_TOOL;
    WriteFile(work_ / "file.cs1", UniformBytes(40, 9));
    std::vector<std::string> script = Answer(std::string(246, 'k'), true);
    const std::string note = std::string("expect-text ") + (encrypt ? "note" : "message") +
                             " The passphrase is too long: it may have at most 245 bytes.";
    script.insert(script.end(), {note, "click cancel"});
    ToolOutcome outcome = RunProgram(tool, {(work_ / "file.cs1").string()}, script);
    EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
    EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
    EXPECT_TRUE(outcome.Logged(note)) << outcome.Describe();
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"file", "file.cs1"}));
  }
  EXPECT_EQ(StoredTrashFlag(ENCRYPT_TOOL), "unticked");
}

TEST_F(ToolJobTest, ANameTooLongForTheFileSystemIsRefused) {
  std::string leaf(253, 'n');  // fits; with ".cs1" it does not
  WriteFile(work_ / leaf, "content");
  ToolOutcome outcome = Encrypt(work_ / leaf, Answer("pw", true));
  EXPECT_EQ(outcome.run.exitCode, 1);
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("too long"), std::string::npos) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{leaf}));

  // Long names that fit are fine, far beyond any fixed little buffer.
  std::string fitting(200, 'f');
  WriteFile(work_ / fitting, "content");
  EXPECT_TRUE(Encrypt(work_ / fitting, Answer("pw")).Alerts().empty());
  EXPECT_TRUE(fs::exists(work_ / (fitting + ".cs1")));
}

TEST_F(ToolJobTest, ModesNeverWidenThroughARoundTrip) {
  // The container takes the input's read and write bits, the plaintext the
  // container's; the umask still counts and execute bits are never given.
  struct Case {
    mode_t input;
    mode_t umask;
    mode_t container;
  };
  for (const Case& c : {Case{0600, 022, 0600}, Case{0640, 022, 0640}, Case{0666, 022, 0644},
                        Case{0644, 077, 0600}, Case{0755, 022, 0644}}) {
    SCOPED_TRACE("input " + std::to_string(c.input) + " umask " + std::to_string(c.umask));
    ::umask(c.umask);  // the tools inherit it
    WriteFile(work_ / "private", "mine, and mine alone");
    fs::permissions(work_ / "private", static_cast<fs::perms>(c.input));
    ASSERT_TRUE(Encrypt(work_ / "private", Answer("pw")).Alerts().empty());
    EXPECT_EQ(fs::status(work_ / "private.cs1").permissions(), static_cast<fs::perms>(c.container));
    fs::remove(work_ / "private");
    ASSERT_TRUE(Decrypt(work_ / "private.cs1", Answer("pw")).Alerts().empty());
    EXPECT_EQ(fs::status(work_ / "private").permissions(), static_cast<fs::perms>(c.container));
    fs::remove(work_ / "private");
    fs::remove(work_ / "private.cs1");
  }
  ::umask(022);
}

TEST_F(ToolJobTest, AReadOnlySourceCanBeEncrypted) {
  WriteFile(work_ / "frozen", "cold");
  fs::permissions(work_ / "frozen", fs::perms::owner_read);
  ToolOutcome outcome = Encrypt(work_ / "frozen", Answer("pw"));
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(fs::file_size(work_ / "frozen.cs1"), 14u);
}

}  // namespace

namespace {

class ToolStandardErrorTest : public ToolFixture {};

TEST_F(ToolStandardErrorTest, AFailureOrWarningLeavesOneLineWhereSomeoneReadsIt) {
  fs::create_directories(work_ / "album");
  WriteFile(work_ / "short.cs1", "short");
  struct Case {
    const char* tool;
    fs::path input;
    std::string line;
  };
  const Case cases[] = {
      {DECRYPT_TOOL, work_ / "album", "decrypt: Only files can be decrypted!"},
      {DECRYPT_TOOL, work_ / "short.cs1",
       "decrypt: Could not decrypt \"short.cs1\": it is not a CipherSaber-1 file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Standard error a regular file, as for `tool FILE 2>log`: the line is there.
    const fs::path log = root_ / "stderr.log";
    ToolOutcome toFile = RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", c.tool, c.input.string(), log.string()}, {});
    EXPECT_EQ(toFile.run.exitCode, 1) << toFile.Describe();
    const std::string written = ReadFile(log);
    EXPECT_EQ(written.rfind(c.line, 0), 0u) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    // A pipe, as a script reads it: the same line, beside the alert.
    ToolOutcome toPipe = RunProgram(c.tool, {c.input.string()}, {});
    EXPECT_EQ(toPipe.run.exitCode, 1) << toPipe.Describe();
    EXPECT_EQ(toPipe.run.err, written) << toPipe.Describe();
    EXPECT_EQ(toPipe.Alerts().size(), 1u) << toPipe.Describe();
  }
}

}  // namespace
