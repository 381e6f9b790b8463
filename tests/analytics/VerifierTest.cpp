// Table-type verifier: column letters, patterns and the raised errors.
#include <gtest/gtest.h>

#include "services/KIBTableTypeVerifier.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace verifier_test {

using namespace kibtest;
using ZFN_KIB::TableVerifier;

TEST(Verifier, PatternTable) {
  struct Case {
    const char* pattern;
    const char* word;
    bool match;
  };
  const Case cases[] = {
      {"S[Id]+", "SIdd", true},
      {"S[Id]+", "S", false},
      {"[IS]S*[dIS]+", "ISdd", true},
      {"[IS]S*[dIS]+", "Id", true},
      {"[IS]S*[dIS]+", "IS", true},
      {"[IS]S*[dIS]+", "ISSd", true},
      {"[IS]S*[dIS]+", "I", false},
      {"SIdS", "SIdSS", false},
      {"SIdS", "SIdS", true},
      {"", "", true},
      {"S", "", false},
      {"^S", "S", false},
      {"[IdS][IdS]+", "IS", true},
      {"[IdS][IdS]+", "I", false},
      {"[ISD].", "I\xFF", true},
      {"SIdS", "SId\xFF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TableVerifier(c.pattern).matches(c.word), c.match) << c.pattern << " / " << c.word;
}

TEST(Verifier, ColumnLetters) {
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(240, 0), 'I');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(240, 2), 'd');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(241, 0), '\xFF');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(66, 3), 'd');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(88, 0), 'S');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(64, 0), '\xFF');
  EXPECT_EQ(ZFN_KIB::columnTypeLetter(77, 0), 'd');
}

TEST(Verifier, VerifiesTablesAndNamesTheTable) {
  auto t = makeTable("MYDATA", {{"ID", 73, {1}}, {"X", 100, {1.0}}, {"S", 83, {std::string("a")}}});
  EXPECT_EQ(ZFN_KIB::columnTypeWord(*t), "IdS");
  TableVerifier v("[IS][IdS]+");
  EXPECT_NO_THROW(v.verify(t.get()));
  v.setRegExp("SIdS");
  try {
    v.verify(t.get());
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(ZFN_KIB::kibExceptionText(e),
              "KIB error[73001022]:Data types of input table MYDATA do not match KIB specification");
  }
  try {
    v.verify(nullptr);
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001060);
  }
  auto dates = makeTable("D", {{"L", 64, {}}});
  EXPECT_ANY_THROW(TableVerifier("I").verify(dates.get()));
  EXPECT_NO_THROW(TableVerifier(".").verify(dates.get()));
}

}  // namespace verifier_test
