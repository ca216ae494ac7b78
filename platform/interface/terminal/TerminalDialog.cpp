#include "platform/interface/terminal/TerminalDialog.h"
#include "platform/support/Translation.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";

enum class Look { Plain, Focus, Default };

struct Segment {
  std::string text;
  Look look = Look::Plain;
};
using Row = std::vector<Segment>;

size_t Cells(const Row& row) {
  size_t cells = 0;
  for (const auto& segment : row) cells += CellsOf(segment.text);
  return cells;
}

// Cuts the row to `cells` and pads it with spaces to exactly that width.
Row Fit(Row row, size_t cells) {
  Row fitted;
  size_t used = 0;
  for (auto& segment : row) {
    if (used == cells) break;
    size_t length = CellsOf(segment.text);
    if (used + length > cells) {
      segment.text = TakeCells(segment.text, cells - used);
      length = CellsOf(segment.text);
    }
    used += length;
    fitted.push_back(std::move(segment));
  }
  if (used < cells) fitted.push_back({std::string(cells - used, ' '), Look::Plain});
  return fitted;
}

std::string Draw(const Row& row, bool attributes) {
  std::string line;
  for (const auto& segment : row) {
    if (attributes && segment.look != Look::Plain) {
      line += segment.look == Look::Focus ? kReverse : kBold;
      line += segment.text;
      line += kPlain;
    } else {
      line += segment.text;
    }
  }
  return line;
}

// Splits text into lines of at most `cells` characters, at spaces where it
// can; a word longer than a line is broken. Each paragraph is escaped on its
// own, so that a newline of the text still begins a line.
std::vector<std::string> Wrap(const std::string& text, size_t cells, bool escape = true) {
  cells = std::max<size_t>(cells, 1);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view part =
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string paragraph = escape ? EscapeForTerminal(part) : std::string(part);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
      i = space == std::string::npos ? paragraph.size() : space + 1;
      std::string candidate = line.empty() ? word : line + " " + word;
      if (CellsOf(candidate) <= cells || line.empty()) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = std::move(word);
      }
      while (CellsOf(line) > cells) {  // a word longer than a line
        std::string head = TakeCells(line, cells);
        if (head.empty()) head = TakeCells(line, 2);  // a wide character in a single cell
        lines.push_back(head);
        line = line.substr(head.size());
      }
    }
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Pieces joined by two spaces, on as few lines of `cells` as they go.
std::vector<std::string> Flow(const std::vector<std::string>& pieces, size_t cells) {
  std::vector<std::string> lines(1);
  for (const auto& piece : pieces) {
    if (!lines.back().empty() && CellsOf(lines.back()) + 2 + CellsOf(piece) > cells) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += "  ";
    lines.back() += piece;
  }
  return lines;
}

}  // namespace

TerminalDialog::TerminalDialog(Style style, std::string title, std::vector<TerminalItem> items)
    : fStyle(style), fTitle(std::move(title)), fItems(std::move(items)) {
  FocusNext();
}

bool TerminalDialog::Focusable(const TerminalItem& item) {
  return item.kind != TerminalItem::Kind::Text && item.kind != TerminalItem::Kind::Progress;
}

void TerminalDialog::SetFocus(int item) {
  if (item >= 0 && item < static_cast<int>(fItems.size()) && Focusable(fItems[item])) fFocus = item;
}

void TerminalDialog::FocusNext() {
  int count = static_cast<int>(fItems.size());
  for (int step = 1; step <= count; ++step) {
    int candidate = ((fFocus < 0 ? -1 : fFocus) + step) % count;
    if (Focusable(fItems[candidate])) {
      fFocus = candidate;
      return;
    }
  }
}

void TerminalDialog::FocusPrevious() {
  int count = static_cast<int>(fItems.size());
  for (int step = 1; step <= count; ++step) {
    int candidate = (((fFocus < 0 ? 0 : fFocus) - step) % count + count) % count;
    if (Focusable(fItems[candidate])) {
      fFocus = candidate;
      return;
    }
  }
}

int TerminalDialog::DefaultButton() const {
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i].kind == TerminalItem::Kind::Button && fItems[i].isDefault) return static_cast<int>(i);
  }
  return -1;
}

