// Bytes that hold a secret: kept out of swap where the system allows, and
// overwritten before the memory is given back.
//
// The buffer never reallocates behind the caller's back: it has a fixed
// capacity, and growing past it moves the bytes to a new locked block and
// wipes the old one. Each block is whole pages of its own, locked and kept out
// of core dumps. Copies are not allowed; moves are.
#pragma once

#include <cstddef>
#include <string_view>

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(size_t capacity);
  ~SecretBuffer();
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  char* Data() { return fData; }
  const char* Data() const { return fData; }
  // The bytes in use; a zero byte always follows them, so Data() is a C string.
  size_t Size() const { return fSize; }
  size_t Capacity() const { return fCapacity; }
  std::string_view View() const { return {fData ? fData : "", fSize}; }
  bool Empty() const { return fSize == 0; }
  // A copy in pages of its own, for a second holder; copies are never implicit.
  SecretBuffer Copy() const;

  // Makes room for at least capacity bytes (plus the terminating zero).
  void Reserve(size_t capacity);
  void Assign(std::string_view bytes);
  void Insert(size_t offset, std::string_view bytes);  // offset clamped to Size()
  void Erase(size_t offset, size_t count);             // clamped to Size()
  void Resize(size_t size);                            // new bytes are zero
  // Overwrites every byte in use and empties the buffer; keeps the memory.
  void Clear();

 private:
  void Release();

  char* fData = nullptr;
  size_t fSize = 0;
  size_t fCapacity = 0;  // not counting the terminating zero
  bool fLocked = false;
};

// Overwrites memory in a way the compiler cannot drop as a dead store.
void SecureWipe(void* data, size_t size);

// Keeps memory out of swap where the system allows (false when it does not).
// Locks are per page and do not nest: unlock only what no other secret shares.
bool LockInMemory(void* data, size_t size);
void UnlockFromMemory(void* data, size_t size);
