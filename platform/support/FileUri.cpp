/*
 * Tells a path from a URI and turns a file URI into a local path through GLib. Paths pass through
 * unchanged, and each refusal goes through one helper that fills the optional reason and returns
 * nullopt.
 */
#include "platform/support/FileUri.h"

#include <glib.h>

#include <memory>

#include "platform/support/Translation.h"

bool IsUriArgument(std::string_view argument) {
  const auto colon = argument.find(':');
  return colon != std::string_view::npos && colon > 0 &&
         argument.substr(0, colon).find('/') == std::string_view::npos &&
         argument.substr(colon).starts_with("://");
}

std::optional<std::string> LocalPathFromArgument(std::string_view argument, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<std::string> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (argument.empty()) return refuse(_("an empty name"));
  if (!IsUriArgument(argument)) return std::string(argument);
  // GLib's decoder is the one the desktop's own file managers use.
  const std::string uri(argument);
  gchar* rawHost = nullptr;
  GError* failure = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(uri.c_str(), &rawHost, &failure),
                                                 g_free);
  std::unique_ptr<gchar, decltype(&g_free)> host(rawHost, g_free);
  if (!path) {
    // The message is copied into reason first, because g_error_free releases the text it points
    // to.
    std::string reason = failure != nullptr ? failure->message : _("not a file:// URI");
    if (failure != nullptr) g_error_free(failure);
    return refuse(reason);
  }
  // The same path on another machine is another file: never the local one.
  if (host && *host != '\0' && g_ascii_strcasecmp(host.get(), "localhost") != 0)
    return refuse(Format(_("the host \"%s\" is not this machine"), host.get()));
  return std::string(path.get());
}
