#include "core_common/CoreSharedRawMgr.h"

#include <climits>
#include <cstring>
#include <ostream>

namespace CORE {

bool CoreRefCountedRaw::operator<(const CoreRefCountedRaw& other) const {
  if (this == &other) return false;
  if (getSize() != other.getSize()) return getSize() < other.getSize();
  return std::memcmp(getData(), other.getData(), getSize()) < 0;
}

CoreRefCountedRaw* CoreSharedRawMgr::makeBlock(const CoreByte* data, CoreUInt32 size) {
  char* block = static_cast<char*>(CoreMemoryManager::get().occupy(CoreSizeType(size) + 8));
  auto* raw = reinterpret_cast<CoreRefCountedRaw*>(block + 4);
  raw->getCounter() = 1;
  raw->setSize(size);
  if (size) std::memcpy(raw->getData(), data, size);
  return raw;
}

void CoreSharedRawMgr::freeBlock(CoreRefCountedRaw* raw) {
  CoreMemoryManager::release(reinterpret_cast<char*>(raw) - 4, CoreSizeType(raw->getSize()) + 8);
}

CoreRefCountedRaw& CoreSharedRawMgr::incForNewRefCountedRaw(const CoreByte* data, CoreUInt32 size) {
  CoreRefCountedRaw* fresh = makeBlock(data, size);
  auto it = m_raws.find(fresh);
  if (it != m_raws.end()) {
    CoreRefCounted::CounterType& c = (*it)->getCounter();
    if (c < UINT_MAX) ++c;  // a saturated count never wraps
    freeBlock(fresh);
    return **it;
  }
  try {
    m_raws.insert(fresh);
  } catch (...) {
    freeBlock(fresh);
    throw;
  }
  return *fresh;
}

void CoreSharedRawMgr::decOrDeleteRefCountedRaw(CoreRefCountedRaw& raw) {
  CoreRefCounted::CounterType& c = raw.getCounter();
  if (c == UINT_MAX || c == 0) return;
  if (--c == 0) {
    m_raws.erase(&raw);
    freeBlock(&raw);
  }
}

CoreSharingInfo CoreSharedRawMgr::getSharingInfo() const {
  CoreSharingInfo info;
  info.nrOfItems = m_raws.size();
  CoreUInt64 mem = 24 * m_raws.size();
  double unshared = 0, refs = 0;
  for (const CoreRefCountedRaw* r : m_raws) {
    mem += r->getSize() + 8;
    unshared += double(r->getCounter()) * (r->getSize() + 4.0);
    refs += r->getCounter();
  }
  info.memConsumption = mem;
  info.totalCompressionRate = unshared > 0 ? double(mem) / unshared : 0.0;
  info.avgShareRate = info.nrOfItems ? refs / double(info.nrOfItems) : 0.0;
  return info;
}

void output(std::wostream& os, const CoreByte* data, CoreUInt32 size) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  const std::streamsize w = os.width() < 0 ? 0 : os.width();
  const std::streamsize digits = 2 * static_cast<std::streamsize>(size);
  if (size <= 20 && w <= 40) {
    if (w != 0 && w < digits) return;
    wchar_t buf[80];
    std::streamsize n = 0;
    for (CoreUInt32 i = 0; i < size; ++i) {
      buf[n++] = kDigits[data[i] >> 4];
      buf[n++] = kDigits[data[i] & 15];
    }
    while (n < w) buf[n++] = L' ';
    os.write(buf, n);
    return;
  }
  const std::ios_base::fmtflags saved = os.flags();
  os.setf(std::ios::left, std::ios::adjustfield);
  os.width(0);
  for (CoreUInt32 i = 0; i < size; ++i) {
    os.put(kDigits[data[i] >> 4]);
    os.put(kDigits[data[i] & 15]);
  }
  if (digits < w) {
    os.width(w - digits);
    os.setf(std::ios::right, std::ios::adjustfield);
    os << L' ';
  }
  os.flags(saved);
}

std::wostream& operator<<(std::wostream& os, const CoreRefCountedRaw& raw) {
  output(os, raw.getData(), raw.getSize());
  return os;
}

}  // namespace CORE
