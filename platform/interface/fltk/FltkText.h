// The module's few texts of its own (the Caps Lock warning, the words of an
// alert's title), looked up in the program's catalogues with dgettext: the
// program has bound its text domain by the time any window shows, and the
// module calls nothing of the kits.
#pragma once

#include <libintl.h>

#define _(text) dgettext("vaultpair", text)
#define N_(text) text
