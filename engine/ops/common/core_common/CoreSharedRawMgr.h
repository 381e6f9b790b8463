// Shared raw-byte pool of a table store: equal byte blocks stored once with a
// reference count. Layout: [count 32 bits][size 32 bits][data].
#pragma once

#include <iosfwd>
#include <set>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIdentifier.h"

namespace CORE {

// Addressed at its size field; the count is the word in front, data follow.
class CoreRefCountedRaw : public CoreRefCounted {
public:
  CoreUInt32 getSize() const { return *reinterpret_cast<const CoreUInt32*>(this); }
  void setSize(CoreUInt32 s) { *reinterpret_cast<CoreUInt32*>(this) = s; }
  const CoreByte* getData() const { return reinterpret_cast<const CoreByte*>(this) + 4; }
  CoreByte* getData() { return reinterpret_cast<CoreByte*>(this) + 4; }
  bool operator<(const CoreRefCountedRaw& other) const;
};

struct CompareRawPtr {
  bool operator()(const CoreRefCountedRaw* a, const CoreRefCountedRaw* b) const { return *a < *b; }
};

class CoreSharedRawMgr {
public:
  using RawSet = std::set<CoreRefCountedRaw*, CompareRawPtr, CoreAllocator<CoreRefCountedRaw*>>;
  CoreSharedRawMgr() = default;
  ~CoreSharedRawMgr() = default;
  CoreSharedRawMgr(const CoreSharedRawMgr&) = delete;
  CoreSharedRawMgr& operator=(const CoreSharedRawMgr&) = delete;

  CoreRefCountedRaw& incForNewRefCountedRaw(const CoreByte* data, CoreUInt32 size);
  void decOrDeleteRefCountedRaw(CoreRefCountedRaw& raw);
  CoreSharingInfo getSharingInfo() const;
  CoreSizeType size() const { return m_raws.size(); }

private:
  static CoreRefCountedRaw* makeBlock(const CoreByte* data, CoreUInt32 size);
  static void freeBlock(CoreRefCountedRaw* raw);
  RawSet m_raws;
};

// Bytes as upper-case hexadecimal digits, padded or suppressed by the stream's width.
void output(std::wostream& os, const CoreByte* data, CoreUInt32 size);
std::wostream& operator<<(std::wostream& os, const CoreRefCountedRaw& raw);

}  // namespace CORE
