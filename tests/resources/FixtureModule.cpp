// A shared object that carries resources of its own (fixtures/module.rdef)
// and reads them back through BResources::SetToImage(), both when a test
// loads it with dlopen and when it is started as a program.
#include <cstdio>
#include <cstring>

#include "platform/resources/BResources.h"
#include "platform/support/TypeConstants.h"

// Copies the signature of the object that holds this function into buffer.
extern "C" __attribute__((visibility("default"))) status_t FixtureModuleSignature(char* buffer, size_t size) {
  BResources resources;
  if (const status_t status = resources.SetToImage(); status != B_OK) return status;
  size_t length = 0;
  const void* data = resources.LoadResource(B_MIME_STRING_TYPE, 1, &length);
  if (data == nullptr) return B_NAME_NOT_FOUND;
  if (length > size) return B_BAD_VALUE;
  std::memcpy(buffer, data, length);
  return B_OK;
}

int main() {
  char signature[256] = {};
  const status_t status = FixtureModuleSignature(signature, sizeof signature - 1);
  std::printf("status %d signature %s\n", static_cast<int>(status), signature);
  return status == B_OK ? 0 : 1;
}
