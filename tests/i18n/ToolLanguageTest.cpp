// The real tools in the user's language: the terminal dialog, its alerts,
// the lines on standard error and --help, in German, French and Japanese,
// with the catalogues of the build tree; and the C locale, where the texts
// stay exactly the English ones.
#include <gtest/gtest.h>

#include <locale.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/support/TerminalText.h"
#include "tests/i18n/Catalogue.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

struct Language {
  const char* locale;  // as LANG names it
  const char* catalogue;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.locale; }

// The lines of a program's output, a terminal's carriage returns left out.
std::vector<std::string> LinesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : output) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& piece : pieces) all += "\n  " + piece;
  return all;
}

bool LocaleExists(const char* name) {
  locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
  if (locale == nullptr) return false;
  freelocale(locale);
  return true;
}

class ToolLanguageTest : public ToolFixture, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    ASSERT_TRUE(LocaleExists(GetParam().locale))
        << GetParam().locale << " is not generated here; scripts/install-deps test generates it";
    catalogue_ = ReadCatalogue(BUILD_LOCALEDIR, GetParam().catalogue);
    ASSERT_FALSE(catalogue_.empty()) << "no catalogue for " << GetParam().catalogue << " in " BUILD_LOCALEDIR;
  }

  // The locale and nothing else of the runner's: LANGUAGE and the LC_
  // variables would override LANG.
  PseudoTerminal::Environment Environment(const char* lang) const {
    return {{"LANG", lang},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"LC_CTYPE", ""},
            {"LANGUAGE", ""},
            {"VAULTPAIR_LOCALEDIR", BUILD_LOCALEDIR},
            {"VAULTPAIR_WINDOW_SYSTEM", "terminal"},
            {"DISPLAY", ""},
            {"TERM", "xterm"}};
  }

  std::unique_ptr<PseudoTerminal> Start(const char* tool, const fs::path& file) const {
    return PseudoTerminal::Spawn({tool, file.string()}, Environment(GetParam().locale), 24, 100);
  }

  // The catalogue's translation of an English text, which must differ from it.
  std::string Shown(const std::string& english) const {
    const std::string translation = TranslationOf(catalogue_, english);
    EXPECT_FALSE(translation.empty()) << "the catalogue lacks \"" << english << "\"";
    EXPECT_NE(translation, english);
    return translation.empty() ? english : translation;
  }

  std::vector<CatalogueEntry> catalogue_;
};

TEST_P(ToolLanguageTest, TheTerminalDialogItsAlertsAndItsLinesSpeakTheLanguage) {
  WriteFile(work_ / "tagebuch.txt", "Liebes Tagebuch");
  auto encrypt = Start(ENCRYPT_TOOL, work_ / "tagebuch.txt");
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor(Shown("Repeat passphrase:"))) << encrypt->Output();
  ASSERT_TRUE(encrypt->WaitFor(Shown("Move Original File to Trash After Encryption"))) << encrypt->Output();
  // Two passphrases that differ: the window says so and asks again.
  size_t mark = encrypt->Output().size();
  ASSERT_TRUE(encrypt->Write("Tq7Lw\tTq7Lx\r"));
  ASSERT_TRUE(encrypt->WaitFor(Shown("The passphrases do not match."), mark)) << encrypt->OutputSince(mark);
  ASSERT_TRUE(encrypt->WaitFor("\x1b[J", encrypt->Output().rfind(Shown("The passphrases do not match."))));
  ASSERT_TRUE(encrypt->Write("Tq7Lw\tTq7Lw\r"));
  EXPECT_EQ(encrypt->WaitForExit(), 0) << encrypt->Output();
  EXPECT_TRUE(fs::exists(work_ / "tagebuch.txt.cs1"));

  // An alert of its own, and a failure with its cause.
  fs::create_directories(work_ / "ordner");
  auto folder = Start(DECRYPT_TOOL, work_ / "ordner");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->WaitFor(Shown("Only files can be decrypted!"))) << folder->Output();
  ASSERT_TRUE(folder->WaitFor(Shown("Okay"))) << folder->Output();
  ASSERT_TRUE(folder->Write("\r"));
  EXPECT_EQ(folder->WaitForExit(), 1) << folder->Output();

  WriteFile(work_ / "kurz.cs1", "kurz");
  auto tooShort = Start(DECRYPT_TOOL, work_ / "kurz.cs1");
  ASSERT_TRUE(tooShort);
  // The alert wraps its text in the box; it stays on the terminal, so no
  // line of standard error repeats it there.
  ASSERT_TRUE(tooShort->WaitFor("CipherSaber-1")) << tooShort->Output();
  ASSERT_TRUE(tooShort->WaitFor(Shown("Okay"))) << tooShort->Output();
  ASSERT_TRUE(tooShort->Write("\r"));
  EXPECT_EQ(tooShort->WaitForExit(), 1) << tooShort->Output();

  for (const auto* run : {encrypt.get(), folder.get(), tooShort.get()}) {
    const auto leaks = EnglishLeaks(catalogue_, run->Output());
    EXPECT_TRUE(leaks.empty()) << "English shown:" << Joined(leaks) << "\nin:\n" << run->Output();
  }
}

