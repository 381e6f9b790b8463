// A typed, nullable, reference-counted table column.
//
// Host choices: one contiguous typed vector per column (int32 for 73;
// double for 70, 77, 100 and 66; int64 for 240 and long dates; 16 bytes for
// 241/242; one std::string per cell for texts; a point for geometries) plus a
// NULL bitmap in 64-bit words (bit set = NULL). getNative/setNative are a
// memcpy and a bitmap copy for matching types. Number to text: integers in
// decimal, doubles in the shortest form that reads back exactly. Sort order:
// numbers numerically, NaN after all numbers, texts by unsigned bytes (a
// proper prefix first); NULLs last in ascending and first in descending order.
// Concurrency: reads, and writes of disjoint existing rows (setNative chunks
// starting at multiples of 64, or single cells), may run in parallel; a write
// that grows the column must not (set the row count first). Cell storage
// lives on the process heap; the allocator argument is kept for the caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "KoltCommonObjects/SortedVector.h"
#include "KoltTypes/Geometry.h"
#include "KoltTypes/KoltTypes.h"
#include "KoltUtils/BitVector.h"
#include "KoltUtils/RefCountable.h"
#include "qtk/allocator.h"
#include "qtk/string.h"
#include "zfnhost/Export.h"

namespace KoltCommonObjects {

class ColumnDictBase;

// The allocator for new columns (a child "ItabAllocator" of the root).
ZFNHOST_API qtk::allocator& getItabAllocator();

// Name and type of a column.
class ZFNHOST_API AttributeDefinitionBase {
public:
  AttributeDefinitionBase(std::string_view name, const KoltTypes::TypeDefinition& type);
  const qtk::string& getName() const noexcept { return m_name; }
  const char* getNameCStr() const noexcept { return m_name.c_str(); }
  const KoltTypes::TypeDefinition& getTypeDefinition() const noexcept { return m_type; }

private:
  friend class ColumnBase;
  qtk::string m_name;
  KoltTypes::TypeDefinition m_type;
};

class ZFNHOST_API ColumnBase : public KoltUtils::RefCountable_TS {
public:
  // New empty column holding one reference for the caller. The flag is
  // accepted and ignored. Raises qtk::invalid_argument for an unknown code.
  static ColumnBase* create(std::string_view name, const KoltTypes::TypeDefinition& type, bool flag = false,
                            qtk::allocator& alloc = getItabAllocator());

