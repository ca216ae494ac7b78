// What one file argument names, for every door that takes them: the
// application's command line and the file-manager actions decode file://
// URIs by the same rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether argument is written as a URI: a scheme (no slash in it) followed
// by "://". Anything else, "notes:2024.txt" included, is a path.
bool IsUriArgument(std::string_view argument);

// The local path argument names: the argument itself for a path, the
// percent-decoded path of a file:// URI whose host is empty or "localhost".
// nullopt for an empty argument, any other scheme, another host, or a
// malformed URI (bad escapes, an escaped slash or zero byte, a fragment);
// then *why, when given, says which.
std::optional<std::string> LocalPathFromArgument(std::string_view argument, std::string* why = nullptr);
