// decrypt types its output through vaultpair-gio.so, loaded on first use
// from the package's own library folder found from the tool's real file:
// started by its bare name through PATH, it never loads a library planted
// relative to the folder it works in, refuses a module others may change
// (saying so once) and, without the module, still writes the file, untyped
// by content. Each test lays out an installed tree of its own (the real tool
// and module copied into bin/ and the library folder).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/UntrustedModule.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class GioModuleTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    fs::create_directories(Prefix() / "bin");
    fs::create_directories(ModuleFolder());
    fs::copy_file(DECRYPT_TOOL, Prefix() / "bin/decrypt");
    fs::copy_file(GIO_MODULE, Module());
    // One level above the folder the tool works in, and in it.
    fs::create_directories(root_ / PKGLIBDIR);
    fs::copy_file(DECOY_MODULE, root_ / PKGLIBDIR / "vaultpair-gio.so");
    fs::copy_file(DECOY_MODULE, work_ / "vaultpair-gio.so");
    WriteFile(root_ / "passphrase", "gio passphrase\n");
    fs::permissions(root_ / "passphrase", fs::perms::owner_read | fs::perms::owner_write);
    // No name that tells the type: only the content can.
    WriteFile(work_ / "note", "tea at five\n");
    const ToolOutcome made =
        RunProgram(ENCRYPT_TOOL, {"--batch", "--passphrase-file", Passphrase(), "note"}, {});
    ASSERT_EQ(made.run.exitCode, 0) << made.Describe();
    fs::remove(work_ / "note");
    extraEnv_["PATH"] = (Prefix() / "bin").string() + ":/usr/bin:/bin";
    extraEnv_["DECOY_MARKER"] = Marker().string();
  }

  fs::path Prefix() const { return root_ / "usr"; }
  fs::path ModuleFolder() const { return Prefix() / PKGLIBDIR; }
  fs::path Module() const { return ModuleFolder() / "vaultpair-gio.so"; }
  fs::path Marker() const { return root_ / "decoy-loaded"; }
  std::string Passphrase() const { return (root_ / "passphrase").string(); }

  // `decrypt --batch ... note.cs1` typed in a shell whose PATH holds the tree.
  ToolOutcome DecryptByBareName() {
    fs::remove(work_ / "note");
    return RunProgram("/bin/sh",
                      {"-c", "exec decrypt --batch --passphrase-file \"$0\" note.cs1", Passphrase()}, {});
  }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
      ++count;
    return count;
  }
};

TEST_F(GioModuleTest, BareNameLoadsThePackagesModuleAndNoPlantedOne) {
  const ToolOutcome outcome = DecryptByBareName();
  EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.run.err, "");
  EXPECT_EQ(ReadFile(work_ / "note"), "tea at five\n");
  EXPECT_EQ(MimeType(work_ / "note"), "text/plain");
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(GioModuleTest, ModuleOthersMayChangeIsRefusedAndTheFileStillWritten) {
  ForEachUntrustedModule(Module(), ModuleFolder(), [&](const UntrustedModule& c) {
    const ToolOutcome outcome = DecryptByBareName();
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    const std::string line =
        "decrypt: refusing the module " + Module().string() + ": " + c.path.string() +
        (c.otherOwner ? " belongs to neither root nor you" : " is writable by others than its owner") +
        "; neither file types nor a running screen reader can be recognised\n";
    EXPECT_EQ(Count(outcome.run.err, line), 1u) << outcome.run.err;
    EXPECT_EQ(ReadFile(work_ / "note"), "tea at five\n");
    EXPECT_EQ(MimeType(work_ / "note"), "application/octet-stream");
  });
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(GioModuleTest, WithoutTheModuleTheRunSaysSoOnceAndGoesOn) {
  fs::remove(Module());
  const ToolOutcome outcome = DecryptByBareName();
  EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Count(outcome.run.err, "decrypt: cannot load " + Module().string() + "; "), 1u)
      << outcome.run.err;
  EXPECT_EQ(ReadFile(work_ / "note"), "tea at five\n");
  EXPECT_EQ(MimeType(work_ / "note"), "application/octet-stream");
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