TEST_P(ToolLanguageTest, HelpAndUsageSpeakTheLanguage) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    for (const auto& [arguments, status] : std::vector<std::pair<std::vector<std::string>, int>>{
             {{"--help"}, 0}, {{"--no-such-option"}, 2}, {{}, 2}}) {
      ToolRun run({tool});
      run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
      for (const auto& [name, value] : Environment(GetParam().locale)) run.env[name] = value;
      const ToolResult result = RunTool(run);
      SCOPED_TRACE(std::string(tool) + (arguments.empty() ? "" : " " + arguments[0]));
      EXPECT_EQ(result.exitCode, status) << result.err;
      const std::string shown = result.out + result.err;
      if (status == 0) {
        EXPECT_NE(shown.find(Shown("show this help and exit")), std::string::npos) << shown;
        // Into a pipe the help fits 80 columns, however wide the language's text.
        for (const auto& line : LinesOf(result.out)) EXPECT_LE(CellsOf(line), 80u) << line;
      }
      const auto leaks = EnglishLeaks(catalogue_, shown);
      EXPECT_TRUE(leaks.empty()) << "English shown:" << Joined(leaks) << "\nin:\n" << shown;
    }
  }
}

// On a terminal the help wraps at its width, the options' descriptions in
// one column, measured in cells (a CJK character takes two).
TEST_P(ToolLanguageTest, HelpFitsTheTerminal) {
  auto pty = PseudoTerminal::Spawn({DECRYPT_TOOL, "--help"}, Environment(GetParam().locale), 24, 60);
  ASSERT_TRUE(pty);
  EXPECT_EQ(pty->WaitForExit(), 0) << pty->Output();
  const auto lines = LinesOf(pty->Output());
  for (const auto& line : lines) EXPECT_LE(CellsOf(line), 60u) << line;
  // Each option's description starts in the column of the others.
  std::vector<size_t> columns;
  for (const auto& line : lines) {
    const size_t option = line.find("--");
    if (line.rfind("  ", 0) != 0 || option == std::string::npos || option > 6) continue;
    const size_t gap = line.find("  ", option);
    if (gap != std::string::npos && gap + 2 < line.size())
      columns.push_back(CellsOf(line.substr(0, line.find_first_not_of(' ', gap))));
  }
  ASSERT_GE(columns.size(), 8u) << pty->Output();
  for (size_t column : columns) EXPECT_EQ(column, columns.front()) << pty->Output();
}

