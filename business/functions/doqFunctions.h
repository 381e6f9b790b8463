// Function objects of the business functions: each is built by its adapter
// over the call's raw columns and output table and run once by execute().
#pragma once

#include "access/doqHost.h"

namespace businessFunctions {

// A plain aggregate: braces fill the fields in declaration order, and since the Col pointers share
// one type, two swapped columns still compile. Add or move a field only together with the code
// that builds the struct.
struct DOQAccountCalculate {
  int kind;
  const Col* paymentCol;
  const Col* rateCol;
  const Col* periodsCol;
  const Col* presentCol;
  const Col* futureCol;
  const Col* typeCol;
  Tab* resultTable;
  void execute();
};

struct DOQNetPresentValue {
  const Col* rateCol;
  const Col* valuesCol;
  const Col* flagCol;
  const Col* payDateCol;
  const Col* daysCol;
  Tab* resultTable;
  void execute();
};

void zfnInternalRateImpl(const Col* values, const Col* flag, const Col* payDate, const Col* estimate, const Col* method,
                         const Col* days, Tab* result);

class DOQCashFlow {
public:
  // Stores the pointers without reading or copying the columns, so they must stay valid until
  // execute() has run; the defaulted destructor frees none of them.
  DOQCashFlow(int m, const Col* prime, const Col* time, const Col* rate, const Col* apr, const Col* sw,
              const Col* swDate, Tab* out)
      : method(m),
        primeCol(prime),
        timeCol(time),
        rateCol(rate),
        aprCol(apr),
        switchOverCol(sw),
        switchOverDateCol(swDate),
        resultTable(out) {}
  virtual ~DOQCashFlow() = default;
  void execute();

  int method;
  const Col* primeCol;
  const Col* timeCol;
  const Col* rateCol;
  const Col* aprCol;
  const Col* switchOverCol;
  const Col* switchOverDateCol;
  Tab* resultTable;
};

struct DOQDepreciation {
  int method;
  const Col* assetCol;
  const Col* lifeOrRateCol;
  const Col* indicatorCol;
  const Col* assetTypeCol;
  const Col* periodsCol;
  Tab* resultTable;
  void execute();
};

// Under method 0 compound and recalculate are never read and output has ten columns; method 1
// reads both and needs eleven.
struct DOQLease_LeaseVariable {
  int method;
  const Col *advance, *residual, *periods, *whenToPay, *rate, *redemption, *compound, *recalculate;
  Tab* output;
  void execute();
};

struct DOQDaysOutstanding_DelayDebt {
  const Col *indicator, *prime, *invoice, *duration, *level, *days;
  Tab* output;
  int flag;
  void execute();
};

struct DOQYeartoDate {
  const Col *sales, *startDate;
  Tab* output;
  void execute();
};
struct DOQYeartoDateStatistical {
  const Col *series, *startDate;
  Tab* output;
  void execute();
};
struct DOQYearOverYearDifference {
  const Col *base, *style;
  Tab* output;
  void execute();
};

struct DOQCommonFunctions {
  static void Cycles(const Col* amplitude, const Col* length, const Col* start, const Col* function, const Col* time,
                     Tab* out);
  static void Cumulation_DeCumulate(const Col* value, Tab* out, int flag);
  static void Max_Min_Value(const Col* value, Tab* out, int flag);
  static void Transform(const Col* input, const Col* method, Tab* out);
  static void Rounding(const Col* value, const Col* precision, const Col* method, Tab* out);
  static void Repeat(const Col* number, const Col* input, Tab* out);
  static void Days(const Col* fromDate, const Col* toDate, const Col* config, Tab* out);
  static void Last(const Col* prime, Tab* out);
  static void Proportion(const Col* year, const Col* start, const Col* stop, Tab* out);
  static void Funds(const Col* assets, const Col* sign, Tab* out);
};

// Working days of a month (Monday to Friday).
void CaculateWorkingDays(int year, int month, int day, double* daysToDate, double* daysFromDate, double* monthDays);
// Day number of a date (days since 0001-01-01 plus the day of the month).
long long dayNumber(int y, int m, int d);

// Row i takes VALUES at i - PERIOD[i], truncated toward zero: row 5 with period 1.5 gives 3.5, so
// row 3. A negative result takes PAD of the same row. All three inputs need equal row counts.
struct DOQLag {
  const Col *values, *pad, *period;
  Tab* output;
  void execute();
};
// PAID column j holds the percentage of the invoice j rows back that is paid in the current row;
// PRIME is paid in row i at the percentage of column i. With PRIME 40, invoices 100 and 200, and
// row 1 percentages 50 and 30, row 1 pays 100 + 30 + 12 = 142.
struct DOQDelay {
  const Tab *prime, *invoice, *paid;
  Tab* output;
  void execute();
};
// The whole DEMAND series is repeated for each PRIME row: 2 PRIME and 3 DEMAND rows give 6 output
// rows, and row 3 opens with the second PRIME value.
struct DOQDelayStock {
  const Col *prime, *demand, *level, *days, *indicator;
  Tab* output;
  void execute();
};
// Only the first PRIME row is used; after it each closing balance, opening + in - out, opens the
// next row.
struct DOQFeed {
  const Col *prime, *in, *out;
  Tab* output;
  void execute();
};
// The first INDICATOR row decides how FACTOR yields the outflow: 1 multiplies, 2 divides, anything
// else takes a percentage. Opening 200 with factor 4 gives 800, 50 or 8.
struct DOQFeedOverflow {
  const Col *prime, *in, *factor, *indicator;
  Tab* output;
  void execute();
};

}  // namespace businessFunctions
