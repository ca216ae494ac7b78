// Catalogues are data: the tools read them only from their own folder, and a
// translation that would read or write values its text is not given is not
// used as a format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/FormatCheck.h"
#include "tests/i18n/Catalogue.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

// Every translation the tools ship passes the check, so none falls back to
// English.
TEST(CatalogueSafetyTest, EveryShippedTranslationIsUsed) {
  std::ifstream linguas(PO_FOLDER "/LINGUAS");
  int languages = 0;
  for (std::string language; std::getline(linguas, language);) {
    if (language.empty() || language[0] == '#') continue;
    ++languages;
    const auto catalogue = ReadCatalogue(BUILD_LOCALEDIR, language);
    ASSERT_FALSE(catalogue.empty()) << language;
    for (const auto& entry : catalogue) {
      const bool plural = !entry.plural.empty();
      for (const auto& form : entry.forms)
        EXPECT_TRUE(FormatFits(plural ? entry.plural.c_str() : entry.english.c_str(), form.c_str(), plural))
            << language << ": \"" << entry.english << "\" -> \"" << form << "\"";
    }
  }
  EXPECT_GT(languages, 0);
}

class PlantedCatalogueTest : public ToolFixture {
 protected:
  // A catalogue of one message, compiled into folder/LANGUAGE/LC_MESSAGES.
  static void Plant(const fs::path& folder, const std::string& translation) {
    fs::create_directories(folder / "LC_MESSAGES");
    const fs::path po = folder / "planted.po";
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                      << "msgid \"unknown option '%s'\"\nmsgstr \"" << translation << "\"\n";
    const std::string command =
        "msgfmt -o '" + (folder / "LC_MESSAGES" / "vaultpair.mo").string() + "' '" + po.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  ToolResult RunBadOption(const std::string& localeFolder, const std::string& languages) {
    ToolRun run({ENCRYPT_TOOL, "--bogus"});
    run.env = {{"LANG", "de_DE.UTF-8"},
               {"LC_ALL", ""},
               {"LC_MESSAGES", ""},
               {"LANGUAGE", languages},
               {"VAULTPAIR_LOCALEDIR", localeFolder}};
    return RunTool(run);
  }
};

// A translation with %n, or with a value the message does not pass, is not
// used: the English text is shown instead of a crash.
TEST_F(PlantedCatalogueTest, ATranslationThatDoesNotFitItsValuesIsNotUsed) {
  for (const char* translation : {"PLANTED %n%n%s", "PLANTED %s %s %s", "PLANTED %d", "PLANTED %s"}) {
    SCOPED_TRACE(translation);
    const fs::path locale = root_ / "locale";
    fs::remove_all(locale);
    Plant(locale / "de", translation);
    const ToolResult result = RunBadOption(locale.string(), "");
    EXPECT_EQ(result.exitCode, 2) << result.err;
    if (std::string(translation) == "PLANTED %s") {
      EXPECT_NE(result.err.find("PLANTED --bogus"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err.find("PLANTED"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("unknown option '--bogus'"), std::string::npos) << result.err;
    }
  }
}

// A LANGUAGE entry that is a path (here one climbing out of the catalogue
// folder to a planted catalogue) is passed over; the next entry counts.
TEST_F(PlantedCatalogueTest, ALanguageThatIsAPathIsIgnored) {
  Plant(root_ / "planted", "PLANTED %s");
  std::string up;
  for (const auto& part : fs::path(BUILD_LOCALEDIR).relative_path()) {
    (void)part;
    up += "../";
  }
  const std::string climb = up + (root_ / "planted").relative_path().string();
  ASSERT_TRUE(fs::exists(fs::path(BUILD_LOCALEDIR) / climb / "LC_MESSAGES" / "vaultpair.mo"));
  const auto german = ReadCatalogue(BUILD_LOCALEDIR, "de");
  const std::string shown = TranslationOf(german, "unknown option '%s'");
  ASSERT_FALSE(shown.empty());
  const std::string germanLine = shown.substr(0, shown.find('%'));
  for (const std::string& languages :
       {climb + ":de", "de:" + climb, (root_ / "planted").string() + ":de", std::string("..:de")}) {
    SCOPED_TRACE(languages);
    const ToolResult result = RunBadOption(BUILD_LOCALEDIR, languages);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err.find("PLANTED"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(germanLine), std::string::npos) << result.err;
  }
}

}  // namespace
