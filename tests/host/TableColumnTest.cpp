// Columns: types, NULLs, conversions, bulk access, copies, dictionaries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/ColumnDictBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "qtk/exception.h"
#include "qtk/smartptr_handle.h"

namespace table_column_test {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::ColumnDictBase;
using KoltTypes::TypeDefinition;

namespace {

// Holds the column's creation reference.
qtk::smartptr_handle<ColumnBase> make(const char* name, int code, int scale = 0) {
  qtk::smartptr_handle<ColumnBase> h;
  h.adopt(ColumnBase::create(name, TypeDefinition(code, scale), false, KoltCommonObjects::getItabAllocator()));
  return h;
}

TEST(ColumnTypes, CodesKindsAndFixedSize) {
  struct Case {
    int code;
    bool fixedSize;
  };
  for (Case c : {Case{73, true}, Case{70, true}, Case{77, true}, Case{100, true}, Case{66, true}, Case{240, true},
                 Case{241, true}, Case{242, true}, Case{64, true}, Case{83, false}, Case{67, false}, Case{86, false},
                 Case{88, false}, Case{89, false}, Case{KoltTypes::GEOMETRY_CODE, false}}) {
    auto col = make("C", c.code);
    EXPECT_EQ(c.code, col->getTypeDefinition().code);
    EXPECT_EQ(c.fixedSize, col->isFixedSizeType()) << c.code;
    EXPECT_EQ(0u, col->size());
  }
  EXPECT_THROW(make("bad", 12345), qtk::invalid_argument);
  auto named = make("VALUE", 73);
  EXPECT_EQ("VALUE", std::string_view(named->getAttributeDefinitionBaseRef().getName()));
  EXPECT_EQ(73, KoltTypes::typeForPatternLetter("I").code);
  EXPECT_EQ(240, KoltTypes::typeForPatternLetter("F8_19_0").code);
  EXPECT_EQ(83, KoltTypes::typeForCatalogueKind(1083, 2011).code);
}

TEST(ColumnCells, NullsAndGrowthPastTheEnd) {
  auto col = make("X", 73);
  EXPECT_TRUE(col->set(3, 7));  // rows 0..2 become NULL
  EXPECT_EQ(4u, col->size());
  EXPECT_TRUE(col->hasNulls());
  std::int32_t v = -1;
  EXPECT_FALSE(col->get(0, v));
  EXPECT_EQ(-1, v);  // untouched on NULL
  EXPECT_FALSE(col->isValid(2));
  EXPECT_TRUE(col->get(3, v));
  EXPECT_EQ(7, v);
  EXPECT_FALSE(col->get(4, v));   // past the stored values
  EXPECT_TRUE(col->resize(100));  // new cells NULL
  EXPECT_FALSE(col->isValid(99));
  for (std::uint32_t r = 0; r < 100; ++r)
    if (r != 3) col->set(r, static_cast<std::int32_t>(r));
  EXPECT_FALSE(col->hasNulls());
  col->setNull(64);
  EXPECT_TRUE(col->hasNulls());
  EXPECT_FALSE(col->isValid(64));
  // A row beyond 32-bit row numbers is refused, the column unchanged.
  EXPECT_FALSE(col->set(std::uint64_t(1) << 40, 5));
  EXPECT_FALSE(col->setNull(std::uint64_t(1) << 33));
  EXPECT_EQ(100u, col->size64());
  EXPECT_TRUE(col->resize(64));  // shrinking drops the NULL row
  EXPECT_FALSE(col->hasNulls());
}

TEST(ColumnCells, ConversionRules) {
  auto i = make("I", 73);
  auto d = make("D", 100);
  auto s = make("S", 83);
  // double into int truncates; text into int is parsed; bad text refused
  EXPECT_TRUE(i->set(0, 2.9));
  EXPECT_TRUE(i->set(1, -2.9));
  EXPECT_TRUE(i->set(2, std::string_view(" 42 ")));
  EXPECT_FALSE(i->set(3, std::string_view("4x")));
  EXPECT_FALSE(i->set(3, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(i->set(3, 3e10));
  std::int32_t iv;
  ASSERT_TRUE(i->get(0, iv));
  EXPECT_EQ(2, iv);
  ASSERT_TRUE(i->get(1, iv));
  EXPECT_EQ(-2, iv);
  ASSERT_TRUE(i->get(2, iv));
  EXPECT_EQ(42, iv);
  // numbers read as text; ints as decimal, doubles shortest round-trip
  std::string t;
  ASSERT_TRUE(i->get(2, t));
  EXPECT_EQ("42", t);
  d->set(0, 0.1);
  d->set(1, 1e21);
  d->set(2, 2.0);
  d->set(3, std::numeric_limits<double>::quiet_NaN());
  qtk::string qt;
  ASSERT_TRUE(d->get(0, qt));
  EXPECT_EQ("0.1", std::string_view(qt));
  ASSERT_TRUE(d->get(1, t));
  EXPECT_EQ("1e+21", t);
  ASSERT_TRUE(d->get(2, t));
  EXPECT_EQ("2", t);
  ASSERT_TRUE(d->get(0, iv));  // double read as int truncates
  EXPECT_EQ(0, iv);
  EXPECT_FALSE(d->get(3, iv));  // NaN has no integer
  // numbers into text columns become text; text read as number fails
  s->set(0, 12);
  s->set(1, 0.25);
  s->set(2, std::string_view("17"));
  ASSERT_TRUE(s->get(0, t));
  EXPECT_EQ("12", t);
  ASSERT_TRUE(s->get(1, t));
  EXPECT_EQ("0.25", t);
  double dv = -1;
  EXPECT_FALSE(s->get(2, dv));
  EXPECT_FALSE(s->get(2, iv));
  EXPECT_EQ(-1, dv);
  // attribute values and other integer widths
  KoltTypes::DoubleAttributeValue da;
  ASSERT_TRUE(i->get(0, da));
  EXPECT_EQ(2.0, da.value);
  EXPECT_TRUE(d->set(5, KoltTypes::IntAttributeValue(9)));
  EXPECT_TRUE(d->set(6, 5u));
  EXPECT_TRUE(d->set(7, 1.5f));
  ASSERT_TRUE(d->get(6, dv));
  EXPECT_EQ(5.0, dv);
}

TEST(ColumnCells, DecimalsFixedPointDatesGeometry) {
  auto f = make("F", 240, 2);
  EXPECT_TRUE(f->set(0, 1.1));    // stored 110
  EXPECT_TRUE(f->set(1, -0.05));  // stored -5
  EXPECT_TRUE(f->set(2, 7));      // stored 700
  std::string t;
  ASSERT_TRUE(f->get(0, t));
  EXPECT_EQ("1.10", t);
  ASSERT_TRUE(f->get(1, t));
  EXPECT_EQ("-0.05", t);
  double v;
  ASSERT_TRUE(f->get(0, v));
  EXPECT_DOUBLE_EQ(1.1, v);
  KoltTypes::FixedAttributeValue8 raw;
  ASSERT_TRUE(f->get(2, raw));
  EXPECT_EQ(700, raw.asInt64());
  auto f0 = make("F0", 240, 0);
  f0->set(0, 123);
  std::int32_t iv;
  ASSERT_TRUE(f0->get(0, iv));
  EXPECT_EQ(123, iv);

  auto w = make("W", 242, 3);
  KoltTypes::FixedAttributeValue16 wide = KoltTypes::FixedAttributeValue16::fromInt128(static_cast<__int128>(-1234567));
  ASSERT_TRUE(w->set(0, wide));
  ASSERT_TRUE(w->get(0, t));
  EXPECT_EQ("-1234.567", t);
  KoltTypes::FixedAttributeValue16 back;
  ASSERT_TRUE(w->get(0, back));
  EXPECT_EQ(0, std::memcmp(wide.bytes, back.bytes, 16));

  auto dt = make("T", 64);
  ASSERT_TRUE(dt->set(0, std::string_view("2024-02-29 12:00:00")));
  ASSERT_TRUE(dt->set(1, std::string_view("2024-03-01")));
  KoltTypes::LongdateAttributeValue a, b;
  ASSERT_TRUE(dt->get(0, a));
  ASSERT_TRUE(dt->get(1, b));
  EXPECT_EQ(43200, b.sub(a));
  ASSERT_TRUE(dt->get(0, t));
  EXPECT_EQ("2024-02-29 12:00:00", t);

  auto g = make("G", KoltTypes::GEOMETRY_CODE);
  ASSERT_TRUE(g->set(0, UnifiedTable::Geometry(1.5, -2.0)));
  g->resize(2);
  UnifiedTable::Geometry p;
  ASSERT_TRUE(g->get(0, p));
  EXPECT_EQ(1.5, p.x);
  EXPECT_EQ(-2.0, p.y);
  EXPECT_FALSE(g->get(1, p));  // NULL geometry fails the read
  EXPECT_FALSE(g->get(0, v));
}

// The append gives what resize to one row more and a set of that row give.
template <class V>
ColumnBase::AppendResult appendTheLongWay(ColumnBase& c, const V& v) {
  if (!c.resize(c.size64() + 1)) return ColumnBase::AppendResult::ResizeFailed;
  return c.set(c.size64() - 1, v) ? ColumnBase::AppendResult::Appended : ColumnBase::AppendResult::SetFailed;
}

void expectSameCells(const ColumnBase& a, const ColumnBase& b, const char* what) {
  ASSERT_EQ(a.size64(), b.size64()) << what;
  for (std::uint64_t r = 0; r < a.size64(); ++r) {
    ASSERT_EQ(a.isValid(r), b.isValid(r)) << what << " row " << r;
    std::string x, y;
    EXPECT_EQ(a.get(r, x), b.get(r, y)) << what << " row " << r;
    EXPECT_EQ(x, y) << what << " row " << r;
  }
}

TEST(ColumnAppend, SameAsResizeAndSetForEveryKind) {
  using R = ColumnBase::AppendResult;
  const auto f8 = KoltTypes::FixedAttributeValue8::fromInt64(-12345);
  const auto f16 = KoltTypes::FixedAttributeValue16::fromInt128(static_cast<__int128>(987654321) * 1000000007);
  struct Case {
    const char* what;
    int code;
    int scale;
    std::function<R(ColumnBase&)> append;   // through append()
    std::function<R(ColumnBase&)> longWay;  // resize + set
    R expected;
  };
  auto both = [](auto value) {
    return std::pair<std::function<R(ColumnBase&)>, std::function<R(ColumnBase&)>>(
        [value](ColumnBase& c) { return c.append(value); },
        [value](ColumnBase& c) { return appendTheLongWay(c, value); });
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, int code, int scale, auto value, R expected) {
    auto [a, b] = both(value);
    cases.push_back({what, code, scale, a, b, expected});
  };
  add("int into integer", 73, 0, std::int32_t{-7}, R::Appended);
  add("int into double", 100, 0, std::int32_t{9}, R::Appended);
  add("int into decimal", 240, 2, std::int32_t{3}, R::Appended);
  add("int into text", 83, 0, std::int32_t{42}, R::Appended);
  add("8 bytes into decimal", 240, 2, f8, R::Appended);
  add("8 bytes into double", 100, 0, f8, R::Appended);
  add("8 bytes into integer", 73, 0, f8, R::SetFailed);
  add("16 bytes into wide decimal", 242, 3, f16, R::Appended);
  add("16 bytes into text", 83, 0, f16, R::SetFailed);
  add("text into text", 83, 0, static_cast<const char*>("abc"), R::Appended);
  add("null text into text", 83, 0, static_cast<const char*>(nullptr), R::Appended);
  add("number text into integer", 73, 0, static_cast<const char*>("12"), R::Appended);
  add("other text into integer", 73, 0, static_cast<const char*>("x"), R::SetFailed);
  for (const Case& c : cases) {
    auto a = make("A", c.code, c.scale);
    auto b = make("B", c.code, c.scale);
    // Across bitmap words, after a shrink that leaves a partly used word, and
    // after NULL cells.
    for (std::uint64_t rows : {0, 1, 63, 64, 65, 130}) {
      a->resize(rows);
      b->resize(rows);
      if (rows > 2) {
        a->setNull(1);
        b->setNull(1);
      }
      for (int k = 0; k < 70; ++k) {
        const std::uint64_t before = a->version();
        ASSERT_EQ(c.expected, c.append(*a)) << c.what << " at " << a->size64();
        ASSERT_EQ(c.expected, c.longWay(*b)) << c.what;
        EXPECT_NE(before, a->version()) << c.what;
      }
      expectSameCells(*a, *b, c.what);
      a->resize(rows / 2);
      b->resize(rows / 2);
    }
  }
}

// Long columns filled by appends alone, past the sizes where their cell
// vectors grow in larger steps (every cell kind), with NULL cells between:
// every row holds its value in order and the row count is the number of
// appends.
TEST(ColumnAppend, LongColumnsKeepEveryRow) {
  using R = ColumnBase::AppendResult;
  struct Case {
    int code;
    std::uint64_t rows;
  };
  for (const Case c : {Case{73, 300000}, Case{100, 150000}, Case{240, 150000}, Case{242, 70000}, Case{83, 20000}}) {
    SCOPED_TRACE(c.code);
    auto col = make("L", c.code);
    for (std::uint64_t r = 0; r < c.rows; ++r) {
      const auto v = static_cast<std::int32_t>(r * 2654435761u % 1000003) - 500000;
      const R result = r % 997 == 5    ? col->append(static_cast<const char*>(nullptr))
                       : c.code == 73  ? col->append(v)
                       : c.code == 83  ? col->append(std::to_string(v).c_str())
                       : c.code == 242 ? col->append(KoltTypes::FixedAttributeValue16::fromInt128(v))
                                       : col->append(KoltTypes::FixedAttributeValue8::fromInt64(v));
      ASSERT_EQ(R::Appended, result) << r;
      ASSERT_EQ(r + 1, col->size64());
    }
    for (std::uint64_t r = 0; r < c.rows; ++r) {
      if (r % 997 == 5) {
        ASSERT_TRUE(col->isNull(r)) << r;
        continue;
      }
      const auto v = static_cast<std::int32_t>(r * 2654435761u % 1000003) - 500000;
      if (c.code == 83) {
        std::string got;
        ASSERT_TRUE(col->get(r, got)) << r;
        ASSERT_EQ(std::to_string(v), got) << r;
      } else if (c.code == 73) {
        std::int32_t got = 0;
        ASSERT_TRUE(col->get(r, got)) << r;
        ASSERT_EQ(v, got) << r;
      } else if (c.code == 242) {
        KoltTypes::FixedAttributeValue16 got;
        ASSERT_TRUE(col->get(r, got)) << r;
        ASSERT_EQ(0, std::memcmp(got.bytes, KoltTypes::FixedAttributeValue16::fromInt128(v).bytes, 16)) << r;
      } else {
        KoltTypes::FixedAttributeValue8 got;
        ASSERT_TRUE(col->get(r, got)) << r;
        ASSERT_EQ(0, std::memcmp(got.bytes, KoltTypes::FixedAttributeValue8::fromInt64(v).bytes, 8)) << r;
      }
    }
  }
}

TEST(ColumnAppend, ReadOnlyColumnRefusesTheResize) {
  auto col = make("R", 73);
  col->set(0, 5);
  col->setReadOnly(true);
  const std::uint64_t version = col->version();
  EXPECT_EQ(ColumnBase::AppendResult::ResizeFailed, col->append(std::int32_t{6}));
  EXPECT_EQ(ColumnBase::AppendResult::ResizeFailed, col->append(static_cast<const char*>("6")));
  EXPECT_EQ(1u, col->size());
  EXPECT_EQ(version, col->version());
  col->setReadOnly(false);
  EXPECT_EQ(ColumnBase::AppendResult::Appended, col->append(std::int32_t{6}));
  std::int32_t v = 0;
  ASSERT_TRUE(col->get(1, v));
  EXPECT_EQ(6, v);
}

TEST(ColumnBulk, GetNativeAndSetNative) {
  auto i = make("I", 73);
  auto d = make("D", 100);
  for (std::uint32_t r = 0; r < 200; ++r) {
    if (r % 7 == 3) {
      i->setNull(r);
      d->setNull(r);
    } else {
      i->set(r, static_cast<std::int32_t>(r));
      d->set(r, r * 0.5);
    }
  }
  // Analytics form: first row 0, int32 buffer.
  std::vector<std::int32_t> ib(200);
  KoltUtils::BitVector nulls;
  ASSERT_TRUE(i->getNative(0, 200, ib.data(), 4, nulls));
  ASSERT_EQ(200u, nulls.size());
  for (std::uint32_t r = 0; r < 200; ++r) {
    EXPECT_EQ(r % 7 == 3, nulls.test(r)) << r;
    EXPECT_EQ(r % 7 == 3 ? 0 : static_cast<std::int32_t>(r), ib[r]);
  }
  // Business form: a 64-aligned chunk into 8-byte doubles; int columns convert.
  std::vector<double> db(70);  // room for 64-row chunks and more
  ASSERT_TRUE(i->getNative(128, 198, db.data(), 8, nulls));
  ASSERT_EQ(70u, nulls.size());
  for (std::uint32_t k = 0; k < 70; ++k) {
    EXPECT_EQ((128 + k) % 7 == 3, nulls.test(k)) << k;
    if (!nulls.test(k)) {
      EXPECT_EQ(128.0 + k, db[k]);
    }
  }
  // Rows past the column's end read as NULL (a table's shorter column).
  ASSERT_TRUE(i->getNative(192, 256, db.data(), 8, nulls));
  EXPECT_FALSE(nulls.test(6));  // row 198
  EXPECT_EQ(198.0, db[6]);
  EXPECT_TRUE(nulls.test(8));  // row 200, past the end
  EXPECT_TRUE(nulls.test(63));
  EXPECT_EQ(0.0, db[63]);
  // Unaligned start works as well (bit i = row first + i).
  ASSERT_TRUE(d->getNative(3, 13, db.data(), 8, nulls));
  EXPECT_TRUE(nulls.test(0));
  EXPECT_TRUE(nulls.test(7));
  EXPECT_EQ(2.0, db[1]);
  // Refusals: text columns, wrong element size, inverted range, doubles as int32.
  auto s = make("S", 83);
  s->set(0, std::string_view("a"));
  EXPECT_FALSE(s->getNative(0, 1, db.data(), 8, nulls));
  EXPECT_FALSE(d->getNative(0, 10, db.data(), 2, nulls));
  EXPECT_FALSE(d->getNative(10, 5, db.data(), 8, nulls));
  EXPECT_FALSE(d->getNative(0, 10, ib.data(), 4, nulls));

  // setNative: rows [64, 128) of an output column, NULLs cleared.
  auto out = make("OUT", 100);
  out->resize(200);
  std::vector<double> vals(64);
  for (int k = 0; k < 64; ++k) vals[k] = k * 1.25;
  ASSERT_TRUE(out->setNative(64, 128, vals.data(), 8));
  EXPECT_FALSE(out->isValid(63));
  EXPECT_TRUE(out->isValid(64));
  EXPECT_TRUE(out->isValid(127));
  EXPECT_FALSE(out->isValid(128));
  double v;
  ASSERT_TRUE(out->get(127, v));
  EXPECT_EQ(63 * 1.25, v);
  // Into an integer column the doubles truncate; the column grows if needed.
  auto iout = make("IOUT", 73);
  ASSERT_TRUE(iout->setNative(0, 3, std::vector<double>{1.9, -1.9, 7.0}.data(), 8));
  std::int32_t iv;
  ASSERT_TRUE(iout->get(1, iv));
  EXPECT_EQ(-1, iv);
  EXPECT_FALSE(s->setNative(0, 1, vals.data(), 8));
  out->setReadOnly(true);
  EXPECT_TRUE(out->isReadOnly());
  EXPECT_FALSE(out->setNative(0, 1, vals.data(), 8));
  EXPECT_FALSE(out->set(0, 1.0));
  EXPECT_FALSE(out->resize(3));
}

// NULL cells read as 0 whatever value the cell held before it was made NULL
// and whatever the buffer held, on runs of NULLs across 64-row words, from
// aligned and unaligned first rows and past the column's end.
TEST(ColumnBulk, GetNativeZeroesEveryNullCell) {
  auto i = make("I", 73);
  auto d = make("D", 100);
  const std::uint64_t rows = 300;
  auto isNull = [](std::uint64_t r) { return r % 5 == 2 || (r >= 60 && r < 70) || r == 127 || r == 128 || r == 299; };
  for (std::uint64_t r = 0; r < rows; ++r) {
    i->set(r, static_cast<std::int32_t>(r + 1));
    d->set(r, r + 0.25);
  }
  for (std::uint64_t r = 0; r < rows; ++r)
    if (isNull(r)) {
      i->setNull(r);
      d->setNull(r);
    }
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {{0, 300}, {5, 300}, {64, 200}, {127, 129}, {250, 400}};
  for (const auto& [first, end] : ranges) {
    SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
    std::vector<std::int32_t> ib(end - first, -7);
    std::vector<double> db(end - first, -7.5);
    KoltUtils::BitVector ni, nd;
    ASSERT_TRUE(i->getNative(first, end, ib.data(), 4, ni));
    ASSERT_TRUE(d->getNative(first, end, db.data(), 8, nd));
    for (std::uint64_t r = first; r < end; ++r) {
      const bool null = r >= rows || isNull(r);
      EXPECT_EQ(null, ni.test(r - first)) << r;
      EXPECT_EQ(null, nd.test(r - first)) << r;
      EXPECT_EQ(null ? 0 : static_cast<std::int32_t>(r + 1), ib[r - first]) << r;
      EXPECT_EQ(null ? 0.0 : r + 0.25, db[r - first]) << r;
    }
  }
}

// The NULL marks and values of getNative from every start inside and at the
// border of a 64-row word, ranges inside the column and past its end: as
// isNull and get give them row by row.
TEST(ColumnBulk, GetNativeFromEveryStartOfAWord) {
  auto d = make("D", 100);
  const std::uint64_t rows = 300;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if ((r * 7 + r / 64) % 11 < 3)
      d->setNull(r);
    else
      d->set(r, r + 0.25);
  }
  std::vector<double> buffer(400);
  KoltUtils::BitVector nulls;
  for (std::uint64_t first = 0; first <= 200; ++first) {
    for (const std::uint64_t end : {first, first + 1, first + 63, first + 64, first + 65, rows, rows + 37}) {
      if (end < first) continue;
      ASSERT_TRUE(d->getNative(first, end, buffer.data(), 8, nulls)) << first << " " << end;
      ASSERT_EQ(end - first, nulls.size());
      for (std::uint64_t r = first; r < end; ++r) {
        double want = 0.0;
        const bool valid = d->get(r, want);
        ASSERT_EQ(!valid, nulls.test(r - first)) << first << " " << end << " " << r;
        ASSERT_EQ(valid ? want : 0.0, buffer[r - first]) << first << " " << end << " " << r;
      }
    }
  }
}

// Columns of more than 4 MiB of cells (their storage taken in huge-page
// blocks): new rows are NULL and read as 0 whether the cells moved into a new
// block or stayed in the old one, and the rows kept keep their values. The
// last case's NULL words (over 1 MiB) are in such blocks too.
TEST(ColumnCells, LargeColumnsGrowWithNullRows) {
  struct Case {
    int code;
    std::uint64_t rows;  // 4.8 MB of cells; the last 34 MB, 1.06 MB of NULL words
  };
  for (const Case c : {Case{73, 1200000}, Case{100, 600000}, Case{240, 600000}, Case{242, 300000}, Case{73, 8500000}}) {
    SCOPED_TRACE(c.code);
    auto col = make("L", c.code);
    std::vector<double> values(c.rows + 2000);
    KoltUtils::BitVector nulls;
    const auto expect = [&](std::uint64_t rows, std::uint64_t keptFrom, std::uint64_t keptTo) {
      ASSERT_EQ(rows, col->size64());
      ASSERT_TRUE(col->getNative(0, rows, values.data(), 8, nulls));
      for (std::uint64_t r = 0; r < rows; ++r) {
        const bool kept = r >= keptFrom && r < keptTo;
        ASSERT_EQ(!kept, nulls.test(r)) << r;
        ASSERT_EQ(kept ? static_cast<double>(r % 1000) : 0.0, values[r]) << r;
      }
    };
    ASSERT_TRUE(col->resize(c.rows));  // into a new block
    expect(c.rows, 0, 0);
    std::vector<double> written(c.rows);
    for (std::uint64_t r = 0; r < c.rows; ++r) written[r] = static_cast<double>(r % 1000);
    ASSERT_TRUE(col->setNative(64, c.rows, written.data() + 64, 8));
    expect(c.rows, 64, c.rows);
    ASSERT_TRUE(col->resize(c.rows / 2));
    ASSERT_TRUE(col->resize(c.rows + 1000));  // past the block: moved
    expect(c.rows + 1000, 64, c.rows / 2);
    ASSERT_TRUE(col->resize(100));
    ASSERT_TRUE(col->resize(c.rows + 1000));  // within the block: its old cells
    expect(c.rows + 1000, 64, 100);
    ASSERT_TRUE(col->setNull(c.rows + 1000));  // one row more
    expect(c.rows + 1001, 64, 100);
  }
  // A fresh large column written by four threads side by side, each from a
  // multiple of 64 (they take its pages as they write).
  auto out = make("OUT", 73);
  const std::uint64_t rows = 1200000, part = rows / 4 / 64 * 64;
  ASSERT_TRUE(out->resize(rows));
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::uint64_t first = t * part, end = t == 3 ? rows : first + part;
      std::vector<std::int32_t> cells(end - first);
      for (std::uint64_t r = first; r < end; ++r) cells[r - first] = static_cast<std::int32_t>(r % 977);
      out->setNative(first, end, cells.data(), 4);
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(out->hasNulls());
  std::vector<std::int32_t> back(rows);
  KoltUtils::BitVector nulls;
  ASSERT_TRUE(out->getNative(0, rows, back.data(), 4, nulls));
  for (std::uint64_t r = 0; r < rows; ++r) ASSERT_EQ(static_cast<std::int32_t>(r % 977), back[r]) << r;
}

// Large columns freed and others of the same size (their blocks given back
// and taken again), sized at once or filled by appends: each new column has
// storage of its own, its rows are NULL until written, and rows cut and grown
// again come back as NULL zeros, whatever the freed columns held.
TEST(ColumnCells, LargeColumnsAfterFreedOnesOfTheSameSize) {
  const std::uint64_t rows = 1200000;  // 4.8 MB of cells
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int k = 0; k < 2; ++k) {
      auto old = make("OLD", 73);
      ASSERT_TRUE(old->setNative(0, rows, std::vector<std::int32_t>(rows, -7).data(), 4));
    }
    auto a = make("A", 73), b = make("B", 73);
    ASSERT_TRUE(a->resize(rows));
    ASSERT_TRUE(b->resize(rows));
    std::vector<std::int32_t> back(rows, 1);
    KoltUtils::BitVector nulls;
    ASSERT_TRUE(a->getNative(0, rows, back.data(), 4, nulls));
    ASSERT_EQ(rows, nulls.count());
    ASSERT_TRUE(a->setNative(64, rows, std::vector<std::int32_t>(rows - 64, 5).data(), 4));
    ASSERT_TRUE(b->setNative(0, rows, std::vector<std::int32_t>(rows, 6).data(), 4));
    ASSERT_TRUE(a->resize(rows / 2));
    ASSERT_TRUE(a->resize(rows));  // within its block
    ASSERT_TRUE(a->getNative(0, rows, back.data(), 4, nulls));
    for (std::uint64_t r = 0; r < rows; ++r) {
      const bool kept = r >= 64 && r < rows / 2;
      ASSERT_EQ(!kept, nulls.test(r)) << r;
      ASSERT_EQ(kept ? 5 : 0, back[r]) << r;
      std::int32_t v = 0;
      ASSERT_EQ(kept, a->get(r, v)) << r;
    }
    ASSERT_TRUE(b->getNative(0, rows, back.data(), 4, nulls));
    EXPECT_FALSE(nulls.any());
    for (std::uint64_t r = 0; r < rows; ++r) ASSERT_EQ(6, back[r]) << r;
    b = qtk::smartptr_handle<ColumnBase>();
    auto appended = make("APPENDED", 73);
    for (std::uint64_t r = 0; r < rows; ++r)
      ASSERT_EQ(ColumnBase::AppendResult::Appended, appended->append(static_cast<std::int32_t>(r % 613))) << r;
    ASSERT_TRUE(appended->getNative(0, rows, back.data(), 4, nulls));
    EXPECT_FALSE(nulls.any());
    for (std::uint64_t r = 0; r < rows; ++r) ASSERT_EQ(static_cast<std::int32_t>(r % 613), back[r]) << r;
  }
}

TEST(ColumnBulk, SetTextsFromADictionary) {
  auto s = make("S", 83);
  s->set(0, std::string_view("keep"));
  const std::string_view dict[] = {"yes", "a longer label than a short string holds", ""};
  const std::uint32_t codes[] = {0, ColumnBase::kNullCode, 1, 2, 0};
  // Rows 1..5: the column grows; a NULL code gives NULL, an empty text is a value.
  ASSERT_TRUE(s->setTexts(1, 5, codes, dict, 3));
  ASSERT_EQ(6u, s->size64());
  std::string v;
  ASSERT_TRUE(s->get(0, v));
  EXPECT_EQ("keep", v);
  ASSERT_TRUE(s->get(1, v));
  EXPECT_EQ("yes", v);
  EXPECT_TRUE(s->isNull(2));
  ASSERT_TRUE(s->get(3, v));
  EXPECT_EQ(dict[1], v);
  EXPECT_TRUE(s->isValid(4));
  ASSERT_TRUE(s->get(4, v));
  EXPECT_EQ("", v);
  ASSERT_TRUE(s->get(5, v));
  EXPECT_EQ("yes", v);
  // Over a NULL: the cell becomes a value again.
  const std::uint32_t one[] = {0};
  ASSERT_TRUE(s->setTexts(2, 1, one, dict, 3));
  EXPECT_TRUE(s->isValid(2));
  // Refusals leave the column unchanged: a code past the dictionary, a number
  // column, a read-only column.
  const std::uint32_t bad[] = {0, 3};
  const std::uint64_t version = s->version();
  EXPECT_FALSE(s->setTexts(0, 2, bad, dict, 3));
  EXPECT_EQ(version, s->version());
  ASSERT_TRUE(s->get(0, v));
  EXPECT_EQ("keep", v);
  auto d = make("D", 100);
  EXPECT_FALSE(d->setTexts(0, 1, one, dict, 3));
  EXPECT_EQ(0u, d->size64());
  s->setReadOnly(true);
  EXPECT_FALSE(s->setTexts(0, 1, one, dict, 3));
}

TEST(ColumnBulk, ConcurrentChunksOfOneColumn) {
  auto out = make("OUT", 100);
  const std::uint32_t n = 64 * 40;
  out->resize(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<double> buf(64);
      for (std::uint32_t chunk = static_cast<std::uint32_t>(t); chunk < 40; chunk += 4) {
        for (int k = 0; k < 64; ++k) buf[k] = chunk * 64.0 + k;
        if (chunk % 2)
          out->setNative(chunk * 64, chunk * 64 + 64, buf.data(), 8);
        else
          for (int k = 0; k < 64; ++k) out->set(chunk * 64 + k, buf[k]);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(out->hasNulls());
  double v;
  for (std::uint32_t r = 0; r < n; ++r) {
    ASSERT_TRUE(out->get(r, v));
    ASSERT_EQ(static_cast<double>(r), v);
  }
}

// Copies of side-by-side row ranges that start and end inside 64-row words,
// written by four threads at once into a column of the right size: every
// cell and NULL mark as its source has it (the per-group results are
// written so).
TEST(ColumnCopies, ConcurrentWritesOfSideBySideRanges) {
  const std::uint64_t sizes[] = {1, 63, 64, 65, 0, 130, 3, 64, 127, 1, 66, 200};
  for (int code : {73, 100, 240, 83}) {
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t n : sizes) starts.push_back(starts.back() + n);
    auto src = make("SRC", code);
    for (std::int32_t r = 0; r < 200; ++r) {
      if ((r * 7) % 5 == 1)
        src->setNull(r);
      else
        src->set(r, r);
    }
    auto dst = make("DST", code);
    auto ids = make("ID", 83);
    dst->resize(starts.back());
    ids->resize(starts.back());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t b = t; b < std::size(sizes); b += 4) {
          ASSERT_TRUE(src->writeTo(0, sizes[b], *dst, starts[b]));
          const std::string id = "b" + std::to_string(b);
          const std::string_view dict[] = {id};
          const std::vector<std::uint32_t> codes(sizes[b], b % 3 ? 0 : ColumnBase::kNullCode);
          ASSERT_TRUE(ids->setTexts(starts[b], sizes[b], codes.data(), dict, 1));
        }
      });
    for (auto& th : threads) th.join();
    for (std::size_t b = 0; b < std::size(sizes); ++b)
      for (std::uint64_t k = 0; k < sizes[b]; ++k) {
        const std::uint64_t r = starts[b] + k;
        std::string want, got;
        ASSERT_EQ(dst->isValid(r), src->get(k, want)) << code << " row " << r;
        if (dst->get(r, got)) {
          EXPECT_EQ(got, want) << code << " row " << r;
        }
        ASSERT_EQ(ids->get(r, got), b % 3 != 0) << "row " << r;
        if (b % 3) {
          EXPECT_EQ(got, "b" + std::to_string(b));
        }
      }
  }
}

