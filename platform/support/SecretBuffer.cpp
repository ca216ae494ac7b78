#include "platform/support/SecretBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

void SecureWipe(void* data, size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

bool LockInMemory(void* data, size_t size) { return size == 0 || mlock(data, size) == 0; }

void UnlockFromMemory(void* data, size_t size) {
  if (size > 0) munlock(data, size);
}

namespace {

// Whole pages of their own: locks are per page and do not nest, so a block
// that shared a page with another secret would unlock it when released.
size_t PageRounded(size_t bytes) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

char* MapSecretPages(size_t bytes) {
  void* block = mmap(nullptr, PageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  madvise(block, PageRounded(bytes), MADV_DONTDUMP);  // kept out of core dumps too
  return static_cast<char*>(block);
}

void UnmapSecretPages(char* block, size_t bytes, bool locked) {
  if (locked) munlock(block, PageRounded(bytes));
  munmap(block, PageRounded(bytes));
}

// A few released one-page blocks, wiped and still locked, that the thread
// takes again before it maps new ones: a selection makes and drops several
// secrets per file, and every map and unmap of a page holds up all of the
// process's threads (the address space's lock, and on unmap other cores'
// address caches flushed).
class SparePages {
 public:
  ~SparePages() {
    for (int k = 0; k < fCount; ++k) UnmapSecretPages(fBlocks[k].data, 1, fBlocks[k].locked);
    fCount = 0;
    fGone = true;  // a secret released later, by a static's destructor, is unmapped at once
  }
  bool Take(char** block, bool* locked) {
    if (fCount == 0) return false;
    --fCount;
    *block = fBlocks[fCount].data;
    *locked = fBlocks[fCount].locked;
    return true;
  }
  // The block must be wiped already.
  bool Keep(char* block, bool locked) {
    if (fGone || fCount == kSpares) return false;
    fBlocks[fCount++] = {block, locked};
    return true;
  }

 private:
  static constexpr int kSpares = 4;
  struct Block {
    char* data;
    bool locked;
  };
  Block fBlocks[kSpares] = {};
  int fCount = 0;
  bool fGone = false;
};

thread_local SparePages gSpares;

}  // namespace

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
  const bool onePage = PageRounded(fCapacity + 1) == PageRounded(1);
  if (!onePage || !gSpares.Keep(fData, fLocked)) UnmapSecretPages(fData, fCapacity + 1, fLocked);
  fData = nullptr;
  fSize = fCapacity = 0;
  fLocked = false;
}

void SecretBuffer::Reserve(size_t capacity) {
  if (fData != nullptr && capacity <= fCapacity) return;
  // Grow geometrically so typing a long passphrase moves it only a few times.
  // The pages are rounded up anyway; the capacity takes all of them.
  size_t newCapacity = PageRounded(std::max({capacity, fCapacity * 2, size_t(63)}) + 1) - 1;
  char* block = nullptr;
  bool locked = false;
  // A spare page is zero again: wiped when it was released.
  if (PageRounded(newCapacity + 1) != PageRounded(1) || !gSpares.Take(&block, &locked)) {
    block = MapSecretPages(newCapacity + 1);  // zero-filled
    // mlock fails without the privilege or past RLIMIT_MEMLOCK; the wipe still protects.
    locked = mlock(block, newCapacity + 1) == 0;
  }
  if (fData != nullptr) std::memcpy(block, fData, fSize);
  size_t size = fSize;
  Release();
  fData = block;
  fSize = size;
  fCapacity = newCapacity;
  fLocked = locked;
}

SecretBuffer SecretBuffer::Copy() const {
  SecretBuffer copy(fSize);
  copy.Assign(View());
  return copy;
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
