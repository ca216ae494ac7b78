// Helper for the fault-injection tests: makes five one-byte writes to a new
// file in the folder given as argument and prints how each went, so a test
// can check what VAULTPAIR_FAULT armed when this process started.
#include <cstdio>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "platform/storage/FaultInjection.h"
#include "platform/support/Errors.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("pending %d\n", FaultInjection::Pending());
  BDirectory directory(argv[1]);
  BFile file;
  if (directory.CreateFile("probe", &file) != B_OK) return 1;
  for (int i = 0; i < 5; ++i) {
    ssize_t result = file.Write("x", 1);
    std::printf("write %d %s\n", i, result == 1 ? "ok" : StatusText(static_cast<status_t>(result)).c_str());
  }
  return 0;
}
