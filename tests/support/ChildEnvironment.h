// What a test hands to exec for a child process: its environment (this
// process's own, with some variables replaced) and the pointer arrays exec
// takes. Built before fork(): the child of a threaded test may only call
// async-signal-safe functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

// This process's environment with each named variable set to its value, or
// removed when the value is empty; a later entry of one name wins.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes);

// The null-terminated array of pointers into strings that exec takes; valid
// while strings lives unchanged.
std::vector<char*> ExecPointers(std::vector<std::string>& strings);