// The file managers' launcher: its help, its usage errors and the line for a
// file it leaves out. The skipped file is no container, so no tool starts.
TEST_P(ToolLanguageTest, TheFileManagerLauncherSpeaksTheLanguage) {
  WriteFile(work_ / "brief.txt", "Hallo");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string expected;  // an English text whose translation must be shown
  } cases[] = {
      {{"--help"}, 0, "The exit status is the tool's; 2 for a usage error."},
      {{}, 2, "the first argument must be 'encrypt' or 'decrypt'"},
      {{"decrypt", "--selection-env"}, 2, "option '%s' needs a value (%s)"},
      {{"encrypt", "--bogus"}, 2, "unknown option '%s'"},
      {{"encrypt", "--", "file://elsewhere/brief.txt"}, 2, "the host \"%s\" is not this machine"},
      {{"decrypt", "--", (work_ / "brief.txt").string()}, 0, "skipped %s: not a .cs1 or .cs2 container"},
  };
  for (const auto& c : cases) {
    ToolRun run({ACTION_TOOL});
    run.argv.insert(run.argv.end(), c.arguments.begin(), c.arguments.end());
    for (const auto& [name, value] : Environment(GetParam().locale)) run.env[name] = value;
    const ToolResult result = RunTool(run);
    SCOPED_TRACE(c.arguments.empty() ? "(no arguments)" : c.arguments.back());
    EXPECT_EQ(result.exitCode, c.status) << result.err;
    const std::string shown = result.out + result.err;
    // Each piece of the translation between its values is shown.
    const std::string translation = Shown(c.expected);
    const std::regex value("%([0-9]+\\$)?[a-z]+");
    for (std::sregex_token_iterator piece(translation.begin(), translation.end(), value, -1), end;
         piece != end; ++piece)
      EXPECT_NE(shown.find(piece->str()), std::string::npos) << "\"" << piece->str() << "\" not in:\n"
                                                             << shown;
    const auto leaks = EnglishLeaks(catalogue_, shown);
    EXPECT_TRUE(leaks.empty()) << "English shown:" << Joined(leaks) << "\nin:\n" << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolLanguageTest,
                         ::testing::Values(Language{"de_DE.UTF-8", "de"}, Language{"fr_FR.UTF-8", "fr"},
                                           Language{"ja_JP.UTF-8", "ja"}),
                         [](const auto& info) { return std::string(info.param.catalogue); });

// The English help fits 80 columns into a pipe too.
TEST_F(ToolFixture, TheEnglishHelpFitsEightyColumns) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    ToolRun run({tool, "--help"});
    run.env = {{"LANG", "C"}, {"LC_ALL", "C"}, {"LANGUAGE", ""}};
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("show this help and exit"), std::string::npos) << result.out;
    for (const auto& line : LinesOf(result.out)) EXPECT_LE(CellsOf(line), 80u) << line;
  }
}

// With every catalogue at hand and LANGUAGE asking for German, the C locale
// still shows the design's texts exactly (gettext ignores LANGUAGE there).
TEST_F(ToolFixture, TheCLocaleShowsTheEnglishTexts) {
  WriteFile(work_ / "diary.txt", "Dear diary");
  auto pty = PseudoTerminal::Spawn({ENCRYPT_TOOL, (work_ / "diary.txt").string()},
                                   {{"LANG", "C"},
                                    {"LC_ALL", "C"},
                                    {"LANGUAGE", "de"},
                                    {"VAULTPAIR_LOCALEDIR", BUILD_LOCALEDIR},
                                    {"VAULTPAIR_WINDOW_SYSTEM", "terminal"},
                                    {"DISPLAY", ""},
                                    {"TERM", "xterm"}},
                                   24, 100);
  ASSERT_TRUE(pty);
  for (const char* text :
       {"+- Passphrase Entry - diary.txt ", "Enter passphrase for encryption:", "Repeat passphrase:",
        "[ ] Move Original File to Trash After Encryption", "< Cancel >", "Okay", "Esc: cancel"})
    ASSERT_TRUE(pty->WaitFor(text)) << text << " not in:\n" << pty->Output();
  ASSERT_TRUE(pty->Write("\x1b"));
  EXPECT_EQ(pty->WaitForExit(), 3) << pty->Output();
  const auto german = ReadCatalogue(BUILD_LOCALEDIR, "de");
  ASSERT_FALSE(german.empty());
  EXPECT_EQ(pty->Output().find(TranslationOf(german, "Repeat passphrase:")), std::string::npos)
      << pty->Output();
}

}  // namespace