// Copies between columns of one kind (fixed-size or text), on and off
// 64-row words (source and target each on a word or not): values and NULL
// marks as the source has them, target rows outside the range untouched (a
// NULL target cell gets a value and the reverse).
TEST(ColumnCopies, WriteToSameKindCopiesValuesAndNullMarks) {
  const std::array<std::array<std::uint64_t, 3>, 6> ranges{
      {{0, 0, 150}, {64, 128, 130}, {3, 70, 100}, {5, 64, 140}, {70, 1, 190}, {1, 2, 60}}};
  for (int code : {73, 100, 240, 83})
    for (const auto& [from, to, count] : ranges) {
      auto src = make("SRC", code);
      auto dst = make("DST", code);
      for (std::int32_t r = 0; r < 300; ++r) {
        src->set(r, r);
        dst->set(r, -r - 1);
        if (r % 7 == 2) src->setNull(r);
        if (r % 5 == 1) dst->setNull(r);
      }
      ASSERT_TRUE(src->writeTo(from, count, *dst, to));
      for (std::uint64_t r = 0; r < 300; ++r) {
        const bool inside = r >= to && r < to + count;
        const std::uint64_t s = r - to + from;
        std::string want = std::to_string(-static_cast<std::int64_t>(r) - 1), got;
        const bool valid = inside ? src->get(s, want) : r % 5 != 1;
        ASSERT_EQ(dst->isValid(r), valid) << code << " row " << r;
        if (valid) {
          ASSERT_TRUE(dst->get(r, got));
          EXPECT_EQ(got, want) << code << " row " << r;
        }
      }
    }
}

