// A fresh, empty home directory for one test.
//
//   TempHome home;                     // HOME=/tmp/vaultpair-home-XXXXXX
//   home.Path()                        // that directory
//   home.ConfigHome()                  // $HOME/.config       (XDG_CONFIG_HOME)
//   home.DataHome()                    // $HOME/.local/share  (XDG_DATA_HOME)
//
// The constructor makes the directory (mode 0700) and sets HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME in the process
// environment, so the test and every child it starts see only this home. The
// XDG folders are not created: code under test must cope with their absence
// (pass CreateXdgDirectories::Yes to have them made). The destructor puts the
// earlier environment back and removes the whole tree. The real home is
// never touched. One TempHome at a time per process.
#pragma once

#include <optional>
#include <string>

class TempHome {
 public:
  enum class CreateXdgDirectories { No, Yes };

  explicit TempHome(CreateXdgDirectories create = CreateXdgDirectories::No);
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& Path() const { return fPath; }
  std::string ConfigHome() const { return fPath + "/.config"; }
  std::string DataHome() const { return fPath + "/.local/share"; }

 private:
  struct SavedVariable {
    const char* name;
    std::optional<std::string> value;
  };

  std::string fPath;
  SavedVariable fSaved[4] = {
      {"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DATA_HOME", {}}, {"XDG_CACHE_HOME", {}}};
};
