// The decrypt job over arbitrary containers and passphrases, in this
// process: the job runs as the tool's door runs it, the scripted window
// system types the passphrase and ticks the Trash box or not. Whatever the
// bytes, nothing may be lost: the container stays in its folder or is in the
// Trash with its info file, byte for byte; no temporary file is left; a
// container too short to hold its IV gives no output; any output is exactly
// as long as the ciphertext; and the user sees at most one alert.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/storage/BEntry.h"
#include "platform/storage/entry_ref.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/reliability/InProcessJob.h"
#include "tools/common/PassphraseSource.h"
#include "tools/decrypt/Decrypt.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kIvLength = 10;
// Names with and without an extension, and a dot file.
constexpr const char* kNames[] = {"data.cs1", "archive", ".profile", "a.b.c"};

struct Folders {
  std::string home, work, trashFiles, trashInfo;
};

const Folders& TheFolders() {
  static const Folders folders = [] {
    Folders f;
    f.home = fuzz::Home();
    f.work = f.home + "/work";
    f.trashFiles = f.home + "/.local/share/Trash/files";
    f.trashInfo = f.home + "/.local/share/Trash/info";
    fs::create_directories(f.work);
    InProcessWindowSystem();
    return f;
  }();
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& folders = TheFolders();
  if (size < 2) return 0;
  const bool toggleTrash = data[0] & 1;
  const std::string name = kNames[(data[0] >> 1) % std::size(kNames)];
  // A longer passphrase keeps the window open, asking for a shorter one,
  // which one answer cannot end; that window is tested on its own.
  const size_t passphraseLength = std::min<size_t>({data[1], size - 2, kMaxPassphraseLength});
  const std::string_view passphrase(reinterpret_cast<const char*>(data + 2), passphraseLength);
  const std::string container(reinterpret_cast<const char*>(data + 2 + passphraseLength),
                              size - 2 - passphraseLength);

  fuzz::WriteBytes(folders.work + "/" + name, container.data(), container.size());
  entry_ref dir, file;
  Check(get_ref_for_path(folders.work.c_str(), &dir) == B_OK);
  Check(get_ref_for_path((folders.work + "/" + name).c_str(), &file) == B_OK);

  if (container.size() < 10) {
    // Refused before any passphrase is asked for: one alert, nothing written.
    static_cast<void>(Decrypt(dir, file));  // what it left is checked below
    Check(fuzz::ReadBytes(folders.work + "/" + name) == container);
    Check(std::distance(fs::directory_iterator(folders.work), fs::directory_iterator()) == 1);
    fuzz::EmptyFolder(folders.work);
    return 0;
  }
  // Forced, as --force does: the job neither questions a file that does not
  // look like a container nor asks again when the start looks wrong, so one
  // answer is all it takes, and every input reaches the output.
  JobRequest request;
  request.items.push_back({dir, file});
  request.options.force = true;
  InProcessJobResult result =
      RunJobInProcess([&] { static_cast<void>(Decrypt(request)); }, name, passphrase, toggleTrash);
  Check(result.windowShown);
  Check(result.alerts <= 1);

  // The passphrase the window hands out ends at its first zero byte.
  const bool hasPassphrase = !passphrase.empty() && passphrase[0] != '\0';
  bool inputSeen = false;
  size_t outputs = 0;
  for (const auto& entry : fs::directory_iterator(folders.work)) {
    const std::string entryName = entry.path().filename().string();
    Check(entryName.rfind(".vaultpair-", 0) != 0);  // no temporary file stays
    if (entryName == name) {
      Check(fuzz::ReadBytes(entry.path().string()) == container);
      inputSeen = true;
    } else {
      ++outputs;
      Check(container.size() >= kIvLength && hasPassphrase);
      Check(fs::file_size(entry.path()) == container.size() - kIvLength);
    }
  }
  Check(outputs <= 1);
  if (!inputSeen) {
    Check(result.trashTicked && outputs == 1);
    Check(fuzz::ReadBytes(folders.trashFiles + "/" + name) == container);
    Check(fs::exists(folders.trashInfo + "/" + name + ".trashinfo"));
  }

  fuzz::EmptyFolder(folders.work);
  std::error_code ignored;
  fs::remove_all(folders.home + "/.local/share/Trash", ignored);
  return 0;
}
