// Private: the typed storage behind a ColumnBase.
#pragma once

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/ColumnDictBase.h"

namespace KoltCommonObjects {

enum class Kind : std::uint8_t { Int32, Double, Int64, Int128, Text, Geometry };

Kind kindOfCode(int code);

// Blocks of huge pages given back by columns, kept for the next column block
// of the same size (a call's result column often has the size of the one the
// last call freed): taking a kept block costs a zero fill of memory the
// process holds, where a block fresh from the kernel costs a page fault and
// the kernel's zeroing of every page, which on a machine that hands free
// memory back to its hypervisor is many times slower at first touch. At most
// kKeptBytes are kept; blocks beyond that go back to the system.
class __attribute__((visibility("hidden"))) KeptHugeBlocks {
public:
  static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
  static constexpr std::size_t kSlots = 8;
  // A kept block of exactly `bytes` (its aligned start), zeroed; null if none.
  static void* take(std::size_t bytes) noexcept {
    void* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(instance().m_mutex);
      for (Slot& s : instance().m_slots)
        if (s.block != nullptr && s.bytes == bytes) {
          p = s.block;
          s.block = nullptr;
          instance().m_kept -= bytes;
          break;
        }
    }
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
  }
  // Keeps the block (aligned start, its bytes); false when there is no room.
  static bool keep(void* block, std::size_t bytes) noexcept {
    if (bytes > kKeptBytes) return false;
    std::lock_guard<std::mutex> lock(instance().m_mutex);
    if (instance().m_kept + bytes > kKeptBytes) return false;
    for (Slot& s : instance().m_slots)
      if (s.block == nullptr) {
        s = {block, bytes};
        instance().m_kept += bytes;
        return true;
      }
    return false;
  }

private:
  struct Slot {
    void* block = nullptr;
    std::size_t bytes = 0;
  };
  static KeptHugeBlocks& instance() noexcept {
    static KeptHugeBlocks* const kept = new KeptHugeBlocks;  // never destroyed: columns may be freed at exit
    return *kept;
  }
  std::mutex m_mutex;
  std::size_t m_kept = 0;
  std::array<Slot, kSlots> m_slots{};
};

// Allocator of the cell vectors (numbers and texts) and of the NULL words:
// blocks of `hugeFrom` bytes and more (cells: 4 MiB; NULL words: 1 MiB, the
// words of 2^23 rows) are aligned to 2 MiB and marked for transparent huge
// pages, so that the first filling of a large column takes one page fault per
// 2 MiB instead of one per 4 KiB. Such blocks come zeroed: a kept block of
// the same size (KeptHugeBlocks), else one from calloc, which leaves memory
// fresh from the kernel untouched: the pages of a large column are first
// touched by whoever first writes its rows (side-by-side jobs share that),
// not by its sizing. A cell built without a value is left as the memory holds
// it; Storage::resize gives new number cells their zeros.
template <class T, std::size_t hugeFrom = std::size_t(4) << 20>
struct CellAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = CellAllocator<U, hugeFrom>;
  };
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;

  CellAllocator() noexcept = default;
  template <class U>
  CellAllocator(const CellAllocator<U, hugeFrom>&) noexcept {}  // NOLINT: rebinding

  // Blocks of n cells that allocate() returns zeroed.
  static constexpr bool zeroed(std::size_t n) noexcept { return n * sizeof(T) >= hugeFrom; }
  // The bytes of such a block: whole huge pages.
  static constexpr std::size_t blockBytes(std::size_t n) noexcept {
    return (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
  }

  T* allocate(std::size_t n) {
    if (!zeroed(n)) return std::allocator<T>().allocate(n);
    const std::size_t bytes = blockBytes(n);
    if (void* kept = KeptHugeBlocks::take(bytes)) return static_cast<T*>(kept);
    // The block's start is kept in the word before the aligned address.
    void* raw = std::calloc(1, bytes + kHugePage);
    if (!raw) throw std::bad_alloc();
    const std::uintptr_t at =
        (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kHugePage - 1) & ~(kHugePage - 1);
    void* p = reinterpret_cast<void*>(at);
    static_cast<void**>(p)[-1] = raw;
    ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint: refused on kernels without huge pages
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!zeroed(n))
      std::allocator<T>().deallocate(p, n);
    else if (!KeptHugeBlocks::keep(p, blockBytes(n)))
      std::free(reinterpret_cast<void**>(p)[-1]);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0 && std::is_trivially_default_constructible_v<U>)
      ::new (static_cast<void*>(p)) U;
    else
      std::construct_at(p, std::forward<Args>(args)...);
  }
  friend bool operator==(const CellAllocator&, const CellAllocator&) noexcept { return true; }
  friend bool operator!=(const CellAllocator&, const CellAllocator&) noexcept { return false; }
};

struct ColumnBase::Storage {
  Kind kind = Kind::Int32;
  int scale = 0;
  bool longdate = false;
  std::vector<std::int32_t, CellAllocator<std::int32_t>> i32;
  std::vector<double, CellAllocator<double>> f64;
  std::vector<std::int64_t, CellAllocator<std::int64_t>> i64;
  std::vector<__int128, CellAllocator<__int128>> i128;
  std::vector<std::string, CellAllocator<std::string>> text;
  std::vector<UnifiedTable::Geometry> geo;
  std::vector<std::uint64_t, CellAllocator<std::uint64_t, std::size_t(1) << 20>> nulls;  // bit set = NULL

  std::mutex dictMutex;
  std::unique_ptr<ColumnDictBase> dict;

  bool nullBit(std::uint64_t r) const noexcept { return (nulls[r >> 6] >> (r & 63)) & 1u; }
  void setNullBit(std::uint64_t r) noexcept {
    __atomic_fetch_or(&nulls[r >> 6], std::uint64_t(1) << (r & 63), __ATOMIC_RELAXED);
  }
  void clearNullBit(std::uint64_t r) noexcept {
    const std::uint64_t bit = std::uint64_t(1) << (r & 63);
    if (__atomic_load_n(&nulls[r >> 6], __ATOMIC_RELAXED) & bit)
      __atomic_fetch_and(&nulls[r >> 6], ~bit, __ATOMIC_RELAXED);
  }
  // Grows or shrinks to n rows; new rows are NULL.
  void resize(std::uint64_t oldSize, std::uint64_t n);
  // Copies cell `r` of `src` (same kind) into cell `dst` of this storage.
  void copyCell(const Storage& src, std::uint64_t r, std::uint64_t dst);
  void reserve(std::uint64_t n);
};

// New column of the same name and type holding src's rows rows[0..n) (a row
// past src's end gives NULL); one reference.
ColumnBase* gatherColumn(const ColumnBase& src, const std::uint32_t* rows, std::size_t n);
// Replaces the column's content by its rows rows[0..n) (in place).
void gatherInPlace(ColumnBase& col, const std::uint32_t* rows, std::size_t n);

}  // namespace KoltCommonObjects