TerminalAction TerminalDialog::HandleKey(const TerminalKey& key) {
  using Kind = TerminalItem::Kind;
  using Act = TerminalAction::Kind;
  const TerminalItem* focused = fFocus >= 0 ? &fItems[fFocus] : nullptr;
  auto focusedIs = [&](Kind kind) { return focused && focused->kind == kind; };
  auto lastButton = [&] {
    for (int i = static_cast<int>(fItems.size()) - 1; i >= 0; --i) {
      if (fItems[i].kind == Kind::Button) return i;
    }
    return -1;
  };

  if (fStyle == Style::Progress) {
    // One line and one thing to do: stop. Enter is not it, so that a stray
    // key does not end a long job.
    const bool stop = key.kind == TerminalKey::Kind::Escape || key.kind == TerminalKey::Kind::Interrupt;
    return stop ? TerminalAction{Act::CloseRequest, -1, {}} : TerminalAction{};
  }

  switch (key.kind) {
    case TerminalKey::Kind::Tab:
      FocusNext();
      return {Act::Redraw, fFocus, {}};
    case TerminalKey::Kind::BackTab:
      FocusPrevious();
      return {Act::Redraw, fFocus, {}};
    case TerminalKey::Kind::Enter: {
      // A focused button answers Enter itself; otherwise the default button does.
      int button = focusedIs(Kind::Button) ? fFocus : DefaultButton();
      if (button < 0) return {};
      return {Act::Click, button, {}};
    }
    case TerminalKey::Kind::Escape:
    case TerminalKey::Kind::Interrupt:
      if (fStyle == Style::Alert) {
        int button = lastButton();
        return button < 0 ? TerminalAction{} : TerminalAction{Act::Click, button, {}};
      }
      return {Act::CloseRequest, -1, {}};
    case TerminalKey::Kind::Character:
      if (focusedIs(Kind::Field)) {
        fItems[fFocus].characters += CountUtf8Characters(key.text);
        return {Act::Type, fFocus, key.text};
      }
      if (key.text == " " && focusedIs(Kind::CheckBox)) return {Act::Toggle, fFocus, {}};
      if (key.text == " " && focusedIs(Kind::Button)) return {Act::Click, fFocus, {}};
      return {};
    // The counts here follow the keys at once; the field itself has the last
    // word (the window system reads it again before drawing), so an erase is
    // asked for even when the count says the field is empty.
    case TerminalKey::Kind::Backspace:
      if (!focusedIs(Kind::Field)) return {};
      if (fItems[fFocus].characters > 0) --fItems[fFocus].characters;
      return {Act::EraseLast, fFocus, {}};
    case TerminalKey::Kind::ClearLine:
      if (!focusedIs(Kind::Field)) return {};
      fItems[fFocus].characters = 0;
      return {Act::ClearField, fFocus, {}};
  }
  return {};
}

std::vector<std::string> TerminalDialog::Render(int columns, bool attributes) const {
  if (fStyle == Style::Progress) return {RenderProgress(columns, attributes)};
  return RenderBox(columns, attributes, nullptr);
}

std::vector<std::string> TerminalDialog::RenderAnswered(int columns, const std::string& answer) const {
  return RenderBox(columns, false, &answer);
}