TEST(ColumnCopies, WriteToCloneSortFind) {
  auto src = make("SRC", 73);
  for (std::int32_t r = 0; r < 5; ++r) src->set(r, r * 10);
  src->setNull(2);
  auto dst = make("DST", 100);
  ASSERT_TRUE(src->writeTo(1, 3, *dst, 4));
  EXPECT_EQ(7u, dst->size());
  double v;
  ASSERT_TRUE(dst->get(4, v));
  EXPECT_EQ(10.0, v);
  EXPECT_FALSE(dst->isValid(5));              // NULL stays NULL
  EXPECT_FALSE(src->writeTo(3, 5, *dst, 0));  // past the end
  auto txt = make("TXT", 83);
  ASSERT_TRUE(src->writeTo(0, 2, *txt, 0));
  std::string t;
  ASSERT_TRUE(txt->get(1, t));
  EXPECT_EQ("10", t);

  qtk::smartptr_handle<ColumnBase> c;
  c.adopt(src->clone());
  src->set(0, 99);
  std::int32_t iv;
  ASSERT_TRUE(c->get(0, iv));
  EXPECT_EQ(0, iv);  // independent
  EXPECT_EQ(1, c->getReferenceCount());

  qtk::smartptr_handle<ColumnBase> picked;
  picked.adopt(src->sort(KoltCommonObjects::SortedVector<unsigned>{4, 0, 2}));
  ASSERT_TRUE(picked);
  ASSERT_EQ(3u, picked->size());
  ASSERT_TRUE(picked->get(0, iv));
  EXPECT_EQ(40, iv);
  EXPECT_FALSE(picked->isValid(2));
  EXPECT_EQ(nullptr, src->sort(KoltCommonObjects::SortedVector<unsigned>{9}));

  auto g = make("GRP", 73);
  for (std::int32_t v2 : {3, 1, 3, 2, 3}) g->set(g->size(), v2);
  EXPECT_EQ((std::vector<std::uint32_t>{0, 2, 4}), g->find(3));
  EXPECT_EQ((std::vector<std::uint32_t>{3}), g->find(2.0));
  EXPECT_EQ((std::vector<std::uint32_t>{1}), g->find(std::string_view("1")));
  EXPECT_EQ(2, g->findNext("3", 1));
  EXPECT_EQ(-1, g->findNext("7"));
  auto names = make("N", 83);
  for (const char* s : {"b", "a", "b"}) names->set(names->size(), s);
  EXPECT_EQ(0, names->findNext("b"));
  EXPECT_EQ(2, names->findNext("b", 1));
}

