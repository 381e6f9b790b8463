// NUMBERPERIODS counts the periods in the signs of a saving: a loan in the usual signs (PRESENT
// above 0, PAYMENT below) counts 0 periods and writes no rows, and zfncall says why in one line;
// the same loan in a saving's signs gets its rows and no word.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <string>

#include "../support/ZfncallRun.h"

namespace zfncall_number_periods_signs_test {

TEST(ZfncallNumberPeriodsSigns, ALoanInTheUsualSignsIsSaid) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  runner.file("loan.csv", "RATE,PRESENT,PAYMENT,FUTURE,METHOD\n0.5,10000,-304.22,0,0\n");
  runner.file("saving.csv", "RATE,PRESENT,PAYMENT,FUTURE,METHOD\n0.5,-10000,304.22,0,0\n");
  zfntest::ZfncallResult r =
      runner.run({"call", ZFNDOQ_LIBRARY_PATH, "NUMBERPERIODS", "--columns", "loan.csv", "--out", "result=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            "PERIOD:DOUBLE,CALFUTUREVALUE:DOUBLE,PAYMENT:DOUBLE,OPENNING:DOUBLE,CLOSING:DOUBLE,INTEREST:DOUBLE,"
            "PERIODS:DOUBLE\n");
  EXPECT_EQ(r.err,
            "zfncall: warning: NUMBERPERIODS wrote no rows: PRESENT 10000 is not below FUTURE 0, which counts 0 "
            "periods; the count runs in the signs of a saving, so a loan being paid down is PRESENT -10000 and "
            "PAYMENT 304.22\n");
  r = runner.run({"call", ZFNDOQ_LIBRARY_PATH, "NUMBERPERIODS", "--columns", "saving.csv", "--out", "result=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // 10000 at 0.5 % paid down by 304.22 a period: -ln(1 - 10000 x 0.005 / 304.22) / ln(1.005) = 36.0 periods
  EXPECT_NE(r.out.find("\n36,"), std::string::npos) << r.out;
}

}  // namespace zfncall_number_periods_signs_test

#endif  // ZFNCALL_PATH