std::vector<std::string> TerminalDialog::RenderBox(int columns, bool attributes,
                                                   const std::string* answer) const {
  using Kind = TerminalItem::Kind;
  const bool alert = fStyle == Style::Alert;
  // Inner width: what fits between "| " and " |".
  const size_t available = columns > 4 ? static_cast<size_t>(columns - 4) : 1;
  const size_t textCells = std::min<size_t>(available, 60);
  const std::string title = EscapeForTerminal(fTitle);
  // A lone word of a window (a file's name) loses its middle rather than break.
  auto elides = [&](const TerminalItem& item) {
    return !alert && item.label.find_first_of(" \n") == std::string::npos;
  };
  auto labelOf = [](const TerminalItem& item) { return EscapeForTerminal(item.label); };
  auto face = [&](const TerminalItem& item, bool focused) {
    if (focused && !attributes) return alert ? ">" + labelOf(item) + "<" : "> " + labelOf(item) + " <";
    return alert ? "[" + labelOf(item) + "]" : "< " + labelOf(item) + " >";
  };

  // The keys, for the bottom edge.
  std::vector<std::string> hints;
  {
    int enter = fFocus >= 0 && fItems[fFocus].kind == Kind::Button ? fFocus : DefaultButton();
    if (enter >= 0) hints.push_back(Format(_("Enter: %s"), labelOf(fItems[enter]).c_str()));
    if (alert) {
      for (int i = static_cast<int>(fItems.size()) - 1; i >= 0; --i) {
        if (fItems[i].kind == Kind::Button) {
          hints.push_back(Format(_("Esc: %s"), labelOf(fItems[i]).c_str()));
          break;
        }
      }
    } else {
      hints.push_back(_("Esc: cancel"));
    }
    if (std::count_if(fItems.begin(), fItems.end(), [](auto& item) { return Focusable(item); }) > 1) {
      hints.push_back(_("Tab: next"));
    }
    if (!alert &&
        std::any_of(fItems.begin(), fItems.end(), [](auto& item) { return item.kind == Kind::CheckBox; })) {
      hints.push_back(_("Space: tick"));
    }
  }
  if (answer) hints = {"[" + EscapeForTerminal(*answer) + "]"};
  const std::string hint = Flow(hints, std::string::npos).front();

  // The width each item would like, all on one row.
  size_t inner = CellsOf(title) + 2;
  inner = std::max(inner, CellsOf(hint) + 2);
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TerminalItem& item = fItems[i];
    const size_t label = CellsOf(labelOf(item));
    switch (item.kind) {
      case Kind::Text:
        if (elides(item)) {
          inner = std::max(inner, label);
        } else {
          for (auto& line : Wrap(item.label, textCells)) inner = std::max(inner, CellsOf(line));
        }
        break;
      case Kind::Field:
        inner = std::max(inner, label + (label ? 1 : 0) + kFieldCells + 2);
        break;
      case Kind::CheckBox:
        inner = std::max(inner, label + 4);
        break;
      case Kind::Button: {
        if (answer) break;
        size_t row = 0;
        for (; i < fItems.size() && fItems[i].kind == Kind::Button; ++i) {
          row += (row ? 2 : 0) + CellsOf(face(fItems[i], false));
        }
        --i;
        inner = std::max(inner, row);
        break;
      }
      case Kind::Progress:
        break;
    }
  }
  inner = std::min(inner, available);

  // Fields whose labels fit beside them line up, as the window's entries do
  // at their common divider.
  size_t divider = 0;
  for (const auto& item : fItems) {
    if (item.kind == Kind::Field) divider = std::max(divider, CellsOf(labelOf(item)));
  }
  if (divider + 1 + kMinimumFieldCells + 2 > inner) divider = 0;

  std::vector<Row> rows;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TerminalItem& item = fItems[i];
    const bool focused = static_cast<int>(i) == fFocus && !answer;
    const Look focus = focused ? Look::Focus : Look::Plain;
    const std::string label = labelOf(item);
    switch (item.kind) {
      case Kind::Text:
        if (item.label.empty()) break;  // a message line with nothing to say takes no row
        if (elides(item)) {
          rows.push_back({{ElideMiddle(label, inner)}});
        } else {
          for (auto& line : Wrap(item.label, std::min(textCells, inner))) rows.push_back({{line}});
        }
        break;
      case Kind::Field: {
        if (answer) break;
        const std::string padded =
            divider > 0 && !label.empty() ? label + std::string(divider - CellsOf(label), ' ') : label;
        const size_t labelCells = CellsOf(padded) + (label.empty() ? 0 : 1);
        const bool oneRow = labelCells + kMinimumFieldCells + 2 <= inner;
        if (!oneRow) {
          for (auto& line : Wrap(item.label, inner)) rows.push_back({{line}});
        }
        const size_t room = oneRow ? inner - labelCells - 2 : (inner > 2 ? inner - 2 : 1);
        const size_t cells = std::min(kFieldCells, room);
        const size_t typing = cells > 1 ? cells - 1 : 1;  // one cell stays free for the cursor
        std::string shown;
        if (item.masked) {
          shown.assign(std::min(item.characters, typing), '*');
        } else {
          // The end of the text, where typing goes on.
          std::string text = EscapeForTerminal(item.text);
          shown = TakeLastCells(text, typing);
        }
        if (focused) shown += '_';
        size_t used = CellsOf(shown);
        if (used < cells) shown.append(cells - used, ' ');
        rows.push_back({{oneRow && !label.empty() ? padded + " [" : "["}, {shown, focus}, {"]"}});
        break;
      }
      case Kind::CheckBox: {
        if (answer) break;
        std::string box = item.checked ? "[x]" : "[ ]";
        box += focused && !attributes ? "_" : " ";
        // Further lines stand under the label; where that leaves too little
        // room, the box gets a row of its own and the label all the width.
        if (inner >= 20) {
          auto lines = Wrap(item.label, inner - 4);
          rows.push_back({{box + lines.front(), focus}});
          for (size_t k = 1; k < lines.size(); ++k) rows.push_back({{"    " + lines[k]}});
        } else {
          rows.push_back({{box.substr(0, 4), focus}});
          for (auto& line : Wrap(item.label, inner)) rows.push_back({{line}});
        }
        break;
      }
      case Kind::Button: {
        // A row of buttons, drawn in the order they stand in the window.
        std::vector<size_t> run;
        for (; i < fItems.size() && fItems[i].kind == Kind::Button; ++i) run.push_back(i);
        --i;
        if (answer) break;
        std::stable_sort(run.begin(), run.end(),
                         [&](size_t a, size_t b) { return fItems[a].position < fItems[b].position; });
        rows.emplace_back();
        for (size_t index : run) {
          const TerminalItem& button = fItems[index];
          const bool buttonFocused = static_cast<int>(index) == fFocus;
          std::string text = face(button, buttonFocused);
          if (!rows.back().empty() && Cells(rows.back()) + 2 + CellsOf(text) > inner) {
            rows.emplace_back();
          }
          if (!rows.back().empty()) rows.back().push_back({"  "});
          Look look = buttonFocused ? Look::Focus : button.isDefault ? Look::Default : Look::Plain;
          rows.back().push_back({text, look});
        }
        break;
      }
      case Kind::Progress:
        break;
    }
  }

  // The keys go in the bottom edge, or above it when the edge is too short.
  const bool hintInEdge = CellsOf(hint) + 2 <= inner;
  if (!hintInEdge) {
    for (auto& flowed : Flow(hints, inner)) {
      for (auto& line : Wrap(flowed, inner, false)) rows.push_back({{line}});
    }
  }

  auto edge = [&](const std::string& words) {
    // "+- words ---+" with the dashes filling the width.
    std::string label = words.empty() ? "" : " " + words + " ";
    size_t dashes = inner + 2 - std::min(inner + 2, 1 + CellsOf(label));
    return "+-" + label + std::string(dashes, '-') + "+";
  };

  std::vector<std::string> lines;
  lines.push_back(edge(title.empty() ? "" : ElideMiddle(title, inner > 2 ? inner - 2 : 0)));
  for (auto& row : rows) lines.push_back("| " + Draw(Fit(row, inner), attributes) + " |");
  lines.push_back(edge(hintInEdge ? hint : ""));
  return lines;
}

