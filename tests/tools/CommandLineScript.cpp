/*
 * Interprets a small test language line by line: Run splits a line with Words, Step sets up files
 * or starts a tool, and verbs Step does not handle go on to Check, which compares the latest run's
 * result or the state of the folders. fInput carries text from a stdin line to the next run, and
 * fLast carries that run's result to the checks after it, so the order of lines matters. A failed
 * check is only reported, while an exception marks its line as malformed; neither stops the lines
 * that follow.
 */
#include "tests/tools/CommandLineScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A line's words: bare words split at blanks, double-quoted ones with C's
// escapes (\n \t \r \0 \\ \" \xNN); "#" outside quotes starts a comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    // Reached only at the start of a word, so a#b stays one bare word.
    if (line[at] == '#') break;
    std::string word;
    if (line[at] != '"') {
      size_t end = line.find_first_of(" \t", at);
      word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? line.size() : end;
      words.push_back(word);
      continue;
    }
    for (++at;; ++at) {
      if (at >= line.size()) throw std::runtime_error("a quoted word is not closed");
      char c = line[at];
      if (c == '"') break;
      if (c != '\\') {
        word += c;
        continue;
      }
      if (++at >= line.size()) throw std::runtime_error("a backslash ends the line");
      switch (line[at]) {
        case 'n':
          word += '\n';
          break;
        case 't':
          word += '\t';
          break;
        case 'r':
          word += '\r';
          break;
        case '0':
          word += '\0';
          break;
        case '\\':
          word += '\\';
          break;
        case '"':
          word += '"';
          break;
        case 'x': {
          if (at + 2 >= line.size()) throw std::runtime_error("\\x needs two hex digits");
          // For \x1b, at is on the x, substr takes "1b" and the byte is 27; at then rests on the b
          // and the loop's ++at moves past it. If no hex number can be read, stoi throws and Run
          // reports the line.
          word += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
          at += 2;
          break;
        }
        default:
          throw std::runtime_error(std::string("unknown escape \\") + line[at]);
      }
    }
    // Steps over the closing quote. An empty pair of quotes still gives a word, an empty one,
    // which is how a script names empty text.
    ++at;
    words.push_back(word);
  }
  return words;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text.empty() ? "(nothing)" : text;
}

// What a report shows of a text: its bytes, with the invisible ones escaped.
std::string Shown(const std::string& text) {
  std::string shown = "\"";
  for (char c : text) {
    // The cast below keeps bytes from 0x80 up out of the control branch where char is signed, so
    // UTF-8 passes unchanged; a tab becomes \x09.
    if (c == '\n')
      shown += "\\n";
    else if (c == '"' || c == '\\')
      shown += std::string("\\") + c;
    else if (static_cast<unsigned char>(c) < 0x20)
      shown += "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 0xf]) + "0123456789abcdef"[c & 0xf];
    else
      shown += c;
  }
  return shown + "\"";
}

}  // namespace

CommandLineScript::CommandLineScript(fs::path script, Folders folders,
                                     std::map<std::string, std::string> tools, Report report)
    : fScript(std::move(script)),
      fFolders(std::move(folders)),
      fTools(std::move(tools)),
      fReport(std::move(report)) {}

bool CommandLineScript::Run() {
  std::ifstream in(fScript);
  if (!in) {
    fReport(0, "the script cannot be read");
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    try {
      std::vector<std::string> words = Words(line);
      if (!words.empty()) Step(number, words);
    } catch (const std::exception& problem) {
      fReport(number, std::string("malformed line: ") + problem.what());
      fMalformed = true;
    }
  }
  // Reported at the last line's number without changing the result: false stands for malformed
  // lines, and failed checks show only through fReport.
  if (!fRan) fReport(number, "the script runs no tool");
  return !fMalformed;
}

fs::path CommandLineScript::Place(const std::string& name) const {
  // Searching back from position 0 tests for a prefix: "~/a/b" becomes a/b under home, while "~"
  // alone is a name in the work folder.
  if (name.rfind("~/", 0) == 0) return fFolders.home / name.substr(2);
  return fFolders.work / name;
}

std::string CommandLineScript::Expand(const std::string& word) const {
  // Other words, options included, pass as written. Relative names still agree with Place, because
  // the tool runs in fFolders.work.
  return word.rfind("~/", 0) == 0 ? Place(word).string() : word;
}

