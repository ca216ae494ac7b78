// The passphrase window in every language of the catalogues, laid out by the
// FLTK window system with its real font on a real X server: no label is cut
// and every entry keeps room to type, at the plain scale and (the same test
// run with GDK_SCALE=2) at twice it. The German and Japanese encrypt windows
// are saved as pictures, for the documentation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "passphrase/PassphraseRequest.h"
#include "passphrase/PasswordTexts.h"
#include "passphrase/PasswordWindow.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BTextControl.h"
#include "platform/support/Translation.h"
#include "tests/interface-fltk/XTestSupport.h"

namespace {

struct Language {
  const char* locale;
  const char* name;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.locale; }

// What of each control's text does not fit the room the layout gave it.
void FindCuts(const BView& view, float line, std::vector<std::string>* cuts) {
  for (int32 i = 0; i < view.CountChildren(); ++i) {
    const BView* child = view.ChildAt(i);
    const float width = child->Frame().Width();
    if (const auto* entry = dynamic_cast<const BTextControl*>(child)) {
      if (be_plain_font->StringWidth(entry->Label()) > entry->Divider())
        cuts->push_back(std::string("label \"") + entry->Label() + "\"");
      // Room to see what is typed: eight masks, as the terminal dialog keeps eight cells.
      if (width - entry->Divider() <
          be_plain_font->StringWidth("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"))
        cuts->push_back(std::string("the field after \"") + entry->Label() + "\"");
    } else if (const auto* box = dynamic_cast<const BCheckBox*>(child)) {
      // The box itself takes about a line's height before the label.
      if (be_plain_font->StringWidth(box->Label()) + line > width)
        cuts->push_back(std::string("check box \"") + box->Label() + "\"");
    } else if (const auto* button = dynamic_cast<const BButton*>(child)) {
      if (be_plain_font->StringWidth(button->Label()) > width)
        cuts->push_back(std::string("button \"") + button->Label() + "\"");
    }
    FindCuts(*child, line, cuts);
  }
}

class WindowFitTest : public testing::TestWithParam<Language> {
 protected:
  // The locale is the process's and the window system's thread reads it, so
  // it is set once, before that thread starts: one language per process, as
  // CTest runs each case.
  void SetUp() override {
    static std::string chosen;
    if (!chosen.empty() && chosen != GetParam().locale) GTEST_SKIP() << "one language per process";
    if (chosen.empty()) {
      // Before the first text is looked up: the build tree's catalogues.
      setenv("VAULTPAIR_LOCALEDIR", BUILD_LOCALEDIR, 1);
      unsetenv("LANGUAGE");
      ASSERT_NE(std::setlocale(LC_ALL, GetParam().locale), nullptr)
          << GetParam().locale << " is not generated here; scripts/install-deps test generates it";
      chosen = GetParam().locale;
    }
    UseFltkWindowSystem();
  }
};

TEST_P(WindowFitTest, EveryTextFitsTheWindow) {
  for (const PasswordTexts& texts : {kEncryptPasswordTexts, kDecryptPasswordTexts}) {
    SCOPED_TRACE(texts.prompt);
    ASSERT_STRNE(_(texts.prompt), texts.prompt) << "no translation in " << GetParam().name;
    auto job = std::async(std::launch::async, [&texts] {
      bool trash = false;
      SecretBuffer passphrase =
          CreatePasswordWindow(PassphraseRequest{texts, {"bericht.txt"}, {}, false}, &trash);
      fPasswordWindow->Lock();
      fPasswordWindow->Quit();
    });
    // By the end of its title: the start may hold letters a window search
    // does not match as written.
    std::string window;
    for (int tries = 0; tries < 400 && window.empty(); ++tries) {
      if (TestDisplay().Xdotool({"search", "--onlyvisible", "--name", " - bericht\\.txt$"}, &window) != 0)
        window.clear();
      if (window.empty()) usleep(50000);
    }
    window = window.substr(0, window.find('\n'));
    if (window.empty()) {
      ADD_FAILURE() << "no window for " << GetParam().name;
      std::_Exit(1);  // the dialog cannot be answered, and would keep the job waiting
    }

    std::vector<std::string> cuts;
    font_height height;
    be_plain_font->GetHeight(&height);
    ASSERT_TRUE(fPasswordWindow->Lock());
    for (int32 i = 0; i < fPasswordWindow->CountChildren(); ++i)
      FindCuts(*fPasswordWindow->ChildAt(i), height.ascent + height.descent, &cuts);
    fPasswordWindow->Unlock();
    for (const auto& cut : cuts) ADD_FAILURE() << cut << " is cut";

    const char* scale = std::getenv("GDK_SCALE");
    if (texts.repeatPrompt != nullptr &&
        (std::strcmp(GetParam().name, "de") == 0 || std::strcmp(GetParam().name, "ja") == 0)) {
      const std::string picture = std::string(VAULTPAIR_BINARY_DIR) + "/encrypt-window-" + GetParam().name +
                                  (scale ? std::string("-x") + scale : "") + ".png";
      EXPECT_TRUE(TestDisplay().Screenshot(picture, window));
    }
    ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), window));
    AwaitOrDie(job, "CreatePasswordWindow");
    // Gone from the screen before the next window of the same title comes.
    for (std::string shown = window; shown.find(window) != std::string::npos; usleep(20000))
      if (TestDisplay().Xdotool({"search", "--onlyvisible", "--name", " - bericht\\.txt$"}, &shown) != 0)
        break;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowFitTest,
                         testing::Values(Language{"de_DE.UTF-8", "de"}, Language{"es_ES.UTF-8", "es"},
                                         Language{"fr_FR.UTF-8", "fr"}, Language{"it_IT.UTF-8", "it"},
                                         Language{"ja_JP.UTF-8", "ja"}, Language{"pt_BR.UTF-8", "pt_BR"},
                                         Language{"ru_RU.UTF-8", "ru"}, Language{"zh_CN.UTF-8", "zh_CN"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