TEST(ColumnDictionary, PositionsInSortOrderAndRebuilt) {
  auto s = make("CLASS", 83);
  const char* values[] = {"pear", "apple", nullptr, "pear", "Zebra", "apple", "pear", "\xc3\xa4pfel"};
  for (std::uint32_t r = 0; r < 8; ++r) {
    if (values[r])
      s->set(r, values[r]);
    else
      s->setNull(r);
  }
  ColumnDictBase* d = s->createDictIf();
  ASSERT_EQ(4u, d->size());  // NULL is not an entry
  std::string t;
  const char* expected[] = {"Zebra", "apple", "pear", "\xc3\xa4pfel"};  // unsigned bytes
  for (int id = 0; id < 4; ++id) {
    ASSERT_TRUE(d->getValue(id, t));
    EXPECT_EQ(expected[id], t);
  }
  EXPECT_EQ(ColumnDictBase::none, d->valueId(2));
  EXPECT_EQ(2, d->valueId(0));
  EXPECT_EQ(3u, d->rowCount(2));
  EXPECT_EQ((std::vector<std::uint32_t>{0, 3, 6}), d->rows(2));
  const std::vector<std::uint32_t>* rows = nullptr;
  EXPECT_EQ(1, d->find("apple", &rows));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 5}), *rows);
  EXPECT_EQ(ColumnDictBase::none, d->find("kiwi"));
  EXPECT_FALSE(d->isValidId(4));
  EXPECT_EQ(d, s->createDictIf());  // same object, no rebuild needed
  s->set(8, std::string_view("banana"));
  d = s->createDictIf();
  ASSERT_EQ(5u, d->size());
  ASSERT_TRUE(d->getValue(2, t));
  EXPECT_EQ("banana", t);

  auto n = make("NUM", 100);
  for (double v : {2.5, std::nan(""), -1.0, 2.5, 10.0}) n->set(n->size(), v);
  ColumnDictBase* nd = n->createDictIf();
  ASSERT_EQ(4u, nd->size());
  double dv;
  ASSERT_TRUE(nd->getValue(0, dv));
  EXPECT_EQ(-1.0, dv);
  ASSERT_TRUE(nd->getValue(3, dv));
  EXPECT_TRUE(std::isnan(dv));  // NaN after all numbers
  EXPECT_EQ(1, nd->find("2.5"));
  EXPECT_EQ(0, nd->find(" -1"));
  EXPECT_EQ(3, nd->find("nan"));
  EXPECT_EQ(ColumnDictBase::none, nd->find("3"));
  EXPECT_EQ(ColumnDictBase::none, nd->find("x"));
  auto ints = make("INT", 73);
  for (int i = 0; i < 1000; ++i) ints->set(i, (i * 37) % 100);
  ColumnDictBase* id = ints->createDictIf();
  ASSERT_EQ(100u, id->size());
  for (int v = 0; v < 100; ++v) {
    ASSERT_EQ(v, id->find(std::to_string(v), &rows));
    ASSERT_EQ(10u, rows->size());
  }
}

