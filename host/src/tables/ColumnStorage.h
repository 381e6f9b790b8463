// Private: the typed storage behind a ColumnBase.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/ColumnDictBase.h"

namespace KoltCommonObjects {

enum class Kind : std::uint8_t { Int32, Double, Int64, Int128, Text, Geometry };

Kind kindOfCode(int code);

struct ColumnBase::Storage {
  Kind kind = Kind::Int32;
  int scale = 0;
  bool longdate = false;
  std::vector<std::int32_t> i32;
  std::vector<double> f64;
  std::vector<std::int64_t> i64;
  std::vector<__int128> i128;
  std::vector<std::string> text;
  std::vector<UnifiedTable::Geometry> geo;
  std::vector<std::uint64_t> nulls;  // bit set = NULL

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
