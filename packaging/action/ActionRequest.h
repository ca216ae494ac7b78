#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What one file-manager action asks the add-on host to do: run `tool` on the
// selected `files` (absolute paths) with `folder`, the folder of the window
// the user acted in.
//
// The command line the action files use:
//   vaultpair-action TOOL [--folder DIR] [--selection-env VAR] [--] ITEM...
// An ITEM is a path (relative ones are taken from the working folder) or a
// file:// URI. With --selection-env the selection is read from the named
// variable, one absolute path a line, as the script-running file managers
// set it; the ITEMs are used instead when a line names nothing (a file name
// that itself holds a newline cannot survive the one-path-a-line form).
// The folder is --folder when it names a directory, else the working folder
// for scripts (--selection-env), else the folder of the first selected file.
class ActionRequest {
public:
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    // Returns the request, or nothing with `error` set when the command line is wrong.
    static std::optional<ActionRequest> Parse(const std::vector<std::string>& args,
                                              const std::string& workingFolder,
                                              const Environment& environment, std::string& error);

    std::string tool;  // "encrypt" or "decrypt"
    std::string folder;
    std::vector<std::string> files;
};
