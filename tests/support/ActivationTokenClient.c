/* vaultpair-activation-token: asks the Wayland compositor of
 * WAYLAND_DISPLAY for an xdg-activation token, as a launcher does before it
 * starts a program, and prints it. Status 1 when the compositor has no
 * xdg-activation or gives no token. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

/* The two callbacks hand their results to main through these file-level pointers, which start out
   null: Global sets activation during the roundtrip, and Done sets token during the dispatch loop.
   Each listener is attached before main dispatches the events it waits for. */
static struct xdg_activation_v1* activation;
static char* token;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  /* Version 1 is the lowest, so the bind fits whatever version is advertised. */
  if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

/* Nothing to do, but libwayland aborts on an event whose listener entry is null. */
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static void Done(void* data, struct xdg_activation_token_v1* request, const char* value) {
  (void)data;
  (void)request;
  /* The string is only valid during the callback, so main gets a copy to free. */
  token = strdup(value);
}

int main(void) {
  static const struct wl_registry_listener registryListener = {Global, GlobalRemove};
  static const struct xdg_activation_token_v1_listener tokenListener = {Done};
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "vaultpair-activation-token: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  /* Returns once the compositor has announced its globals; before that, activation is still null. */
  wl_display_roundtrip(display);
  if (!activation) {
    fprintf(stderr, "vaultpair-activation-token: the compositor has no xdg-activation\n");
    return 1;
  }
  struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(request, &tokenListener, NULL);
  xdg_activation_token_v1_commit(request);
  /* Dispatch sends the queued requests and blocks for events; a lost connection returns -1 and
     leaves token null. */
  while (!token && wl_display_dispatch(display) >= 0) {
  }
  if (!token) return 1;
  printf("%s\n", token);
  free(token);
  xdg_activation_token_v1_destroy(request);
  xdg_activation_v1_destroy(activation);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
