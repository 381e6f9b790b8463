// The bit matrix and its hexadecimal text form, and the bin packing record
// that keeps its compatibilities in two of them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "MemoryTestEnv.h"
#include "core_combinatorial/CoreBinPacking.h"
#include "core_combinatorial/CoreBooleanMatrix.h"
#include "core_common/CoreException.h"

namespace boolean_matrix_test {

using namespace CORE;

namespace {
// Builds bit matrices, writes them as text and reads them back, then exercises a bin packing
// record through its add and compatibility calls. Most matrix tests compare through textOf, so one
// comparison covers the dimensions, the row bytes and the letter case together, while
// overflowMessage turns a refused read into its message. Dimensions are given as inclusive maxima
// and a position as x before y, so a matrix made with (9, 1) has ten columns and two rows.
class BooleanMatrixTest : public EngineTestEnvFixture {};

std::wstring textOf(const CoreBooleanMatrix& m) {
  std::wostringstream os;
  m.write(os);
  return os.str();
}

// An empty result means that the read went through; an exception of another type is not caught
// here and fails the calling test.
std::wstring overflowMessage(const std::wstring& text) {
  std::wistringstream is(text);
  CoreBooleanMatrix m;
  try {
    m.read(is);
  } catch (const CoreException& e) {
    return e.getMessage();
  }
  return L"";
}
}  // namespace

TEST_F(BooleanMatrixTest, TextFormOfTheDocumentedExample) {
  CoreBooleanMatrix m(9, 1, false);
  m.setValue(0, 0, true);
  // Bit x of a row sits in byte x / 8 with mask 1 << (x % 8): x = 9 sets 02 in the second byte of
  // row 1, and x = 0 sets 01 in the first byte of row 0.
  m.setValue(9, 1, true);
  EXPECT_EQ(textOf(m), L"BooleanMatrix\nmaxX 9 maxY 1\n0100\n0002\n");
  EXPECT_TRUE(m.getValue(9, 1));
  EXPECT_FALSE(m.getValue(8, 1));
  m.setValue(9, 1, false);
  EXPECT_FALSE(m.getValue(9, 1));
}

TEST_F(BooleanMatrixTest, RowLengthsAndLetters) {
  struct Case {
    CoreUInt32 maxX, maxY;
    bool fill;
    const wchar_t* text;
  };
  // A maximum of 0 is written as the letter m, whereas 1, 7 and 8 appear as digits.
  const Case cases[] = {
      {0, 0, false, L"BooleanMatrix\nmaxX m maxY m\n00\n"},
      {7, 0, true, L"BooleanMatrix\nmaxX 7 maxY m\nFF\n"},
      {8, 1, true, L"BooleanMatrix\nmaxX 8 maxY 1\nFFFF\nFFFF\n"},  // spare bits take the fill
  };
  for (const Case& c : cases) {
    CoreBooleanMatrix m(c.maxX, c.maxY, c.fill);
    EXPECT_EQ(textOf(m), c.text);
    EXPECT_EQ(m.getRowLenInBytes(), c.maxX / 8 + 1);
  }
}

TEST_F(BooleanMatrixTest, WriteReadRoundTripAndStreamFormatKept) {
  CoreBooleanMatrix m(20, 3, false);
  for (CoreUInt32 y = 0; y <= 3; ++y)
    for (CoreUInt32 x = 0; x <= 20; ++x) m.setValue(x, y, (x * 7 + y * 3) % 5 == 0);
  std::wstringstream ss;
  ss << 255 << L' ';
  m.write(ss);
  ss << 255;
  EXPECT_NE(ss.str().find(L"255 BooleanMatrix"), std::wstring::npos);
  EXPECT_EQ(ss.str().substr(ss.str().size() - 3), L"255");  // decimal again after the hex bytes
  // Dropping the four characters "255 " puts the reader at the word BooleanMatrix; the trailing
  // 255 stays behind the last row.
  std::wistringstream is(ss.str().substr(4));
  CoreBooleanMatrix r;
  r.read(is);
  ASSERT_EQ(r.getMaxX(), 20u);
  ASSERT_EQ(r.getMaxY(), 3u);
  EXPECT_EQ(textOf(r), textOf(m));
}

TEST_F(BooleanMatrixTest, ReadingAcceptsLowerCaseAndTakesOtherCharactersAsZero) {
  std::wistringstream is(L"BooleanMatrix\nmaxX 15 maxY m\nf0a\x0101\n");
  CoreBooleanMatrix m;
  m.read(is);
  EXPECT_EQ(textOf(m), L"BooleanMatrix\nmaxX 15 maxY m\nF0A0\n");  // U+0101 is no digit
}

TEST_F(BooleanMatrixTest, ShortTextKeepsWhatWasRead) {
  // These maxima ask for two rows of two bytes; only the first byte is given, and the other three
  // stay 0.
  std::wistringstream is(L"BooleanMatrix maxX 15 maxY 1 FF");
  CoreBooleanMatrix m;
  m.read(is);
  EXPECT_EQ(textOf(m), L"BooleanMatrix\nmaxX 15 maxY 1\nFF00\n0000\n");
}

TEST_F(BooleanMatrixTest, ByteCountsPastTheLimitAreRefused) {
  // X columns give 2^29 bytes a row: 8 rows are 2^32 bytes.
  EXPECT_EQ(overflowMessage(L"BooleanMatrix maxX X maxY 7\n"), L"overflow in CoreBooleanMatrix::read!");
  EXPECT_THROW(CoreBooleanMatrix(0xFFFFFFFFu, 7, false), CoreException);
}

TEST_F(BooleanMatrixTest, CopyAssignmentAndClear) {
  CoreBooleanMatrix m(3, 2, false);
  m.setValue(1, 2, true);
  CoreBooleanMatrix c(m);
  CoreBooleanMatrix& self = m;
  m = self;
  EXPECT_TRUE(m.getValue(1, 2));
  // The target starts larger and full of ones, so any dimension or bit left over from it would
  // show in the text.
  CoreBooleanMatrix a(100, 100, true);
  a = m;
  EXPECT_EQ(textOf(a), textOf(c));
  a.clear();
  EXPECT_FALSE(a.hasStorage());
  EXPECT_EQ(a.getMaxX(), 0u);
}

TEST_F(BooleanMatrixTest, BinPackingRefusesBadQuantitiesAndKeepsTheCallersVector) {
  BinPackingProblem p(7, 2, 2);
  Quantity zeroCap{10, 0}, cap{10, 5};
  EXPECT_FALSE(p.addBinType(zeroCap, 1.5, 1000));
  EXPECT_EQ(zeroCap.size(), 2u);
  // An accepted vector comes back empty, a refused one keeps its entries.
  EXPECT_TRUE(p.addBinType(cap, 1.5, 1000));
  EXPECT_TRUE(cap.empty());
  Quantity few{10, 5};
  EXPECT_TRUE(p.addBinType(few, 2.0, 3));

  // A size of 0 is allowed for an item, unlike a capacity of 0 for a bin type.
  Quantity ok{0, 3}, negative{-1, 3}, three{1, 2, 3};
  EXPECT_TRUE(p.addItem(ok));
  EXPECT_TRUE(ok.empty());
  EXPECT_FALSE(p.addItem(negative));
  EXPECT_EQ(negative.size(), 2u);
  EXPECT_FALSE(p.addItem(three));
  for (int i = 0; i < 6; ++i) {
    Quantity q{1, 1};
    ASSERT_TRUE(p.addItem(q));
  }
  EXPECT_EQ(p.getNrOfItems(), 7u);
  // The 1000 instances given above come down to 7, the number of items; the 3 of the other type is
  // below that and stays.
  EXPECT_EQ(p.getMaxNrOfInstancesOfBinType(0), 7u);
  EXPECT_EQ(p.getMaxNrOfInstancesOfBinType(1), 3u);
  EXPECT_EQ(p.getBinTypeCapa(0)[1], 5);
  EXPECT_DOUBLE_EQ(p.getCostOfBinType(1), 2.0);
  EXPECT_EQ(p.getSizesOfItem(0)[1], 3);

  EXPECT_TRUE(p.areItemsCompatible(2, 5));
  p.setItemItemIncompatible(2, 5);
  EXPECT_FALSE(p.areItemsCompatible(2, 5));
  EXPECT_FALSE(p.areItemsCompatible(5, 2));
  EXPECT_TRUE(p.areItemsCompatible(2, 4));
  p.setItemBinTypeIncompatible(6, 1);
  EXPECT_FALSE(p.isItemCompatibleToBinType(6, 1));
  EXPECT_TRUE(p.isItemCompatibleToBinType(6, 0));
}

}  // namespace boolean_matrix_test
