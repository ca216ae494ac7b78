/*
 * Packs resources into one flat string of bytes and lists the contents of such a string again.
 * Build() first adds up the final size, then writes the header, an empty index and the payload,
 * filling in each index record as the position of its name and data becomes known. Parse() works
 * in the opposite direction without copying, so its items are usable only while the caller's bytes
 * exist. Both apply HasClash(), so that a lookup by type and id, or by type and name, has at most
 * one answer.
 */
#include "platform/resources/ResourceBlob.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Shifting out single bytes gives the same little-endian form on any host.
void PutUint32(std::string& out, uint32 value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

void SetUint32(std::string& out, size_t at, uint32 value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// The bytes are read as unsigned because a negative char would spread its sign bits over the
// higher bytes; reading them singly also needs no alignment.
uint32 GetUint32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
}

// Whether two resources share a type and id, or a type and a non-empty name.
// Sorted keys keep this O(n log n): a hostile blob may list millions of entries.
template <typename Resource>
bool HasClash(const std::vector<Resource>& resources) {
  std::vector<std::pair<type_code, int32>> ids;
  std::vector<std::pair<type_code, std::string_view>> names;
  ids.reserve(resources.size());
  for (const Resource& resource : resources) {
    ids.emplace_back(resource.type, resource.id);
    // Unnamed resources are left out, so several of one type may exist as long as their ids
    // differ.
    if (!resource.name.empty()) names.emplace_back(resource.type, resource.name);
  }
  std::sort(ids.begin(), ids.end());
  std::sort(names.begin(), names.end());
  // Sorting puts equal pairs side by side, so comparing neighbours is enough.
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end() ||
         std::adjacent_find(names.begin(), names.end()) != names.end();
}

}  // namespace

status_t ResourceBlob::Build(const std::vector<Entry>& entries, std::string* blob) {
  if (blob == nullptr) return B_BAD_VALUE;
  for (const Entry& entry : entries) {
    if (entry.name.find('\0') != std::string::npos) return B_BAD_VALUE;
  }
  if (HasClash(entries)) return B_BAD_VALUE;
  // Sizes add up in 64 bits first so that an oversized input is refused
  // rather than wrapped.
  uint64 total = kHeaderSize + uint64(kIndexEntrySize) * entries.size();
  for (const Entry& entry : entries) {
    total += entry.name.size() + 1;
    // Rounds up to a multiple of 4 and must match the padding written below. One entry named "ab"
    // with 5 data bytes gives 16 + 24 = 40, 43 after the name and its zero byte, 44 after rounding
    // and 49 with the data.
    total = (total + 3) & ~uint64(3);
    total += entry.data.size();
  }
  if (total > std::numeric_limits<uint32>::max()) return B_BAD_VALUE;

  std::string out;
  out.reserve(static_cast<size_t>(total));
  out.append(kMagic, 4);
  PutUint32(out, kFormatVersion);
  PutUint32(out, static_cast<uint32>(entries.size()));
  PutUint32(out, static_cast<uint32>(total));
  // Holds the place of the index, so that out.size() is already the true offset of whatever is
  // appended next.
  out.append(kIndexEntrySize * entries.size(), '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const size_t record = kHeaderSize + kIndexEntrySize * i;
    SetUint32(out, record, entry.type);
    SetUint32(out, record + 4, static_cast<uint32>(entry.id));
    SetUint32(out, record + 8, static_cast<uint32>(out.size()));
    SetUint32(out, record + 12, static_cast<uint32>(entry.name.size()));
    out += entry.name;
    out += '\0';
    // Nothing is added when the size is already a multiple of 4: the outer % 4 turns a padding of
    // 4 into 0.
    out.append((4 - out.size() % 4) % 4, '\0');
    SetUint32(out, record + 16, static_cast<uint32>(out.size()));
    SetUint32(out, record + 20, static_cast<uint32>(entry.data.size()));
    out += entry.data;
  }
  *blob = std::move(out);
  return B_OK;
}

// Compares the magic alone; a match says nothing about the rest of the header.
bool ResourceBlob::LooksLikeBlob(const char* data, size_t size) {
  return data != nullptr && size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

status_t ResourceBlob::Parse(const char* data, size_t size, std::vector<Item>* items) {
  if (items == nullptr) return B_BAD_VALUE;
  items->clear();
  if (size < kHeaderSize || !LooksLikeBlob(data, size)) return B_BAD_DATA;
  if (GetUint32(data + 4) != kFormatVersion) return B_BAD_DATA;
  const uint64 count = GetUint32(data + 8);
  const uint64 total = GetUint32(data + 12);
  // Later checks use the recorded total, not size, so bytes behind the blob are tolerated but
  // cannot be referred to.
  if (total > size || total < kHeaderSize) return B_BAD_DATA;
  const uint64 payloadStart = kHeaderSize + count * kIndexEntrySize;
  // Besides guarding the index reads, this limits count by the real size of the data before memory
  // is reserved for it.
  if (payloadStart > total) return B_BAD_DATA;

  // A range is good when it lies wholly behind the index and inside the blob;
  // 64-bit sums cannot wrap for 32-bit operands.
  auto inPayload = [&](uint64 offset, uint64 length) {
    return offset >= payloadStart && offset + length <= total;
  };

  std::vector<Item> parsed;
  parsed.reserve(static_cast<size_t>(count));
  for (uint64 i = 0; i < count; ++i) {
    const char* record = data + kHeaderSize + i * kIndexEntrySize;
    const uint64 nameOffset = GetUint32(record + 8);
    const uint64 nameLength = GetUint32(record + 12);
    const uint64 dataOffset = GetUint32(record + 16);
    const uint64 dataSize = GetUint32(record + 20);
    // The extra 1 covers the zero byte after the name, which is read just below. Empty data may
    // begin exactly at the end of the blob.
    if (!inPayload(nameOffset, nameLength + 1) || !inPayload(dataOffset, dataSize)) return B_BAD_DATA;
    std::string_view name(data + nameOffset, static_cast<size_t>(nameLength));
    if (name.find('\0') != std::string_view::npos || data[nameOffset + nameLength] != '\0') {
      return B_BAD_DATA;
    }
    Item item;
    item.type = GetUint32(record);
    item.id = static_cast<int32>(GetUint32(record + 4));
    item.name = name;
    item.data = std::string_view(data + dataOffset, static_cast<size_t>(dataSize));
    parsed.push_back(item);
  }
  if (HasClash(parsed)) return B_BAD_DATA;
  *items = std::move(parsed);
  return B_OK;
}
