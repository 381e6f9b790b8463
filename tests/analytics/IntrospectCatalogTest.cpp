// IntrospectAppFunc and the per-entry parameter and property functions at
// their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/KIBIspc.h"

namespace introspect_catalog_test {

namespace {

// The fields start with marker values, so a test can tell an output that was left alone from one
// that was written. The pointer markers are 0x1 and not null because null is itself an answer;
// they may be compared but not dereferenced.
struct Row {
  const char* name = reinterpret_cast<const char*>(0x1);
  uint16_t index = 7777;
  uint16_t paramRowCount = 7777;
  ZFNParamFn paramFn = reinterpret_cast<ZFNParamFn>(0x1);
  int32_t hostAttr = 7777;
  int32_t signatureKind = 7777;
  uint16_t propertyCount = 7777;
  ZFNPropFn propFn = reinterpret_cast<ZFNPropFn>(0x1);
  const char* functionTag = reinterpret_cast<const char*>(0x1);
};

// The first argument 1 selects the lookup by index, and name is then purely an output.
Row byIndex(uint16_t index) {
  Row r;
  IntrospectAppFunc(1, &r.name, index, &r.index, &r.paramRowCount, &r.paramFn, &r.hostAttr, &r.signatureKind,
                    &r.propertyCount, &r.propFn, &r.functionTag);
  return r;
}

// The first argument 0 selects the lookup by name, which makes name an input. The index argument
// 9999 lies far outside the 1 to 381 used here, so a lookup that went by index by mistake would
// not pass for a hit.
Row byName(const char* name) {
  Row r;
  r.name = name;
  IntrospectAppFunc(0, &r.name, 9999, &r.index, &r.paramRowCount, &r.paramFn, &r.hostAttr, &r.signatureKind,
                    &r.propertyCount, &r.propFn, &r.functionTag);
  return r;
}

struct Param {
  const char* direction;
  int16_t typeCode, scalarTag, valueType, sqlType, spare1, size;
  int32_t spare2, spare3, spare4;
  uint8_t spareFlag;
  const char* text;
};

// The fill pattern makes a field the callback skips visible: an untouched int16_t reads 23130
// instead of the expected 0. Filling by bytes is allowed because Param holds only plain numbers
// and pointers.
Param param(ZFNParamFn fn, uint16_t position) {
  Param p;
  std::memset(&p, 0x5A, sizeof p);
  fn(position, &p.direction, &p.typeCode, &p.scalarTag, &p.valueType, &p.sqlType, &p.spare1, &p.size, &p.spare2,
     &p.spare3, &p.spare4, &p.spareFlag, &p.text);
  return p;
}

void expectEmpty(const Param& p) {
  EXPECT_EQ(p.direction, nullptr);
  EXPECT_EQ(p.text, nullptr);
  // An OR is zero only when every operand is zero, so one check covers the whole group.
  EXPECT_EQ(p.typeCode | p.scalarTag | p.valueType | p.sqlType | p.spare1 | p.size, 0);
  EXPECT_EQ(p.spare2 | p.spare3 | p.spare4, 0);
  EXPECT_EQ(p.spareFlag, 0);
}

// Joins the fields in the order of the callback's outputs, so an entire row is compared as one
// string. Null texts are replaced first, since building a std::string from a null pointer is
// undefined.
std::string show(const Param& p) {
  auto s = [](const char* t) { return t ? std::string(t) : std::string("<null>"); };
  return s(p.direction) + "," + std::to_string(p.typeCode) + "," + std::to_string(p.scalarTag) + "," +
         std::to_string(p.valueType) + "," + std::to_string(p.sqlType) + "," + std::to_string(p.spare1) + "," +
         std::to_string(p.size) + "," + std::to_string(p.spare2) + "," + std::to_string(p.spare3) + "," +
         std::to_string(p.spare4) + "," + std::to_string(p.spareFlag) + "," + s(p.text);
}

}  // namespace

TEST(IntrospectCatalog, UnknownIndexWritesOnlyNullParamFn) {
  // Index 0 lies just below the first entry, 382 just past the last one, and 65535 is the largest
  // value the type holds.
  for (uint16_t index : {uint16_t(0), uint16_t(382), uint16_t(65535)}) {
    SCOPED_TRACE(index);
    Row r = byIndex(index);
    // The null paramFn is the only sign of a miss. A caller has to check it before it reads the
    // other outputs, which still hold what was in them before the call.
    EXPECT_EQ(r.paramFn, nullptr);
    EXPECT_EQ(r.name, reinterpret_cast<const char*>(0x1));
    EXPECT_EQ(r.index, 7777);
    EXPECT_EQ(r.paramRowCount, 7777);
    EXPECT_EQ(r.hostAttr, 7777);
    EXPECT_EQ(r.signatureKind, 7777);
    EXPECT_EQ(r.propertyCount, 7777);
    EXPECT_EQ(r.propFn, reinterpret_cast<ZFNPropFn>(0x1));
    EXPECT_EQ(r.functionTag, reinterpret_cast<const char*>(0x1));
  }
}

TEST(IntrospectCatalog, FirstEntryFields) {
  Row r = byIndex(1);
  EXPECT_STREQ(r.name, "ABC");
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.paramRowCount, 6);
  EXPECT_NE(r.paramFn, nullptr);
  EXPECT_EQ(r.hostAttr, 1);
  EXPECT_EQ(r.signatureKind, 4);
  EXPECT_EQ(r.propertyCount, 40);
  EXPECT_NE(r.propFn, nullptr);
  // The tag of this entry is an empty text and not null, so the pointer is checked before the text
  // is compared.
  ASSERT_NE(r.functionTag, nullptr);
  EXPECT_STREQ(r.functionTag, "");

