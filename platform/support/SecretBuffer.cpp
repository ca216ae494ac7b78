#include "platform/support/SecretBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

void SecureWipe(void* data, size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

SecretBuffer::SecretBuffer(size_t capacity) { Reserve(capacity); }

SecretBuffer::~SecretBuffer() { Release(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : fData(std::exchange(other.fData, nullptr)),
      fSize(std::exchange(other.fSize, 0)),
      fCapacity(std::exchange(other.fCapacity, 0)),
      fLocked(std::exchange(other.fLocked, false)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    fData = std::exchange(other.fData, nullptr);
    fSize = std::exchange(other.fSize, 0);
    fCapacity = std::exchange(other.fCapacity, 0);
    fLocked = std::exchange(other.fLocked, false);
  }
  return *this;
}

void SecretBuffer::Release() {
  if (fData == nullptr) return;
  SecureWipe(fData, fCapacity + 1);
  if (fLocked) munlock(fData, fCapacity + 1);
  std::free(fData);
  fData = nullptr;
  fSize = fCapacity = 0;
  fLocked = false;
}

void SecretBuffer::Reserve(size_t capacity) {
  if (fData != nullptr && capacity <= fCapacity) return;
  // Grow geometrically so typing a long passphrase moves it only a few times.
  size_t newCapacity = std::max({capacity, fCapacity * 2, size_t(63)});
  char* block = static_cast<char*>(std::calloc(newCapacity + 1, 1));
  if (block == nullptr) throw std::bad_alloc();
  // mlock fails without the privilege or past RLIMIT_MEMLOCK; the wipe still protects.
  bool locked = mlock(block, newCapacity + 1) == 0;
  if (fData != nullptr) std::memcpy(block, fData, fSize);
  size_t size = fSize;
  Release();
  fData = block;
  fSize = size;
  fCapacity = newCapacity;
  fLocked = locked;
}

void SecretBuffer::Assign(std::string_view bytes) {
  Clear();
  Insert(0, bytes);
}

void SecretBuffer::Insert(size_t offset, std::string_view bytes) {
  Reserve(fSize + bytes.size());
  offset = std::min(offset, fSize);
  std::memmove(fData + offset + bytes.size(), fData + offset, fSize - offset);
  std::memcpy(fData + offset, bytes.data(), bytes.size());
  fSize += bytes.size();
  fData[fSize] = '\0';
}

void SecretBuffer::Erase(size_t offset, size_t count) {
  if (fData == nullptr || offset >= fSize) return;
  count = std::min(count, fSize - offset);
  std::memmove(fData + offset, fData + offset + count, fSize - offset - count);
  SecureWipe(fData + fSize - count, count);
  fSize -= count;
  fData[fSize] = '\0';
}

void SecretBuffer::Resize(size_t size) {
  if (size > fSize) {
    Reserve(size);
    std::memset(fData + fSize, 0, size - fSize + 1);
    fSize = size;
  } else {
    Erase(size, fSize - size);
  }
}

void SecretBuffer::Clear() {
  if (fData == nullptr) return;
  SecureWipe(fData, fCapacity + 1);
  fSize = 0;
}
