#pragma once

#include <string>
#include <vector>

// Which of the tools a file manager's context menu offers for a selection.
// Plain logic: the file manager's extension fills in what it knows of each
// selected item.
//
// Encrypt is offered for any selection of local files and folders; Decrypt
// as well when every item is a container, known by its name (.cs1, .cs2 in
// any case) or by the type the file manager gave it. Nothing is offered for
// an empty selection or one with an item that has no local path: the tools
// open files by name.
class SelectionMenu {
 public:
  struct Item {
    std::string name;      // the file name, without its folder
    std::string mimeType;  // as the file manager reports it; may be empty
    bool folder = false;
    bool local = false;  // has a path the tools can open
  };

  struct Entry {
    const char* tool;   // "encrypt" or "decrypt": the program and its desktop entry
    const char* label;  // N_() texts, translated where the menu is made
    const char* tip;
  };

  static bool IsContainer(const Item& item);
  static std::vector<Entry> EntriesFor(const std::vector<Item>& selection);
};
