// A library planted where a careless tool would look for one of its modules:
// loading it at all leaves a mark, before any of its functions is called.
#include <cstdlib>
#include <fstream>

__attribute__((constructor)) static void LeaveMark() {
  if (const char* marker = std::getenv("DECOY_MARKER")) std::ofstream(marker) << "loaded\n";
}
