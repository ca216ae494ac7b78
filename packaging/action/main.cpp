// vaultpair-action: the one command every file-manager action runs. It turns
// what the file manager hands over (paths, URIs, a selection variable, a
// folder) into the add-on host's argument list and replaces itself with the
// host, so no shell ever sees a file name.
#include "packaging/action/ActionRequest.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#ifndef VAULTPAIR_TOOLS_FROM_ACTION
#error "VAULTPAIR_TOOLS_FROM_ACTION: the tools' folder relative to this program's folder"
#endif

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code failure;
    const std::string workingFolder = std::filesystem::current_path(failure).string();
    if (failure) {
        std::cerr << "vaultpair-action: cannot read the working folder: " << failure.message() << "\n";
        return 1;
    }
    std::string error;
    const auto request = ActionRequest::Parse(
        args, workingFolder,
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        error);
    if (!request) {
        std::cerr << "vaultpair-action: " << error << "\n"
                  << "usage: vaultpair-action encrypt|decrypt [--folder DIR] [--selection-env VAR] [--] FILE...\n";
        return 2;
    }
    // Nothing selected (or a folder that is not local): nothing to do.
    if (request->files.empty())
        return 0;

    // Found next to this program, so an installed tree can be moved as a whole.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        std::cerr << "vaultpair-action: cannot find its own location: " << failure.message() << "\n";
        return 1;
    }
    const auto here = self.parent_path();
    const std::string host = (here / "vaultpair-addon-host").string();
    const std::string tool = (here / VAULTPAIR_TOOLS_FROM_ACTION / request->tool).lexically_normal().string();

    std::vector<char*> hostArgs;
    std::vector<std::string> storage{host, tool, request->folder};
    storage.insert(storage.end(), request->files.begin(), request->files.end());
    for (auto& arg : storage)
        hostArgs.push_back(arg.data());
    hostArgs.push_back(nullptr);
    execv(host.c_str(), hostArgs.data());
    std::cerr << "vaultpair-action: cannot start " << host << ": " << std::strerror(errno) << "\n";
    return 127;
}
