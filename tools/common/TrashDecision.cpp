/*
 * Settles whether a run follows the remembered box or a fixed choice; the settings object exists
 * in the first case alone.
 */
#include "tools/common/TrashDecision.h"

namespace {
constexpr const char* kSettingsFile = "VaultPair";
}  // namespace

TrashDecision::TrashDecision(const JobKind& kind, TrashChoice choice) : fKind(kind), fChoice(choice) {
  if (fChoice != TrashChoice::kRemembered) return;
  fSettings.emplace("", kSettingsFile);
  fSettings->ReadBool(fKind.settingsKey, &fBox, false);
}

bool TrashDecision::Preset() const {
  return fChoice == TrashChoice::kTrash || (fChoice == TrashChoice::kRemembered && fBox);
}

// Under a fixed choice the box is ignored: even ticked, it gives false unless the choice is
// kTrash.
bool TrashDecision::Wanted(bool box) const {
  return fChoice == TrashChoice::kRemembered ? box : fChoice == TrashChoice::kTrash;
}

void TrashDecision::Remember(bool box) {
  if (fSettings) fSettings->WriteBool(fKind.settingsKey, box);
}
