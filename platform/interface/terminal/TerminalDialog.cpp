#include "platform/interface/terminal/TerminalDialog.h"
#include "platform/support/Translation.h"
#include "platform/support/Utf8.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";
constexpr const char* kWarning = "\x1b[1;31m";
constexpr const char* kSelected = "\x1b[1;7m";

enum class Look { Plain, Focus, Default, Warning, Selected };

const char* Sequence(Look look) {
  switch (look) {
    case Look::Focus:
      return kReverse;
    case Look::Default:
      return kBold;
    case Look::Warning:
      return kWarning;
    case Look::Selected:
      return kSelected;
    case Look::Plain:
      break;
  }
  return "";
}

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
      line += Sequence(segment.look);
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
  // An alert starts on its default button, so that Enter means the same
  // as in every other window system's alert.
  if (fStyle == Style::Alert) SetFocus(DefaultButton());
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
    if (key.kind == TerminalKey::Kind::Interrupt) return {Act::Interrupt, -1, {}};
    return key.kind == TerminalKey::Kind::Escape ? TerminalAction{Act::CloseRequest, -1, {}}
                                                 : TerminalAction{};
  }

  switch (key.kind) {
    case TerminalKey::Kind::Tab:
      FocusNext();
      return {Act::Redraw, fFocus, {}};
    case TerminalKey::Kind::BackTab:
      FocusPrevious();
      return {Act::Redraw, fFocus, {}};
    case TerminalKey::Kind::Enter: {
      // A window's Enter follows the kit's rule, which the window system has.
      if (fStyle == Style::Window) return {Act::Enter, fFocus, {}};
      // A focused button answers Enter itself; otherwise the default button does.
      int button = focusedIs(Kind::Button) ? fFocus : DefaultButton();
      if (button < 0) return {};
      return {Act::Click, button, {}};
    }
    case TerminalKey::Kind::Interrupt:
      return {Act::Interrupt, -1, {}};
    case TerminalKey::Kind::Escape:
      if (fStyle == Style::Alert) {
        int button = lastButton();
        return button < 0 ? TerminalAction{} : TerminalAction{Act::Click, button, {}};
      }
      return {Act::CloseRequest, -1, {}};
    case TerminalKey::Kind::Character:
      if (focusedIs(Kind::Field)) {
        TerminalItem& field = fItems[fFocus];
        // Over a whole selection, typing replaces the text.
        if (field.selected) field.characters = 0;
        field.selected = false;
        field.characters += CountUtf8Characters(key.text);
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
      if (fItems[fFocus].selected) fItems[fFocus].characters = 0;
      fItems[fFocus].selected = false;
      if (fItems[fFocus].characters > 0) --fItems[fFocus].characters;
      return {Act::EraseLast, fFocus, {}};
    case TerminalKey::Kind::ClearLine:
      if (!focusedIs(Kind::Field)) return {};
      fItems[fFocus].characters = 0;
      fItems[fFocus].selected = false;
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

// Lays out and draws a window or an alert as a box of rows, one part at a
// time: the key hints, the width, the rows of each kind of item, the edges.
class BoxRenderer {
 public:
  BoxRenderer(const TerminalDialog& dialog, int columns, bool attributes, const std::string* answer)
      : fDialog(dialog),
        fItems(dialog.fItems),
        fAlert(dialog.fStyle == TerminalDialog::Style::Alert),
        fAttributes(attributes),
        fAnswer(answer),
        fAvailable(columns > 4 ? static_cast<size_t>(columns - 4) : 1),  // between "| " and " |"
        fTextCells(std::min<size_t>(fAvailable, 60)),
        fTitle(EscapeForTerminal(dialog.fTitle)) {}

  std::vector<std::string> Render() {
    const std::vector<std::string> hints = KeyHints();
    const std::string hint = Flow(hints, std::string::npos).front();
    fInner = std::min(std::max(WidestItem(), std::max(CellsOf(fTitle), CellsOf(hint)) + 2), fAvailable);
    fDivider = CommonDivider();
    std::vector<Row> rows;
    for (size_t i = 0; i < fItems.size(); ++i) AddRows(i, rows);
    // The keys go in the bottom edge, or above it when the edge is too short.
    const bool hintInEdge = CellsOf(hint) + 2 <= fInner;
    if (!hintInEdge) {
      for (auto& flowed : Flow(hints, fInner)) {
        for (auto& line : Wrap(flowed, fInner, false)) rows.push_back({{line}});
      }
    }
    std::vector<std::string> lines;
    lines.push_back(Edge(fTitle.empty() ? "" : ElideMiddle(fTitle, fInner > 2 ? fInner - 2 : 0)));
    for (auto& row : rows) lines.push_back("| " + Draw(Fit(row, fInner), fAttributes) + " |");
    lines.push_back(Edge(hintInEdge ? hint : ""));
    return lines;
  }

 private:
  using Kind = TerminalItem::Kind;

  bool Focused(size_t item) const { return static_cast<int>(item) == fDialog.fFocus && !fAnswer; }
  static std::string LabelOf(const TerminalItem& item) { return EscapeForTerminal(item.label); }
  // A lone word of a window (a file's name) loses its middle rather than break.
  bool Elides(const TerminalItem& item) const {
    return !fAlert && LabelOf(item).find_first_of(" \n") == std::string::npos;
  }
  // A window's line shows a newline escaped; an alert's text keeps its paragraphs.
  std::vector<std::string> TextLines(const TerminalItem& item, size_t cells) const {
    return item.oneLine ? Wrap(LabelOf(item), cells, false) : Wrap(item.label, cells);
  }
  std::string Face(const TerminalItem& item, bool focused) const {
    if (focused && !fAttributes) return fAlert ? ">" + LabelOf(item) + "<" : "> " + LabelOf(item) + " <";
    return fAlert ? "[" + LabelOf(item) + "]" : "< " + LabelOf(item) + " >";
  }
  // The buttons from item on, in a row.
  std::vector<size_t> ButtonRun(size_t item) const {
    std::vector<size_t> run;
    for (; item < fItems.size() && fItems[item].kind == Kind::Button; ++item) run.push_back(item);
    return run;
  }

  std::vector<std::string> KeyHints() const {
    if (fAnswer) return {"[" + EscapeForTerminal(*fAnswer) + "]"};
    std::vector<std::string> hints;
    const int focus = fDialog.fFocus;
    const int enter = focus >= 0 && fItems[static_cast<size_t>(focus)].kind == Kind::Button
                          ? focus
                          : fDialog.DefaultButton();
    if (!fDialog.fEnterHint.empty()) {
      hints.push_back(Format(_("Enter: %s"), EscapeForTerminal(fDialog.fEnterHint).c_str()));
    } else if (enter >= 0) {
      hints.push_back(Format(_("Enter: %s"), LabelOf(fItems[static_cast<size_t>(enter)]).c_str()));
    }
    if (fAlert) {
      for (auto item = fItems.rbegin(); item != fItems.rend(); ++item) {
        if (item->kind == Kind::Button) {
          hints.push_back(Format(_("Esc: %s"), LabelOf(*item).c_str()));
          break;
        }
      }
    } else {
      hints.push_back(_("Esc: cancel"));
    }
    if (std::count_if(fItems.begin(), fItems.end(),
                      [](auto& item) { return TerminalDialog::Focusable(item); }) > 1) {
      hints.push_back(_("Tab: next"));
    }
    if (!fAlert &&
        std::any_of(fItems.begin(), fItems.end(), [](auto& item) { return item.kind == Kind::CheckBox; })) {
      hints.push_back(_("Space: tick"));
    }
    return hints;
  }

  // The width the items would like, each on one row.
  size_t WidestItem() const {
    size_t inner = 0;
    for (size_t i = 0; i < fItems.size(); ++i) {
      const TerminalItem& item = fItems[i];
      const size_t label = CellsOf(LabelOf(item));
      switch (item.kind) {
        case Kind::Text:
          if (Elides(item)) {
            inner = std::max(inner, label);
          } else {
            for (auto& line : TextLines(item, fTextCells)) inner = std::max(inner, CellsOf(line));
          }
          break;
        case Kind::Field:
          inner = std::max(inner, label + (label ? 1 : 0) + TerminalDialog::kFieldCells + 2);
          break;
        case Kind::CheckBox:
          inner = std::max(inner, label + 4);
          break;
        case Kind::Button: {
          const std::vector<size_t> run = ButtonRun(i);
          i += run.size() - 1;
          if (fAnswer) break;
          size_t row = 0;
          for (size_t button : run) row += (row ? 2 : 0) + CellsOf(Face(fItems[button], false));
          inner = std::max(inner, row);
          break;
        }
        case Kind::Progress:
          break;
      }
    }
    return inner;
  }

  // Fields whose labels fit beside them line up, as the window's entries do
  // at their common divider.
  size_t CommonDivider() const {
    size_t divider = 0;
    for (const auto& item : fItems) {
      if (item.kind == Kind::Field) divider = std::max(divider, CellsOf(LabelOf(item)));
    }
    return divider + 1 + TerminalDialog::kMinimumFieldCells + 2 > fInner ? 0 : divider;
  }

  // The rows of item i (of a run of buttons when it starts one).
  void AddRows(size_t& i, std::vector<Row>& rows) const {
    const TerminalItem& item = fItems[i];
    switch (item.kind) {
      case Kind::Text:
        TextRows(item, rows);
        break;
      case Kind::Field:
        if (!fAnswer) rows.push_back(FieldRow(i, rows));
        break;
      case Kind::CheckBox:
        if (!fAnswer) CheckBoxRows(i, rows);
        break;
      case Kind::Button: {
        const std::vector<size_t> run = ButtonRun(i);
        i += run.size() - 1;
        if (!fAnswer) ButtonRows(run, rows);
        break;
      }
      case Kind::Progress:
        break;
    }
  }

  void TextRows(const TerminalItem& item, std::vector<Row>& rows) const {
    if (item.label.empty()) return;  // a message line with nothing to say takes no row
    const Look look = item.warning ? Look::Warning : Look::Plain;
    if (Elides(item)) {
      rows.push_back({{ElideMiddle(LabelOf(item), fInner), look}});
      return;
    }
    for (auto& line : TextLines(item, std::min(fTextCells, fInner))) rows.push_back({{line, look}});
  }

  // The field's row, after the rows its label takes when it does not fit beside it.
  Row FieldRow(size_t i, std::vector<Row>& rows) const {
    const TerminalItem& item = fItems[i];
    const bool focused = Focused(i);
    const std::string label = LabelOf(item);
    const std::string padded =
        fDivider > 0 && !label.empty() ? label + std::string(fDivider - CellsOf(label), ' ') : label;
    const size_t labelCells = CellsOf(padded) + (label.empty() ? 0 : 1);
    const bool oneRow = labelCells + TerminalDialog::kMinimumFieldCells + 2 <= fInner;
    if (!oneRow) {
      for (auto& line : Wrap(item.label, fInner)) rows.push_back({{line}});
    }
    const size_t room = oneRow ? fInner - labelCells - 2 : (fInner > 2 ? fInner - 2 : 1);
    const size_t cells = std::min(TerminalDialog::kFieldCells, room);
    const size_t typing = cells > 1 ? cells - 1 : 1;  // one cell stays free for the cursor
    std::string shown;
    if (item.masked) {
      shown.assign(std::min(item.characters, typing), '*');
    } else {
      // The end of the text, where typing goes on.
      shown = TakeLastCells(EscapeForTerminal(item.text), typing);
    }
    Row row{{oneRow && !label.empty() ? padded + " [" : "["}};
    if (item.selected && !shown.empty()) {
      row.push_back({shown, Look::Selected});
      shown.clear();
    }
    if (focused) shown += '_';
    const size_t used = CellsOf(row.size() > 1 ? row.back().text : "") + CellsOf(shown);
    if (used < cells) shown.append(cells - used, ' ');
    row.push_back({shown, focused ? Look::Focus : Look::Plain});
    row.push_back({"]"});
    return row;
  }

  void CheckBoxRows(size_t i, std::vector<Row>& rows) const {
    const TerminalItem& item = fItems[i];
    const bool focused = Focused(i);
    const Look focus = focused ? Look::Focus : Look::Plain;
    std::string box = item.checked ? "[x]" : "[ ]";
    box += focused && !fAttributes ? "_" : " ";
    // Further lines stand under the label; where that leaves too little
    // room, the box gets a row of its own and the label all the width.
    if (fInner >= 20) {
      auto lines = Wrap(item.label, fInner - 4);
      rows.push_back({{box + lines.front(), focus}});
      for (size_t k = 1; k < lines.size(); ++k) rows.push_back({{"    " + lines[k]}});
    } else {
      rows.push_back({{box.substr(0, 4), focus}});
      for (auto& line : Wrap(item.label, fInner)) rows.push_back({{line}});
    }
  }

  // A row of buttons, drawn in the order they stand in the window.
  void ButtonRows(std::vector<size_t> run, std::vector<Row>& rows) const {
    std::stable_sort(run.begin(), run.end(),
                     [&](size_t a, size_t b) { return fItems[a].position < fItems[b].position; });
    rows.emplace_back();
    for (size_t index : run) {
      const TerminalItem& button = fItems[index];
      const bool focused = static_cast<int>(index) == fDialog.fFocus;
      std::string text = Face(button, focused);
      if (!rows.back().empty() && Cells(rows.back()) + 2 + CellsOf(text) > fInner) rows.emplace_back();
      if (!rows.back().empty()) rows.back().push_back({"  "});
      Look look = focused ? Look::Focus : button.isDefault ? Look::Default : Look::Plain;
      rows.back().push_back({text, look});
    }
  }

  // "+- words ---+" with the dashes filling the width.
  std::string Edge(const std::string& words) const {
    std::string label = words.empty() ? "" : " " + words + " ";
    size_t dashes = fInner + 2 - std::min(fInner + 2, 1 + CellsOf(label));
    return "+-" + label + std::string(dashes, '-') + "+";
  }

  const TerminalDialog& fDialog;
  const std::vector<TerminalItem>& fItems;
  const bool fAlert;
  const bool fAttributes;
  const std::string* fAnswer;
  const size_t fAvailable;
  const size_t fTextCells;
  const std::string fTitle;
  size_t fInner = 0;
  size_t fDivider = 0;
};

std::vector<std::string> TerminalDialog::RenderBox(int columns, bool attributes,
                                                   const std::string* answer) const {
  return BoxRenderer(*this, columns, attributes, answer).Render();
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
    // Then the line above the bar: which file of a selection runs.
    for (const auto& above : fItems) {
      if (above.kind == TerminalItem::Kind::Text && !above.label.empty()) {
        pieces.push_back(EscapeForTerminal(above.label));
        break;
      }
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