  Row last = byIndex(381);
  EXPECT_STREQ(last.name, "LOGISTIC_REGRESSION_WORKER");
  EXPECT_EQ(last.index, 381);
}

TEST(IntrospectCatalog, ByName) {
  Row r = byName("LOGISTIC_REGRESSION_WORKER");
  EXPECT_EQ(r.index, 381);
  EXPECT_NE(r.paramFn, nullptr);
  // Both ways of lookup must lead to the same callback, not merely to equal rows.
  EXPECT_EQ(r.paramFn, byIndex(381).paramFn);

  Row abc = byName("ABC");
  EXPECT_EQ(abc.index, 1);
  EXPECT_EQ(abc.propFn, byIndex(1).propFn);

  // Names are case-sensitive. A miss leaves the caller's pointer in name, and the check below
  // compares the address, not the text.
  const char* lower = "abc";
  Row miss = byName(lower);
  EXPECT_EQ(miss.paramFn, nullptr);
  EXPECT_EQ(miss.index, 7777);
  EXPECT_EQ(miss.name, lower);
  // Near misses on both sides: a trailing space, a prefix and a longer name all fail, so the whole
  // name has to match.
  for (const char* n : {"", "ABC ", "AB", "ABC_", "LOGISTIC_REGRESSION_WORKERS"}) {
    EXPECT_EQ(byName(n).paramFn, nullptr) << n;
  }
}

TEST(IntrospectCatalog, ParameterRowsOfFirstEntry) {
  ZFNParamFn fn = byIndex(1).paramFn;
  ASSERT_NE(fn, nullptr);
  // Positions count from 1 to paramRowCount, here 6, which puts 0 and 7 just outside. They must
  // clear each output, unlike an unknown index, which leaves most of them untouched.
  for (uint16_t position : {uint16_t(0), uint16_t(7), uint16_t(65535)}) {
    SCOPED_TRACE(position);
    expectEmpty(param(fn, position));
  }
  // Position 2 is asked for before 1: a row depends on the position alone and not on earlier
  // calls.
  EXPECT_EQ(show(param(fn, 2)), "I/O,226,0,0,0,0,0,0,0,0,0,[ISF8_19_0]D");
  EXPECT_EQ(show(param(fn, 1)), "IN,225,0,0,0,0,1,0,0,0,0,DATA");
  EXPECT_EQ(show(param(fn, 6)), "I/O,226,0,0,0,0,0,0,0,0,0,S[ISF8_19_0]");
}