std::string TerminalDialog::RenderProgress(int columns, bool) const {
  const size_t width = columns > 1 ? static_cast<size_t>(columns) : 1;
  std::vector<std::string> pieces;  // after the title, most important first
  for (const auto& item : fItems) {
    if (item.kind != TerminalItem::Kind::Progress) continue;
    if (item.fraction >= 0) {
      const int percent = static_cast<int>(std::min(item.fraction, 1.0) * 100);
      pieces.push_back(std::to_string(percent) + "%");
    }
    if (!item.label.empty()) pieces.push_back(EscapeForTerminal(item.label));
    if (!item.text.empty()) pieces.push_back(EscapeForTerminal(item.text));
    break;
  }
  const std::string keys = _("Esc: cancel");
  const std::string title = EscapeForTerminal(fTitle);
  auto tailCells = [&] {
    size_t cells = CellsOf(keys);
    for (auto& piece : pieces) cells += CellsOf(piece) + 2;
    return cells;
  };
  // Room goes first to the title (down to a short name), then to the pieces
  // that come first.
  constexpr size_t kShortestTitle = 16;
  while (!pieces.empty() && kShortestTitle + 2 + tailCells() > width) pieces.pop_back();
  const size_t tail = tailCells();
  std::string line = ElideMiddle(title, width > tail + 2 ? width - tail - 2 : 0);
  for (auto& piece : pieces) line += "  " + piece;
  line += "  " + keys;
  return TakeCells(line, width);
}
