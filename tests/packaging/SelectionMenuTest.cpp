/*
 * Checks which tools SelectionMenu offers for a selection of files and folders. IsContainer()
 * judges one item at a time, and EntriesFor() combines those judgements over the whole selection.
 * The tests flatten the returned entries into one string, so a wrong tool, a missing one and a
 * changed order all show up as a plain text difference.
 */
#include "packaging/extension/SelectionMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Item = SelectionMenu::Item;

// A regular local file: the last two values say that it is no folder and that it has a local path.
Item File(std::string name, std::string type = "application/octet-stream") {
  return {name, type, false, true};
}

// Joins the tool names with single spaces, so a container alone gives "encrypt decrypt" and an
// empty menu gives "".
std::string Tools(const std::vector<Item>& selection) {
  std::string tools;
  for (const auto& entry : SelectionMenu::EntriesFor(selection))
    tools += std::string(tools.empty() ? "" : " ") + entry.tool;
  return tools;
}

TEST(SelectionMenu, ContainersAreKnownByNameOrType) {
  struct Case {
    Item item;
    bool container;
  } cases[] = {
      {File("a.cs1"), true},
      {File("A.CS2"), true},
      {File("a.cS1"), true},
      {File(".cs1"), false},  // a hidden file named after the extension alone
      {File("a.cs1.txt", "text/plain"), false},
      {File("a.cs3"), false},
      {File("data", "application/x-CipherSaber-1"), true},
      {File("data", "application/x-ciphersaber-2"), true},  // the alias's spelling
      {File("data", "application/x-CipherSaber-10"), false},
      {{"d.cs1", "inode/directory", true, true}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SelectionMenu::IsContainer(c.item), c.container) << c.item.name << " " << c.item.mimeType;
}

TEST(SelectionMenu, DecryptOnlyWhenEveryItemIsAContainer) {
  const Item folder{"photos", "inode/directory", true, true};
  EXPECT_EQ(Tools({File("a.txt")}), "encrypt");
  EXPECT_EQ(Tools({folder}), "encrypt");
  EXPECT_EQ(Tools({File("a.cs1")}), "encrypt decrypt");
  EXPECT_EQ(Tools({File("a.cs1"), File("b.CS2")}), "encrypt decrypt");
  EXPECT_EQ(Tools({File("a.cs1"), File("b.txt")}), "encrypt");
  EXPECT_EQ(Tools({File("a.cs1"), folder}), "encrypt");
  EXPECT_EQ(Tools({}), "");
}

TEST(SelectionMenu, NothingForAnItemWithoutALocalPath) {
  // The name alone would earn both tools, so an empty menu can only come from the cleared local
  // flag.
  Item remote = File("a.cs1");
  remote.local = false;
  EXPECT_EQ(Tools({remote}), "");
  EXPECT_EQ(Tools({File("b.cs1"), remote}), "");
}

}  // namespace
