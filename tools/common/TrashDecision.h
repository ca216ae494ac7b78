// The Trash decision of a run: the remembered box, or what the run was told.
#pragma once

#include <optional>

#include "settings/PrefsClass.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"

class TrashDecision {
 public:
  // The settings file is opened only when this run follows the box.
  TrashDecision(const JobKind& kind, TrashChoice choice);
  // What the window's box starts as.
  bool Preset() const;
  // Whether the input goes, given the box as the user left it.
  bool Wanted(bool box) const;
  // Stores the box again, only when this run follows it.
  void Remember(bool box);

 private:
  const JobKind& fKind;
  TrashChoice fChoice;
  std::optional<PrefsClass> fSettings;
  bool fBox = false;
};
