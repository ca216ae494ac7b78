// A small file built exactly like the tools, with what a tool needs of the
// C++ runtime: a static constructor, a thread, an exception. As a program it
// prints what it saw; as an add-on it writes the same report into the file
// named by VAULTPAIR_PROBE_REPORT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"

namespace {

struct ConstructedAtLoad {
  ConstructedAtLoad() : ran(true) {}
  bool ran;
};
ConstructedAtLoad gConstructed;

std::string RuntimeReport() {
  std::string caught;
  std::thread worker([&] {
    try {
      throw std::runtime_error("thrown on a thread");
    } catch (const std::exception& e) {
      caught = e.what();
    }
  });
  worker.join();
  return std::string("constructor ") + (gConstructed.ran ? "ran" : "missing") + "\ncaught " + caught + "\n";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void process_refs(entry_ref dir, BMessage* message,
                                                                    void* reserved) {
  std::string report = RuntimeReport();
  report += std::string("thread ") + (gettid() == getpid() ? "main" : "own") + "\n";
  report += "dir " + dir.Path() + "\n";
  report += std::string("reserved ") + (reserved == nullptr ? "null" : "set") + "\n";
  type_code type = 0;
  int32 count = 0;
  if (message->GetInfo("refs", &type, &count) != B_OK) {
    report += "no refs\n";
  } else {
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) report += "ref " + ref.Path() + "\n";
  }
  const char* reportPath = std::getenv("VAULTPAIR_PROBE_REPORT");
  if (reportPath == nullptr) return;
  if (FILE* out = std::fopen(reportPath, "w")) {
    std::fputs(report.c_str(), out);
    std::fclose(out);
  }
}

int main(int argc, char**) {
  std::fputs(RuntimeReport().c_str(), stdout);
  std::printf("arguments %d\n", argc - 1);
  return 7;
}