  // ---- shape and type ----
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_size); }
  std::uint64_t size64() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  const KoltTypes::TypeDefinition& getTypeDefinition() const noexcept { return m_def.m_type; }
  int getValueType() const noexcept { return m_def.m_type.code; }
  bool isFixedSizeType() const noexcept { return m_def.m_type.isFixedSizeType(); }
  const AttributeDefinitionBase& getAttributeDefinitionBaseRef() const noexcept { return m_def; }
  const qtk::string& getName() const noexcept { return m_def.m_name; }
  void setName(std::string_view name);

  // Read-only columns refuse every change (set, resize, setNative ...).
  bool isReadOnly() const noexcept { return m_readOnly; }
  void setReadOnly(bool readOnly) noexcept { m_readOnly = readOnly; }

  // New row count; new cells are NULL. False (column unchanged) for a
  // read-only column, more than 2^32 - 1 rows, or memory exhaustion.
  bool resize(std::uint64_t rows);
  // Drops all rows.
  bool clear();
  void reserve(std::uint64_t rows);

  // ---- NULLs ----
  bool hasNulls() const noexcept;
  // The cell holds a value (false for NULL and past the end).
  bool isValid(std::uint64_t row) const noexcept;
  bool isNull(std::uint64_t row) const noexcept { return !isValid(row); }
  // Makes the cell NULL (growing the column when the row is past the end).
  bool setNull(std::uint64_t row);

  // ---- typed reads: false for NULL, past the end, and a text or geometry
  // read as a number; numbers convert between kinds (double to int truncates)
  // and to text. ----
  bool get(std::uint64_t row, std::int32_t& out) const;
  bool get(std::uint64_t row, std::int64_t& out) const;
  bool get(std::uint64_t row, double& out) const;
  bool get(std::uint64_t row, KoltTypes::IntAttributeValue& out) const { return get(row, out.value); }
  bool get(std::uint64_t row, KoltTypes::DoubleAttributeValue& out) const { return get(row, out.value); }
  bool get(std::uint64_t row, qtk::string& out) const;
  bool get(std::uint64_t row, std::string& out) const;
  // Raw bytes of 8-byte kinds (240, long date, int, double) and 16-byte
  // fixed point; false for other kinds.
  bool get(std::uint64_t row, KoltTypes::FixedAttributeValue8& out) const;
  bool get(std::uint64_t row, KoltTypes::FixedAttributeValue16& out) const;
  bool get(std::uint64_t row, KoltTypes::LongdateAttributeValue& out) const;
  bool get(std::uint64_t row, UnifiedTable::Geometry& out) const;

  // ---- typed writes: a row at or past the end grows the column (cells in
  // between NULL); text into a number column is parsed (false when it holds
  // no number); a number into a text column is written as text; a double
  // into an integer column is truncated. False for a read-only column and
  // when the column cannot grow to the row (see resize). ----
  bool set(std::uint64_t row, std::int32_t v);
  bool set(std::uint64_t row, std::int64_t v);
  bool set(std::uint64_t row, double v);
  bool set(std::uint64_t row, std::string_view v);
  bool set(std::uint64_t row, const char* v) { return v ? set(row, std::string_view(v)) : setNull(row); }
  bool set(std::uint64_t row, const qtk::string& v) { return set(row, std::string_view(v)); }
  bool set(std::uint64_t row, const std::string& v) { return set(row, std::string_view(v)); }
  bool set(std::uint64_t row, KoltTypes::IntAttributeValue v) { return set(row, v.value); }
  bool set(std::uint64_t row, KoltTypes::DoubleAttributeValue v) { return set(row, v.value); }
  bool set(std::uint64_t row, const KoltTypes::FixedAttributeValue8& v);
  bool set(std::uint64_t row, const KoltTypes::FixedAttributeValue16& v);
  bool set(std::uint64_t row, const KoltTypes::LongdateAttributeValue& v);
  bool set(std::uint64_t row, const UnifiedTable::Geometry& v);
  template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, std::int32_t> &&
                                              !std::is_same_v<T, std::int64_t> && !std::is_same_v<T, double>>>
  bool set(std::uint64_t row, T v) {
    if constexpr (std::is_floating_point_v<T>)
      return set(row, static_cast<double>(v));
    else
      return set(row, static_cast<std::int64_t>(v));
  }

  // ---- append: one value after the last row, as resize(size64() + 1)
  // followed by set(size64() - 1, v) would do it (same conversions, same
  // failures), in one step. ResizeFailed leaves the column unchanged;
  // SetFailed leaves it one NULL cell longer. ----
  enum class AppendResult : std::uint8_t { Appended, ResizeFailed, SetFailed };
  AppendResult append(std::int32_t v);
  AppendResult append(const KoltTypes::FixedAttributeValue8& v);
  AppendResult append(const KoltTypes::FixedAttributeValue16& v);
  // A null text appends a NULL cell.
  AppendResult append(const char* v);

  // ---- bulk access ----
  // Rows [first, end) into `buffer`: elementBytes 4 gives int32 values
  // (integer and scale-0 fixed columns), 8 gives doubles (every number kind;
  // an int64 is converted). `nulls` is resized to end - first and bit i marks
  // row first + i as NULL (NULL cells are 0 in the buffer; rows past the
  // column's end read as NULL). False for texts, geometries, other element
  // sizes and first > end.
  bool getNative(std::uint64_t first, std::uint64_t end, void* buffer, std::size_t elementBytes,
                 KoltUtils::BitVector& nulls) const;
  // Writes rows [first, end) from 8-byte doubles or 4-byte int32 values, no
  // NULLs (the column grows when end is past it). False for texts, read-only
  // columns and other element sizes.
  bool setNative(std::uint64_t first, std::uint64_t end, const void* buffer, std::size_t elementBytes);

  // Writes rows [first, first + count) of a text column from a dictionary:
  // row first + i gets dictionary[codes[i]], NULL for kNullCode (the column
  // grows when the range passes its end). False, the column unchanged, for
  // other kinds, read-only columns and a code past the dictionary.
  static constexpr std::uint32_t kNullCode = 0xffffffffu;
  bool setTexts(std::uint64_t first, std::uint64_t count, const std::uint32_t* codes,
                const std::string_view* dictionary, std::size_t dictionarySize);

  // Copies rows [firstRow, firstRow + count) into `target` from `targetRow`
  // on (converting between kinds as set() does; NULLs stay NULL). False when
  // the range passes the end or a value does not convert.
  bool writeTo(std::uint64_t firstRow, std::uint64_t count, ColumnBase& target, std::uint64_t targetRow) const;

  // Independent copy (same name and type) holding one reference.
  ColumnBase* clone() const;
  // New column (one reference) holding the listed rows in the listed order;
  // null when a position is past the end.
  ColumnBase* sort(const SortedVector<unsigned>& positions) const;

  // Rows holding the value (converted to the column's kind) in row order.
  std::vector<std::uint32_t> find(std::int32_t value) const;
  std::vector<std::uint32_t> find(double value) const;
  std::vector<std::uint32_t> find(std::string_view text) const;
  // First row at or after `start` whose cell reads as `text`; -1 if none.
  std::int64_t findNext(std::string_view text, std::uint64_t start = 0) const;

  // The column's dictionary, built on first use and rebuilt after a change;
  // owned by the column. Thread-safe.
  ColumnDictBase* createDictIf() const;
  // What a build of the dictionary is about to hold: `bytes` in all, for
  // `values` distinct values.
  using DictGrowth = void (*)(void* context, const ColumnBase& column, std::uint64_t bytes, std::uint64_t values);
  // The same, `growth` called (with `context`) before the build takes its
  // working set and each time before it grows past what was last told (in
  // steps: as many values again as it has found, at least 1,024), so that the
  // caller may ask for that memory first. An exception `growth` raises stops
  // the build, leaves the dictionary unbuilt and is passed on.
  ColumnDictBase* createDictIf(DictGrowth growth, void* context) const;

  // Three-way comparison of two cells in the column's sort order (NULL
  // greater than every value).
  int compareRows(std::uint64_t a, std::uint64_t b) const noexcept;

  // Counter that changes with every change of the column.
  std::uint64_t version() const noexcept { return m_version.load(std::memory_order_acquire); }

  // Marks the column changed (the dictionary is rebuilt on next use).
  void touch() noexcept { m_version.fetch_add(1, std::memory_order_acq_rel); }
  // touch() for a change that grows the column: growth never runs beside
  // another change or read of the column, so the counter needs no locked
  // increment.
  void touchGrown() noexcept {
    m_version.store(m_version.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  // Sets the stored row count after a direct change of the storage.
  void setSizeInternal(std::uint64_t rows) noexcept { m_size = rows; }

  struct Storage;
  // Internal access for the table code of the host.
  Storage& storage() noexcept { return *m_store; }
  const Storage& storage() const noexcept { return *m_store; }

protected:
  ColumnBase(std::string_view name, const KoltTypes::TypeDefinition& type, qtk::allocator& alloc);
  ~ColumnBase() override;

private:
  AttributeDefinitionBase m_def;
  qtk::allocator* m_alloc;
  Storage* m_store;
  std::uint64_t m_size = 0;
  std::atomic<std::uint64_t> m_version{0};
  bool m_readOnly = false;
};

// A column of one numeric kind, for code that names the kind in its type.
template <class V>
class NumericColumn : public ColumnBase {
public:
  static NumericColumn* create(std::string_view name, qtk::allocator& alloc = getItabAllocator());

protected:
  NumericColumn(std::string_view name, qtk::allocator& alloc);
  ~NumericColumn() override;
};

extern template class ZFNHOST_API NumericColumn<KoltTypes::IntAttributeValue>;
extern template class ZFNHOST_API NumericColumn<KoltTypes::DoubleAttributeValue>;

// Row positions of the column in ascending value order (stable, NULLs last).
ZFNHOST_API SortedVector<unsigned> sortColumn(const ColumnBase& column);

}  // namespace KoltCommonObjects
