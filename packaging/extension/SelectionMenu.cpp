#include "packaging/extension/SelectionMenu.h"

#include <strings.h>

#include <algorithm>
#include <string_view>

#include "platform/support/Translation.h"

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  return text.size() > end.size() &&
         ::strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

bool IsContainerType(std::string_view type) {
  for (std::string_view container : {"application/x-CipherSaber-1", "application/x-CipherSaber-2"}) {
    if (type.size() == container.size() && ::strncasecmp(type.data(), container.data(), type.size()) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool SelectionMenu::IsContainer(const Item& item) {
  if (item.folder) return false;
  return EndsWithNoCase(item.name, ".cs1") || EndsWithNoCase(item.name, ".cs2") ||
         IsContainerType(item.mimeType);
}

std::vector<SelectionMenu::Entry> SelectionMenu::EntriesFor(const std::vector<Item>& selection) {
  if (selection.empty() ||
      !std::all_of(selection.begin(), selection.end(), [](const Item& i) { return i.local; }))
    return {};
  std::vector<Entry> entries;
  // TRANSLATORS: a file manager's context menu item; the dots say a window asks for more.
  const char* encrypt = N_("Encrypt…");
  entries.push_back({"encrypt", encrypt, N_("Protect the file with a passphrase (CipherSaber-1)")});
  if (std::all_of(selection.begin(), selection.end(), IsContainer)) {
    // TRANSLATORS: a file manager's context menu item; the dots say a window asks for more.
    const char* decrypt = N_("Decrypt…");
    entries.push_back({"decrypt", decrypt, N_("Turn the .cs1 or .cs2 file back into the original file")});
  }
  return entries;
}
