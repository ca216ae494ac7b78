/*
 * Builds an alert's title from its kind and the program's name, unless a title was given. For
 * "decrypt" and B_WARNING_ALERT, the untranslated result is "Warning — Decrypt"; if either part is
 * empty, the other stands alone without the dash.
 */
#include "platform/interface/AlertTitle.h"

#include "platform/support/Translation.h"

const char* AlertKindWord(alert_type type) {
  switch (type) {
    case B_INFO_ALERT:
      return _("Note");
    case B_IDEA_ALERT:
      return _("Tip");
    case B_WARNING_ALERT:
      return _("Warning");
    case B_STOP_ALERT:
      return _("Error");
    case B_EMPTY_ALERT:
      break;
  }
  return "";
}

std::string AlertTitle(std::string_view given, alert_type type, std::string_view program) {
  if (!given.empty()) return std::string(given);
  std::string tool(program);
  if (!tool.empty() && tool[0] >= 'a' && tool[0] <= 'z') tool[0] = static_cast<char>(tool[0] - 'a' + 'A');
  // Translated after capitalising, since the catalogues are keyed by the capitalised name.
  tool = Translate(tool.c_str());
  const std::string kind = AlertKindWord(type);
  if (kind.empty()) return tool;
  if (tool.empty()) return kind;
  return kind + " \u2014 " + tool;
}
