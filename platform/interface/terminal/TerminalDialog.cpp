#include "platform/interface/terminal/TerminalDialog.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kFieldCells = 24;  // width of a text field between its brackets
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
  for (const auto& segment : row) cells += CountUtf8Characters(segment.text);
  return cells;
}

// The first `cells` characters of text.
std::string TakeCells(const std::string& text, size_t cells) {
  size_t i = 0;
  size_t taken = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      if (taken == cells) break;
      ++taken;
    }
    ++i;
  }
  return text.substr(0, i);
}

// Cuts the row to `cells` and pads it with spaces to exactly that width.
Row Fit(Row row, size_t cells) {
  Row fitted;
  size_t used = 0;
  for (auto& segment : row) {
    if (used == cells) break;
    size_t length = CountUtf8Characters(segment.text);
    if (used + length > cells) {
      segment.text = TakeCells(segment.text, cells - used);
      length = cells - used;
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

// Splits text into lines of at most `cells` characters, at spaces where it can.
std::vector<std::string> Wrap(const std::string& text, size_t cells) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
      i = space == std::string::npos ? paragraph.size() : space + 1;
      std::string candidate = line.empty() ? word : line + " " + word;
      if (CountUtf8Characters(candidate) <= cells || line.empty()) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = std::move(word);
      }
      while (CountUtf8Characters(line) > cells) {  // a word longer than a line
        std::string head = TakeCells(line, cells);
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

}  // namespace

size_t CountUtf8Characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

size_t LastUtf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = text.size() - 1;
  // Step back over at most three continuation bytes to the lead byte.
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) {
    --start;
  }
  if ((static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) return 1;  // no lead byte: one stray byte
  return text.size() - start;
}

TerminalDialog::TerminalDialog(Style style, std::string title, std::vector<TerminalItem> items)
    : fStyle(style), fTitle(std::move(title)), fItems(std::move(items)) {
  FocusNext();
}

bool TerminalDialog::Focusable(const TerminalItem& item) { return item.kind != TerminalItem::Kind::Text; }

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

  switch (key.kind) {
    case TerminalKey::Kind::Tab: FocusNext(); return {Act::Redraw, fFocus, {}};
    case TerminalKey::Kind::BackTab: FocusPrevious(); return {Act::Redraw, fFocus, {}};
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
  using Kind = TerminalItem::Kind;
  const bool alert = fStyle == Style::Alert;
  // Inner width: what fits between "| " and " |".
  const size_t available = columns > 4 ? static_cast<size_t>(columns - 4) : 1;

  std::vector<Row> rows;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const TerminalItem& item = fItems[i];
    const Look focus = static_cast<int>(i) == fFocus ? Look::Focus : Look::Plain;
    switch (item.kind) {
      case Kind::Text:
        for (auto& line : Wrap(item.label, std::min<size_t>(available, 60))) rows.push_back({{line}});
        break;
      case Kind::Field: {
        size_t room = kFieldCells - 1;  // one cell stays free for the cursor
        std::string masks;
        if (item.masked) {
          masks.assign(std::min(item.characters, room), '*');
        } else {
          // The end of the text, where typing goes on.
          size_t skip = CountUtf8Characters(item.text) > room ? CountUtf8Characters(item.text) - room : 0;
          masks = item.text.substr(TakeCells(item.text, skip).size());
        }
        if (focus == Look::Focus) masks += '_';
        size_t shown = CountUtf8Characters(masks);
        if (shown < kFieldCells) masks.append(kFieldCells - shown, ' ');
        rows.push_back({{item.label + (item.label.empty() ? "" : " ") + "["}, {masks, focus}, {"]"}});
        break;
      }
      case Kind::CheckBox:
        rows.push_back({{std::string(item.checked ? "[x]" : "[ ]") + " " + item.label, focus}});
        break;
      case Kind::Button: {
        std::string face = alert ? "[" + item.label + "]" : "< " + item.label + " >";
        bool continues = i > 0 && fItems[i - 1].kind == Kind::Button && !rows.empty();
        if (continues) {
          rows.back().push_back({"  "});
        } else {
          rows.emplace_back();
        }
        Look look = focus == Look::Focus ? Look::Focus : item.isDefault ? Look::Default : Look::Plain;
        rows.back().push_back({face, look});
        break;
      }
    }
  }

  // The bottom edge says what the keys do.
  std::string hint;
  {
    int enter = fFocus >= 0 && fItems[fFocus].kind == Kind::Button ? fFocus : DefaultButton();
    if (enter >= 0) hint += "Enter: " + fItems[enter].label + "  ";
    if (alert) {
      for (int i = static_cast<int>(fItems.size()) - 1; i >= 0; --i) {
        if (fItems[i].kind == Kind::Button) {
          hint += "Esc: " + fItems[i].label + "  ";
          break;
        }
      }
    } else {
      hint += "Esc: cancel  ";
    }
    hint += "Tab: next";
    if (!alert && std::any_of(fItems.begin(), fItems.end(), [](auto& item) { return item.kind == Kind::CheckBox; })) {
      hint += "  Space: tick";
    }
  }

  size_t inner = CountUtf8Characters(fTitle) + 2;
  for (const auto& row : rows) inner = std::max(inner, Cells(row));
  inner = std::max(inner, CountUtf8Characters(hint) + 2);
  inner = std::min(inner, available);

  auto edge = [&](const std::string& words) {
    // "+- words ---+" with the dashes filling the width.
    std::string label = words.empty() ? "" : " " + TakeCells(words, inner > 2 ? inner - 2 : 0) + " ";
    size_t dashes = inner + 2 - std::min(inner + 2, 1 + CountUtf8Characters(label));
    return "+-" + label + std::string(dashes, '-') + "+";
  };

  std::vector<std::string> lines;
  lines.push_back(edge(fTitle));
  for (auto& row : rows) lines.push_back("| " + Draw(Fit(row, inner), attributes) + " |");
  lines.push_back(edge(hint));
  return lines;
}
