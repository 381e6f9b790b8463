// Function objects of the planning and time-series functions.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

#include "access/doqHost.h"

namespace businessFunctions {

struct DOQMovingMedian {
  const Col *value, *length, *offset, *exclude;
  Tab* output;
  void execute();
  static double CalcMedian(const DOQVector<double>& values, const DOQVector<double>& exclude, long start, long end,
                           bool useExclude, const std::string& excludeName);
};

struct DOQLinearAverage {
  const Col* sales;
  Tab* output;
  void execute();
};

struct DOQTime {
  const Col *timeScale, *startDate, *switchOver, *timeInformation;
  Tab* output;
  void execute();
};

}  // namespace businessFunctions

namespace businessFunctions {
struct DOQForecast {
  const Col *period, *budget, *actual, *afFlag, *periodsNum, *override_, *days, *periodsFlag;
  Tab* result;
  int method;
  int indicator;
  void execute();
};
}  // namespace businessFunctions

namespace businessFunctions {
struct DOQForecastMix {
  const Col *actual, *periods, *switchOver, *switchOverDate, *forecast;
  Tab* output;
  void execute();
};
struct DOQOutlook {
  const Col *plan, *actual, *method, *switchOver, *switchOverDate;
  Tab* output;
  void execute();
};
struct DOQGrow {
  const Col *values, *growPeriods, *growRate, *growType, *switchOverType, *switchOverDate;
  Tab* output;
  void execute();
};
struct DOQForecastAgents {
  const Col *method, *sla, *st, *srph, *aht;
  Tab* output;
  void execute();
};
struct DOQForecastSensitivity {
  const Col *agents, *srph, *aht, *st, *cqt, *cql;
  Tab* output;
  void execute();
  static double execute_loss(double n, double A);
};
}  // namespace businessFunctions

namespace businessFunctions {
class DOQDriver {
public:
  DOQDriver(const Tab* h, const Tab* t, const Tab* s, const Tab* sd, const Tab* d, Tab* r)
      : history(h), time(t), switchOver(s), switchOverDate(sd), drivers(d), result(r) {}
  virtual ~DOQDriver() = default;
  void execute();
  const Tab *history, *time, *switchOver, *switchOverDate, *drivers;
  Tab* result;
};
struct DOQVolumeDriver {
  const Col *salary, *percent, *bandwidth;
  Tab* output;
  void execute();
};
}  // namespace businessFunctions

namespace businessFunctions {
struct DOQMovingAverageAndSum {
  const Tab *original, *averageStyle, *averageMethod, *prime, *averagePeriods, *weightings;
  Tab* output;
  void execute();
};
struct DOQTimeSum {
  // The calendar layout, set from CONFIG by code(): start month, monthly
  // rows, row of the first yearly value, first year (never positive) and
  // yearly rows.
  int startMonth = -1, monthLength = 0, yearBase = -1, firstYear = 0, yearLength = 0;
  const Tab *data, *numPeriods, *methods, *days, *config;
  Tab* result;
  // verify(), code(), read() and compute() in turn; the result column gets
  // the rows as compute() leaves them, also when it fails.
  void execute();

  struct Columns;  // the checked columns of the call
  struct Form;     // the form CONFIG selects
  struct Inputs;   // the values a form computes from, and the result column
  // Opening and type checks, then the shape of METHODS.
  Columns verify() const;
  // The form; the calendar form sets the layout fields.
  Form code();
  // The size checks of the form and the reads.
  Inputs read(const Columns& columns, const Form& form) const;
  // One result per DATA row into `sums`: 0 in every row first, then each
  // row's result as it is formed.
  void compute(Inputs& inputs, const Form& form, DOQVector<double>& sums) const;
  // The calendar form: missing months in proportion to days or in twelfths.
  void execute_timeSum_2(Inputs& inputs, bool byDays, DOQVector<double>& sums) const;
};
}  // namespace businessFunctions