// The growth hook is told the build's working set and then its steps of
// values (1,024 at first, then as many again as found, at most the rows);
// a raise from it stops the build, leaves the dictionary unbuilt and passes
// on, and the next use builds it whole.
TEST(ColumnDictionary, GrowthIsToldBeforeTheBuildTakesItAndMayStopIt) {
  auto texts = make("T", 83);
  for (int i = 0; i < 5000; ++i) texts->set(i, std::string_view("t" + std::to_string(i % 4000)));
  struct Told {
    std::vector<std::uint64_t> values, bytes;
    std::size_t refuseAt = 100;
  } told;
  const ColumnBase::DictGrowth growth = [](void* context, const ColumnBase&, std::uint64_t bytes,
                                           std::uint64_t values) {
    Told& t = *static_cast<Told*>(context);
    t.values.push_back(values);
    t.bytes.push_back(bytes);
    if (t.values.size() == t.refuseAt) throw std::runtime_error("refused");
  };
  ColumnDictBase* d = texts->createDictIf(growth, &told);
  EXPECT_EQ((std::vector<std::uint64_t>{1024, 2048, 4096}), told.values);
  for (std::size_t i = 1; i < told.bytes.size(); ++i) EXPECT_GT(told.bytes[i], told.bytes[i - 1]);
  EXPECT_EQ(4000u, d->size());
  told = Told{};
  told.refuseAt = 2;
  texts->set(5000, std::string_view("new"));
  EXPECT_THROW(texts->createDictIf(growth, &told), std::runtime_error);
  EXPECT_EQ(0u, d->size());
  EXPECT_EQ(ColumnDictBase::none, d->valueId(0));
  d = texts->createDictIf();
  EXPECT_EQ(4001u, d->size());
  EXPECT_EQ(2u, d->rowCount(d->valueId(0)));
  // a number column: its rows' working set, then its values
  auto numbers = make("N", 73);
  for (int i = 0; i < 3000; ++i) numbers->set(i, i % 1500);
  told = Told{};
  numbers->createDictIf(growth, &told);
  EXPECT_EQ((std::vector<std::uint64_t>{1024, 2048}), told.values);
}

TEST(ColumnSort, SortColumnAndInverse) {
  auto c = make("V", 100);
  for (double v : {3.0, 1.0, 2.0, 1.0}) c->set(c->size(), v);
  c->setNull(4);
  auto sv = KoltCommonObjects::sortColumn(*c);
  EXPECT_EQ((std::vector<unsigned>{1, 3, 2, 0, 4}), sv.positions());
  std::size_t len = 0;
  const unsigned* inv = sv.getInvSorted(len);
  ASSERT_EQ(5u, len);
  EXPECT_EQ((std::vector<unsigned>{3, 0, 2, 1, 4}), std::vector<unsigned>(inv, inv + len));
}

TEST(ColumnReferences, CountsAcrossThreads) {
  ColumnBase* c = ColumnBase::create("SHARED", TypeDefinition(73));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([c] {
      for (int i = 0; i < 10000; ++i) {
        qtk::smartptr_handle<ColumnBase> h;
        h.reset_(c);
        qtk::smartptr_handle<ColumnBase> copy = h;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, c->getReferenceCount());
  const auto before = KoltUtils::RefObj::errorReleaseCount();
  c->release();  // last reference: destroyed
  (void)before;
}

}  // namespace

}  // namespace table_column_test
