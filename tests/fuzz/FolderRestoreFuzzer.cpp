// Any bytes as the tar a folder's container holds, restored into a part
// folder: whatever they hold, nothing is made outside it, and what is made
// inside is only folders, files without set-id bits and links that stay in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/BDirectory.h"
#include "tests/fuzz/FuzzHome.h"
#include "tools/common/ArchivePath.h"
#include "tools/common/FolderRestore.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every entry below top, checked; read-only folders made writable so that
// the next input starts from an empty home.
void CheckTree(const fs::path& top) {
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    Check(::lstat(it->path().c_str(), &st) == 0);
    Check(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    Check((st.st_mode & 07000) == 0);
    Check(st.st_uid == ::getuid());
    if (S_ISDIR(st.st_mode)) ::chmod(it->path().c_str(), 0700);
    if (S_ISLNK(st.st_mode))
      Check(LinkStaysInside(fs::read_symlink(it->path()).string(), static_cast<size_t>(it.depth())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path home = fuzz::Home();
  const fs::path parent = home / "restore";
  fs::create_directories(parent / "part");
  fs::create_directories(parent / "outside");
  {
    const int folder = ::open((parent / "part").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(folder >= 0);
    FolderRestore restore;
    int writeEnd = -1;
    Check(restore.Start(folder, 022, 0700, &writeEnd) == B_OK);
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::write(writeEnd, data + sent, size - sent);
      if (n <= 0) break;  // the restore stopped and closed its end
      sent += static_cast<size_t>(n);
    }
    ::close(writeEnd);
    const FolderRestore::Result result = restore.Finish();
    Check(result.Ok() || !result.problem.empty() || result.status != B_OK);
    ::close(folder);
  }
  // Nothing beside the part folder, nothing in the folder outside it.
  size_t names = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
    ++names;
    Check(entry.path().filename() == "part" || entry.path().filename() == "outside");
  }
  Check(names == 2 && fs::is_empty(parent / "outside"));
  ::chmod((parent / "part").c_str(), 0700);
  CheckTree(parent / "part");
  fs::remove_all(parent);
  return 0;
}
