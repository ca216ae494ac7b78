#include "platform/app/LaunchHelpText.h"

#include <string>

#include "platform/support/TerminalText.h"
#include "platform/support/Translation.h"
#include "platform/support/Utf8.h"

std::string FormatUsageLine(const LaunchHelp& help, const std::string& programName) {
  return Format(_("Usage: %s %s"), programName.c_str(), help.usage.c_str()) + "\n";
}

namespace {

// A block of --help text as written, each line that fits kept as it is. A
// line wider than `columns` is broken, its continuation indented under its
// text: under the text after a term such as "  0      ", else under its
// start. In prose (a line at the margin, or a term's text) the part that
// did not fit joins the next line of the same paragraph, which is then
// fitted in turn; an example's line is only broken.
std::string FitToColumns(const std::string& block, size_t columns) {
  auto leading = [](const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
  };
  // Where the text after a term starts ("  0      done" gives 9), or npos.
  auto termText = [&](const std::string& line) {
    const size_t first = leading(line);
    const size_t gap = line.find("  ", first);
    if (gap == std::string::npos || line.find(' ', first) != gap) return std::string::npos;
    return line.find_first_not_of(' ', gap);
  };
  auto wide = [](std::string_view character) { return CellsOf(character) > 1; };

  std::vector<std::string> lines;
  for (size_t start = 0; start <= block.size();) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    lines.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  const bool endsWithNewline = !block.empty() && block.back() == '\n';
  if (endsWithNewline) lines.pop_back();

  std::string out;
  size_t termIndent = std::string::npos;  // that of the last term, while its text goes on
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = lines[i];
    if (termText(line) != std::string::npos)
      termIndent = termText(line);
    else if (leading(line) != termIndent)
      termIndent = std::string::npos;
    if (CellsOf(line) <= columns) {
      out += line + "\n";
      continue;
    }
    const size_t term = termText(line);
    const size_t prefix = term != std::string::npos ? term : leading(line);
    const size_t indent = CellsOf(line.substr(0, prefix));
    const std::string text = line.substr(prefix);
    const auto wrapped = WrapToCells(text, std::max<size_t>(columns > indent ? columns - indent : 0, 20));
    out += line.substr(0, prefix) + wrapped.front() + "\n";
    std::string rest = text.substr(std::min(wrapped.front().size(), text.size()));
    rest.erase(0,
               rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    if (rest.empty()) continue;
    const bool prose = prefix == 0 || term != std::string::npos || prefix == termIndent;
    const bool joins = prose && i + 1 < lines.size() && !lines[i + 1].empty() &&
                       leading(lines[i + 1]) == prefix && termText(lines[i + 1]) == std::string::npos;
    if (joins) {
      // The rest goes before the next line's text, with a space unless
      // either side is CJK, which has none between words.
      const std::string next = lines[i + 1].substr(prefix);
      const bool tight = wide(std::string_view(rest).substr(rest.size() - LastUtf8CharacterLength(rest))) ||
                         wide(std::string_view(next).substr(0, Utf8CharacterLength(next)));
      lines[i + 1] = std::string(indent, ' ') + rest + (tight ? "" : " ") + next;
      continue;
    }
    for (const auto& piece : WrapToCells(rest, std::max<size_t>(columns > indent ? columns - indent : 0, 20)))
      out += std::string(indent, ' ') + piece + "\n";
  }
  if (!endsWithNewline && !out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::string FormatLaunchHelp(const LaunchHelp& help, const std::string& programName, size_t columns) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : help.options) {
    std::string left = option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
    left += "--" + option.name;
    if (!option.value.empty()) left += " " + option.value;
    rows.emplace_back(std::move(left), _(option.help.c_str()));
  }
  rows.emplace_back("    --help", _("show this help and exit"));
  rows.emplace_back("    --version", _("show the version and exit"));
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, CellsOf(row.first));
  // The descriptions in one column, wrapped by the cells they take (a CJK
  // character takes two); on a very narrow terminal they keep some room.
  // On a terminal too narrow for both columns, each description goes below its option.
  const size_t column = 2 + width + 2;
  const bool below = columns < column + 20;
  const size_t indent = below ? 8 : column;
  const size_t room = std::max<size_t>(columns > indent ? columns - indent : 0, 20);
  std::string out =
      FormatUsageLine(help, programName) + FitToColumns(help.text, columns) + "\n" + _("Options:") + "\n";
  for (const auto& [left, right] : rows) {
    const auto lines = WrapToCells(right, room);
    if (below)
      out += "  " + left + "\n" + std::string(indent, ' ') + lines.front() + "\n";
    else
      out += "  " + left + std::string(column - 2 - CellsOf(left), ' ') + lines.front() + "\n";
    for (size_t i = 1; i < lines.size(); ++i) out += std::string(indent, ' ') + lines[i] + "\n";
  }
  if (!help.epilogue.empty()) out += "\n" + FitToColumns(help.epilogue, columns);
  return out;
}
