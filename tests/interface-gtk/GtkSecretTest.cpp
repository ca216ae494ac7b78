// The passphrase typed into the GTK window is kept only in our own secret
// memory: the real encrypt tool runs with the GTK window system on a private
// Xvfb, with an accessibility bus as on a desktop; the passphrase is typed
// as keys, and the tool is held once its container has its name, the job's
// own copy of the answer released and the window gone. Then every readable
// mapping of the tool is read through /proc/PID/mem: the passphrase may be
// left in our secret pages only (the answers the tool remembers, to tell a
// repeated one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempHome.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GtkSecretTest, TheTypedPassphraseIsOnlyInSecretPagesOnceTheJobIsDone) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  const std::string plaintext = "tea at five, in the garden\n";
  std::ofstream(work / "note.txt") << plaintext;
  const fs::path fifo = fs::path(home.Path()) / "pause";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  AccessibilityBus bus;
  ASSERT_TRUE(bus.IsRunning());
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());

  // A passphrase never seen before; letters only, so that each is one key.
  std::random_device device;
  std::string passphrase;
  for (int i = 0; i < 24; ++i) passphrase += static_cast<char>('a' + device() % 26);

  ToolRun run({ENCRYPT_TOOL, "note.txt"});
  run.env = bus.Environment();
  run.env["DISPLAY"] = x.Display();
  run.env["WAYLAND_DISPLAY"] = "";
  run.env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  run.env["GSETTINGS_BACKEND"] = "memory";
  run.env["VAULTPAIR_PAUSE"] = "published:" + fifo.string();
  run.env["LSAN_OPTIONS"] = std::string("suppressions=") + LSAN_SUPPRESSIONS;
  run.workingDirectory = work.string();
  run.timeout = std::chrono::seconds(120);
  std::vector<MemoryHit> hits;
  run.started = [&](pid_t pid) {
    const std::string window = x.FindWindow("Passphrase Entry - note.txt");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x.Focus(window));
    // Enter in the first entry moves on to the repeat entry; in the last it is Okay.
    for (int entry = 0; entry < 2; ++entry) {
      EXPECT_EQ(x.Xdotool({"type", "--delay", "1", passphrase}), 0);
      EXPECT_EQ(x.Xdotool({"key", "Return"}), 0);
    }
    // Opening the pipe waits until the job is held there.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    hits = ScanProcessMemory(pid, passphrase);
    ::close(writer);  // and the job goes on
  };
  const ToolResult result = RunTool(run);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(tool_check::Decipher(ReadFile(work / "note.txt.cs1"), passphrase.c_str()), plaintext);

  size_t secret = 0;
  // Kept out of core dumps (VmFlags "dd"), which also holds under ASan, whose
  // mlock does nothing.
  for (const MemoryHit& hit : hits) {
    if (hit.undumped)
      ++secret;
    else
      ADD_FAILURE() << "the passphrase is outside our secret pages, in " << hit.mapping;
  }
  // The scan itself works: the remembered answer is found, in secret pages.
  EXPECT_GT(secret, 0u) << "the scan found the passphrase nowhere";
}

}  // namespace
