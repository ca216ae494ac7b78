// Many tool processes at once: 20 encrypt and 20 decrypt runs start together
// on different files of one folder, all sharing one settings file, each
// ticking the Trash box or not at random. Every output must be right, every
// input that went to the Trash must have its info file, and the settings file
// must hold afterwards nothing but the two flags, each one valid BOOL byte.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRunsPerTool = 20;

uint64_t Seed() {
  if (const char* text = std::getenv("VAULTPAIR_TEST_SEED"); text && *text)
    return std::strtoull(text, nullptr, 0);
  return std::random_device()();
}

struct Job {
  bool encrypt;
  std::string input, output, plaintext;
  bool toggle;
  ToolResult result;
  std::vector<std::string> log;

  // The box as Okay found it: as it opened (from the shared flag, which the
  // other runs keep changing), flipped when this run toggled it.
  std::optional<bool> Ticked() const {
    for (const std::string& line : log) {
      if (line == "checkbox trash 0") return toggle;
      if (line == "checkbox trash 1") return !toggle;
    }
    return std::nullopt;
  }
};

class ConcurrentUseTest : public ToolFixture {};

TEST_F(ConcurrentUseTest, FortyProcessesOnOneFolderAndOneSettingsFile) {
  const uint64_t seed = Seed();
  std::cout << "seed " << seed << " (replay with VAULTPAIR_TEST_SEED=" << seed << ")\n";
  SCOPED_TRACE("VAULTPAIR_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  std::vector<Job> jobs;
  for (int i = 0; i < 2 * kRunsPerTool; ++i) {
    Job job;
    job.encrypt = i < kRunsPerTool;
    const std::string stem = (job.encrypt ? "plain-" : "secret-") + std::to_string(i);
    job.plaintext = stem + std::string(random() % 5000, static_cast<char>('a' + i % 26));
    job.toggle = random() % 2 == 1;
    if (job.encrypt) {
      job.input = stem;
      job.output = stem + ".cs1";
      WriteFile(work_ / job.input, job.plaintext);
    } else {
      job.input = stem + ".cs1";
      job.output = stem;
      std::string iv(10, '\0');
      for (char& byte : iv) byte = static_cast<char>(random());
      WriteFile(work_ / job.input,
                tool_check::Encipher(job.plaintext, ("pw" + std::to_string(i)).c_str(), iv));
      // Marked as encrypt marks what it writes: a short container's random
      // bytes now and then read as text, and decrypt would ask about them.
      const std::string type = "application/x-CipherSaber-1";
      ASSERT_EQ(::setxattr((work_ / job.input).c_str(), "user.mime_type", type.data(), type.size(), 0), 0)
          << std::strerror(errno);
    }
    jobs.push_back(std::move(job));
  }

  // All at once: one thread per process, each with its own script and log.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const fs::path script = root_ / ("script-" + std::to_string(i));
    std::string passphrase = "pw" + std::to_string(i);
    WriteFile(script,
              "type " + passphrase + "\n" + (jobs[i].toggle ? "toggle trash\n" : "") + "click okay\n");
    threads.emplace_back([this, &job = jobs[i], script, i] {
      const fs::path log = root_ / ("log-" + std::to_string(i));
      ToolRun run({job.encrypt ? ENCRYPT_TOOL : DECRYPT_TOOL, (work_ / job.input).string()});
      run.env = {{"HOME", home_.string()},
                 {"XDG_CONFIG_HOME", config_.string()},
                 {"XDG_DATA_HOME", data_.string()},
                 {"VAULTPAIR_WINDOW_SYSTEM", "scripted"},
                 {"VAULTPAIR_SCRIPT", script.string()},
                 {"VAULTPAIR_SCRIPT_LOG", log.string()},
                 {"DISPLAY", ""}};
      run.workingDirectory = work_.string();
      run.timeout = timeout_;
      job.result = RunTool(run);
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) job.log.push_back(line);
    });
  }
  for (std::thread& thread : threads) thread.join();

  int trashed = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE(job.input);
    EXPECT_EQ(job.result.exitCode, 0) << job.result.err;
    ASSERT_TRUE(job.Ticked().has_value()) << "no window was logged";
    for (const std::string& line : job.log) EXPECT_NE(line.rfind("alert ", 0), 0u) << line;

    const std::string output = ReadFile(work_ / job.output);
    if (job.encrypt)
      EXPECT_EQ(tool_check::Decipher(output, ("pw" + std::to_string(i)).c_str()), job.plaintext);
    else
      EXPECT_EQ(output, job.plaintext);

    const fs::path info = TrashInfo() / (job.input + ".trashinfo");
    if (*job.Ticked()) {
      ++trashed;
      EXPECT_FALSE(fs::exists(work_ / job.input));
      EXPECT_TRUE(fs::exists(TrashFiles() / job.input));
      EXPECT_NE(ReadFile(info).find("\nPath=" + (work_ / job.input).string() + "\n"), std::string::npos)
          << ReadFile(info);
    } else {
      EXPECT_TRUE(fs::exists(work_ / job.input));
      EXPECT_FALSE(fs::exists(info));
    }
  }
  std::cout << trashed << " of " << jobs.size() << " inputs went to the Trash\n";
  // Each Trash entry has its info file and nothing else is in the Trash.
  EXPECT_EQ(Entries(TrashFiles()).size(), static_cast<size_t>(trashed));
  EXPECT_EQ(Entries(TrashInfo()).size(), static_cast<size_t>(trashed));
  for (const std::string& name : Entries(work_)) EXPECT_FALSE(tool_check::IsTemporaryName(name)) << name;

  // The settings: an empty file with exactly the two flags, each 1 BOOL byte.
  const fs::path settings = config_ / "VaultPair";
  EXPECT_EQ(fs::file_size(settings), 0u);
  char names[1024];
  ssize_t size = ::listxattr(settings.c_str(), names, sizeof names);
  ASSERT_GE(size, 0);
  std::vector<std::string> attributes;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
    attributes.push_back(names + at);
  std::sort(attributes.begin(), attributes.end());
  EXPECT_EQ(attributes, (std::vector<std::string>{"user.DeTrashOriginal", "user.EnTrashOriginal"}));
  for (const char* key : {"EnTrashOriginal", "DeTrashOriginal"}) {
    std::string raw;
    EXPECT_TRUE(tool_check::StoredFlag(settings, key, &raw).has_value())
        << key << ": " << raw.size() << " bytes";
    if (raw.size() == 5) {
      EXPECT_TRUE(raw[4] == 0 || raw[4] == 1) << key;
    }
  }
}

}  // namespace
