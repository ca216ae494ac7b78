#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What one file-manager action asks for: run `tool` once on all the selected
// `files` (absolute paths), in order, each output going next to its file.
//
// The command line the action files use:
//   vaultpair-action TOOL [--folder DIR] [--selection-env VAR] [--] ITEM...
// An ITEM is a path (relative ones are taken from the working folder) or a
// file:// URI. With --selection-env the selection is read from the named
// variable, one absolute path a line, as the script-running file managers
// set it; the ITEMs are used instead when a line names nothing (a file name
// that itself holds a newline cannot survive the one-path-a-line form).
// --folder (the window's folder, which older action files pass) is accepted
// and not used: the output belongs next to the file the user picked.
// For decrypt, a selected file whose name does not end in ".cs1" or ".cs2" (any case)
// is not a container: it goes to `skipped`, as the script-running file
// managers offer a script for every selection.
class ActionRequest {
 public:
  using Environment = std::function<std::optional<std::string>(const std::string& name)>;

  // Returns the request, or nothing with `error` set when the command line is wrong.
  static std::optional<ActionRequest> Parse(const std::vector<std::string>& args,
                                            const std::string& workingFolder, const Environment& environment,
                                            std::string& error);

  std::string tool;  // "encrypt" or "decrypt"
  std::vector<std::string> files;
  std::vector<std::string> skipped;
};
