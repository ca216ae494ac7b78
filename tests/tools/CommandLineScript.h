// Command-line cases as data: each file under tests/tools/command-line/ is a
// small script that sets up files, runs the real tools as a script would (no
// window system), and checks what they did, so that a new case needs no C++.
// The format is in tests/tools/command-line/README.md.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/RunTool.h"

class CommandLineScript {
 public:
  struct Folders {
    std::filesystem::path home;  // "~/" in a script
    std::filesystem::path work;  // where names without "~/" live, and where the tools run
    std::filesystem::path config, data;
    std::filesystem::path trashFiles;
  };
  // Called for every check that fails, with the script line it came from.
  using Report = std::function<void(int line, const std::string& what)>;

  CommandLineScript(std::filesystem::path script, Folders folders, std::map<std::string, std::string> tools,
                    Report report);

  // Runs the script from its first line to its last; false when it could not
  // be read or a line is malformed (reported too).
  bool Run();

 private:
  void Step(int line, const std::vector<std::string>& words);
  void Check(int line, const std::string& verb, const std::vector<std::string>& arguments);
  std::filesystem::path Place(const std::string& name) const;
  std::string Expand(const std::string& word) const;

  std::filesystem::path fScript;
  Folders fFolders;
  std::map<std::string, std::string> fTools;  // "encrypt" -> the tool file
  Report fReport;
  std::string fInput;  // standard input of the next run
  ToolResult fLast;
  bool fRan = false;
  bool fMalformed = false;
};