TEST(IntrospectCatalog, ScalarRowOfScaleOut) {
  Row r = byIndex(360);
  EXPECT_STREQ(r.name, "LOGISTIC_REGRESSION_SCALEOUT");
  EXPECT_EQ(r.signatureKind, 1);
  EXPECT_EQ(r.propertyCount, 0);
  // A scalar parameter fills fields that stay 0 in the table rows. Read in show's order this one
  // has typeCode 26, scalarTag 223, valueType 0, sqlType 2009, spare1 0 and size 100.
  EXPECT_EQ(show(param(r.paramFn, 1)), "IN,26,223,0,2009,0,100,0,0,0,0,PARTITION_TAB_SCHEMA");
  EXPECT_EQ(show(param(r.paramFn, 7)), "OUT,225,0,0,0,0,2,0,0,0,0,RESULT");
  EXPECT_EQ(show(param(r.paramFn, 8)), "I/O,224,0,1083,2011,0,1000,0,0,0,0,VARIABLE_NAME");
  EXPECT_EQ(show(param(r.paramFn, 9)), "I/O,224,0,1100,2007,0,0,0,0,0,0,VALUE");
}

TEST(IntrospectCatalog, PropertyPairs) {
  // Both pointers start out non-null, so a null in the result proves that the callback wrote it.
  // Only the pointers are returned, and the texts must outlive the call.
  auto pair = [](ZFNPropFn fn, uint16_t position) {
    const char* k = "x";
    const char* v = "y";
    fn(position, &k, &v);
    return std::make_pair(k, v);
  };
  Row r8 = byIndex(8);
  EXPECT_STREQ(r8.name, "IQRTESTNOEXCEPTION");
  EXPECT_EQ(r8.propertyCount, 0);
  // An entry without properties still has a callback that can be called, and even position 1 is
  // past its end.
  for (uint16_t position : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
    auto p = pair(r8.propFn, position);
    EXPECT_EQ(p.first, nullptr);
    EXPECT_EQ(p.second, nullptr);
  }
  Row r7 = byIndex(7);
  EXPECT_STREQ(r7.name, "MASSIVE_IQRTEST");
  EXPECT_EQ(r7.propertyCount, 1);
  auto p1 = pair(r7.propFn, 1);
  EXPECT_STREQ(p1.first, "PARALLEL_BY_PARTITION_ENABLED_INTAB1");
  EXPECT_STREQ(p1.second, "input");
  for (uint16_t position : {uint16_t(0), uint16_t(2), uint16_t(65535)}) {
    auto p = pair(r7.propFn, position);
    EXPECT_EQ(p.first, nullptr);
    EXPECT_EQ(p.second, nullptr);
  }
  // A documented entry: the definitions first, then the entry's own keys.
  Row r1 = byIndex(1);
  auto d1 = pair(r1.propFn, 1);
  EXPECT_STREQ(d1.first, "_MACRO_.table.keys");
  EXPECT_STREQ(d1.second, "parameterType,position,tableDescription");
  auto d7 = pair(r1.propFn, 7);
  EXPECT_STREQ(d7.first, "ABC.sections");
  EXPECT_STREQ(d7.second, "general,tableParam");
  // Entry 226 leads with its procedure pair.
  auto p226 = pair(byIndex(226).propFn, 1);
  EXPECT_STREQ(p226.first, "ANY_PROCEDURE_NAME");
  EXPECT_STREQ(p226.second, "KIB_UNIVARIATE_ANALYSIS");
}

TEST(IntrospectCatalog, ReusedRowsAreIdentical) {
  Row r12 = byIndex(12);
  Row r9 = byIndex(9);
  EXPECT_STREQ(r12.name, "DOUBLESMOOTH");
  EXPECT_STREQ(r9.name, "SINGLESMOOTH");
  ASSERT_EQ(r12.paramRowCount, r9.paramRowCount);
  // Runs from 0 to one past the last row, so the two entries must also agree at both positions
  // outside the range, where the texts compared are null.
  for (uint16_t position = 0; position <= r9.paramRowCount + 1; ++position) {
    Param a = param(r12.paramFn, position);
    Param b = param(r9.paramFn, position);
    EXPECT_EQ(show(a), show(b)) << position;
    // One array serves both: the very same texts.
    EXPECT_EQ(a.text, b.text);
  }
}

}  // namespace introspect_catalog_test