void CommandLineScript::Step(int line, const std::vector<std::string>& words) {
  const std::string& verb = words[0];
  const std::vector<std::string> arguments(words.begin() + 1, words.end());
  auto need = [&](size_t low, size_t high) {
    if (arguments.size() < low || arguments.size() > high)
      throw std::runtime_error("wrong number of words for " + verb);
  };
  if (verb == "file") {
    need(2, 3);
    const fs::path path = Place(arguments[0]);
    // The temporary stream closes at the end of this statement, before the mode is set, so a file
    // can get its content and then lose write permission. The content is the last word whether or
    // not a mode comes before it; the mode is octal, so 600 means owner read and write.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << arguments.back();
    if (arguments.size() == 3)
      fs::permissions(path, static_cast<fs::perms>(std::stoi(arguments[1], nullptr, 8)));
  } else if (verb == "mkdir") {
    need(1, 1);
    fs::create_directories(Place(arguments[0]));
  } else if (verb == "rm") {
    need(1, 1);
    // Takes a whole folder tree too, and a name that does not exist is no error.
    fs::remove_all(Place(arguments[0]));
  } else if (verb == "stdin") {
    need(1, 1);
    fInput = arguments[0];
  } else if (verb == "run") {
    need(1, 64);
    auto tool = fTools.find(arguments[0]);
    if (tool == fTools.end()) throw std::runtime_error("unknown tool '" + arguments[0] + "'");
    ToolRun run({tool->second});
    for (size_t i = 1; i < arguments.size(); ++i) run.argv.push_back(Expand(arguments[i]));
    run.env = {{"HOME", fFolders.home.string()},
               {"XDG_CONFIG_HOME", fFolders.config.string()},
               {"XDG_DATA_HOME", fFolders.data.string()},
               {"DISPLAY", ""},
               {"WAYLAND_DISPLAY", ""},
               {"VAULTPAIR_WINDOW_SYSTEM", ""}};
    run.workingDirectory = fFolders.work.string();
    // Taking the text empties fInput, so it feeds one run only and a later run without its own
    // stdin line gets empty input.
    run.input = std::exchange(fInput, "");
    fLast = RunTool(run);
    fRan = true;
  } else {
    // Checks need a result in fLast. An unknown verb also ends up here, so before the first run it
    // gets this message, not the one from Check.
    if (!fRan) throw std::runtime_error("'" + verb + "' before any run");
    Check(line, verb, arguments);
  }
}

void CommandLineScript::Check(int line, const std::string& verb, const std::vector<std::string>& arguments) {
  auto fail = [&](const std::string& what) {
    fReport(line, what + "\n  exit " + std::to_string(fLast.exitCode) + "\n  stdout " + Shown(fLast.out) +
                      "\n  stderr " + Shown(fLast.err));
  };
  auto stream = [&](const std::string& name) -> const std::string& {
    return name == "stdout" ? fLast.out : fLast.err;
  };
  if (verb == "status") {
    if (arguments.size() != 1) throw std::runtime_error("status takes one number");
    if (fLast.exitCode != std::stoi(arguments[0])) fail("the status is not " + arguments[0]);
  } else if ((verb == "stdout" || verb == "stderr") && arguments.size() == 1) {
    // With one argument the whole stream must match, final newline included; "has" and "lines" act
    // as keywords only when a second argument follows.
    if (stream(verb) != arguments[0]) fail(verb + " is not " + Shown(arguments[0]));
  } else if ((verb == "stdout" || verb == "stderr") && arguments.size() == 2 && arguments[0] == "has") {
    if (stream(verb).find(arguments[1]) == std::string::npos)
      fail(verb + " does not hold " + Shown(arguments[1]));
  } else if ((verb == "stdout" || verb == "stderr") && arguments.size() == 2 && arguments[0] == "lines") {
    const std::string& text = stream(verb);
    // Counts newline characters, so "a\nb" has 1 line and "a\nb\n" has 2.
    const long lines = std::count(text.begin(), text.end(), '\n');
    if (lines != std::stol(arguments[1])) fail(verb + " does not have " + arguments[1] + " lines");
  } else if (verb == "entries" || verb == "trash") {
    // Sorted like the result of Entries, so a script may list names in any order. The lists must
    // match exactly, and no names at all means the folder must be empty.
    std::vector<std::string> expected = arguments;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = Entries(verb == "entries" ? fFolders.work : fFolders.trashFiles);
    if (found != expected)
      fail((verb == "entries" ? "the folder holds " : "the Trash holds ") + Joined(found));
  } else if (verb == "content" && arguments.size() == 2) {
    const fs::path path = Place(arguments[0]);
    // Tested first because ReadAll gives empty text for a missing file, which would pass for an
    // empty one.
    if (!fs::exists(path))
      fail(arguments[0] + " does not exist");
    else if (ReadAll(path) != arguments[1])
      fail(arguments[0] + " holds " + Shown(ReadAll(path)));
  } else {
    throw std::runtime_error("unknown check '" + verb + "'");
  }
}
