// A fresh, empty folder for one test, removed with everything in it when the
// object goes; and reading a whole file back.
//
//   TempFolder work("tool-test");   // /tmp/tool-test-XXXXXX, mode 0700
//   work.Path(), work / "input"     // its real path (symbolic links resolved)
//   ReadFile(work.Path() / "input") // every byte of a file; "" when it does not open
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "vaultpair-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return fPath; }
  std::string operator/(std::string_view name) const { return fPath + "/" + std::string(name); }

 private:
  std::string fPath;
};

std::string ReadFile(const std::filesystem::path& path);
