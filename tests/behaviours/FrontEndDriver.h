// What a behaviour test does to a tool's dialog, whatever draws it: a small
// class per front end with a handful of verbs. A verb a front end cannot do
// says why (the behaviours that need it are skipped there); something a
// front end cannot read is said as kUnreadable (the rest of the behaviour,
// its exit status and its files, is still checked).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/RunTool.h"

enum class Verb {
  kType,           // into the focused entry
  kEnter,          // the key
  kEscape,         // the key
  kCancel,         // the window's Cancel, the way this front end offers it
  kExpectTitle,    // the passphrase window's title
  kExpectNames,    // the line naming the files
  kExpectWarning,  // the line saying why it asks again; waits until it does
  kExpectAlert,    // an alert whose text holds this
  kQuitSignal,     // SIGTERM to the tool, as a logout sends
};

enum class Seen { kYes, kNo, kUnreadable };

class FrontEndDriver {
 public:
  virtual ~FrontEndDriver() = default;

  // Why this front end cannot run here; empty when it can.
  virtual std::string Unavailable() const { return ""; }
  // Why it cannot do the verb; empty when it can.
  virtual std::string CannotDo(Verb) const { return ""; }

  // Starts the tool (its file) on the files, in folder work.
  virtual bool Start(const std::string& tool, const std::vector<std::string>& files,
                     const std::filesystem::path& work) = 0;
  virtual bool Do(Verb verb, const std::string& text) = 0;      // the actions
  virtual Seen Expect(Verb verb, const std::string& text) = 0;  // the reads
  // Waits for the tool to end. Failures a front end finds only now (the
  // scripted log) go into *problems.
  virtual ToolResult Finish(std::vector<std::string>* problems) = 0;
};

// One factory per front end (tests/behaviours/*Driver.cpp).
std::unique_ptr<FrontEndDriver> MakeScriptedDriver();
std::unique_ptr<FrontEndDriver> MakeTerminalDriver();
std::unique_ptr<FrontEndDriver> MakeFltkDriver();
enum class DisplayKind { kX11, kWayland };
// A toolkit read and driven through AT-SPI: "gtk" or "qt". modulePath empty:
// the toolkit's module is not built.
std::unique_ptr<FrontEndDriver> MakeAccessibilityDriver(const std::string& toolkit,
                                                        const std::string& modulePath, DisplayKind display);
