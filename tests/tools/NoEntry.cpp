// A shared object without the add-on entry, for the host's refusal.
extern "C" int vaultpair_not_an_addon() { return 0; }
