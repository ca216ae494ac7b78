/*
 * Builds what exec takes: one function merges changes into a copy of environ, the other makes the
 * pointer array over such strings.
 */
#include "tests/support/ChildEnvironment.h"

#include <map>
#include <string_view>

extern char** environ;

std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
  // The map keeps the first entry it meets for a name, so reading A=1, A=2 backwards leaves A=2.
  const std::map<std::string, std::string> byName(changes.rbegin(), changes.rend());  // the last one wins
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    // Drops inherited entries for each changed name, so an empty value, skipped below, removes the
    // variable.
    if (byName.count(std::string(item.substr(0, item.find('=')))) == 0) result.emplace_back(item);
  }
  for (const auto& [name, value] : byName)
    if (!value.empty()) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> ExecPointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
