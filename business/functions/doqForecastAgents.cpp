// FORECASTAGENTS and FORECASTSENSITIVITY on the Erlang C model.
#include <cmath>
#include <optional>
#include <string>

#include "Diagnose/Profiler.h"
#include "KoltCommonObjects/InternalTable.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

namespace {

// Largest number of candidates the agents search evaluates for one row, and
// of Erlang B steps one loss value may take.
constexpr int kMaxAgentSteps = 100000;
// From 2^53 on a double has no next whole number: the recursion cannot step
// to such an agent count.
constexpr double kMaxSteppableAgents = 9007199254740992.0;

// How an Erlang B value came out.
enum class Loss { Computed, NotSteppable, TooManySteps };

// Erlang B by the forward recursion. For a whole n it is exact; a fractional
// n continues the recursion from its fractional part (B = 1 there), so the
// recursion always ends. Negative n counts as no agent. Once B is 0 (with a
// finite traffic) or not a number, every further step leaves it so, and the
// recursion stops there. Refused: an n the recursion cannot step to, and a
// value that needs more than kMaxAgentSteps steps.
Loss erlangLoss(double n, double A, double& B) {
  B = 1.0;
  if (!(n > 0)) return Loss::Computed;
  if (!(n < kMaxSteppableAgents)) return Loss::NotSteppable;
  double k = n - std::floor(n);
  int steps = 0;
  while (k + 1 <= n + 1e-9) {
    if (std::isnan(B) || (B == 0 && std::isfinite(A))) break;
    if (++steps > kMaxAgentSteps) return Loss::TooManySteps;
    k += 1;
    B = A * B / (k + A * B);
  }
  return Loss::Computed;
}

}  // namespace

double DOQForecastSensitivity::execute_loss(double n, double A) {
  double B = 1.0;
  switch (erlangLoss(n, A, B)) {
    case Loss::Computed:
      break;
    case Loss::NotSteppable:
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", "AGENTS"), ErrArg("APPEND", "The number of agents " + numberText(n) +
                                                               " is beyond 2^53, where whole numbers end")});
    case Loss::TooManySteps:
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", "AGENTS"),
                 ErrArg("APPEND", "The loss for " + numberText(n) + " agents and a traffic of " + numberText(A) +
                                      " takes more than " + std::to_string(kMaxAgentSteps) +
                                      " steps of the Erlang B recursion")});
  }
  return B;
}

void DOQForecastAgents::execute() {
  static FunctionArea area(Topic::TRACE_DOQFORECASTAGENTS, "DOQForecastAgents::execute() begin",
                           "ForecastAgentsAllocator");
  const CallMemory memory =
      openFunction(area, {{method, "d"}, {sla, "d"}, {st, "d"}, {srph, "d"}, {aht, "d"}, {output, "d"}});
  const uint32_t n = host::size(sla);
  if (host::size(srph) != n || host::size(aht) != n || host::size(st) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_4,
              {ErrArg("COL1", "SLA"), ErrArg("COL2", "SRPH"), ErrArg("COL3", "AHT"), ErrArg("COL4", "ST")});
  Col* out = writableColumn(output, 0);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeForecastAgents");
  const Col *m = method, *sl = sla, *s = st, *a = aht, *r = srph;
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQFORECASTAGENTS);
    const std::pair<const Col*, const char*> cols[] = {{m, "METHOD"}, {sl, "SLA"}, {s, "ST"}, {a, "AHT"}, {r, "SRPH"}};
    for (const auto& c : cols)
      if (host::typeCode(c.first) != KoltTypes::TYPE_DOUBLE)
        DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", c.second)});
    const Topic tp = Topic::TRACE_DOQFORECASTAGENTS;
    const DOQVector<double> SLA = readRange(sl, from, to, tp, "slacol->getNative failed.");
    const DOQVector<double> ST = readRange(s, from, to, tp, "stcol->getNative failed.");
    const DOQVector<double> AHT = readRange(a, from, to, tp, "ahtcol->getNative failed.");
    const DOQVector<double> SRPH = readRange(r, from, to, tp, "srphcol->getNative failed.");
    DOQVector<double> res(to - from);
    for (uint32_t i = 0; i < to - from; ++i) {
      pollCancel();  // up to twice kMaxAgentSteps Erlang steps a row
      if (AHT[i] == 0)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", "AHT"), ErrArg("APPEND", "AHT should not be equal to 0")});
      if (SRPH[i] == 0)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", "SRPH"), ErrArg("APPEND", "SRPH should not be equal to 0")});
      const double A = SRPH[i] * AHT[i] / 3600;
      double N = A + 1;
      // Erlang B is carried from one candidate to the next: B(N + 1) follows from B(N).
      double B = 1.0;
      if (erlangLoss(N, A, B) != Loss::Computed)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", "SRPH"), ErrArg("APPEND", "The traffic SRPH x AHT / 3600 = " + numberText(A) +
                                                               " is too large for the Erlang B recursion")});
      int steps = 0;
      for (;;) {
        const double rho = A / N;
        const double Pw = B / (1 - rho * (1 - B));
        const double level = 1 - Pw * std::exp(-(N - A) * ST[i] / AHT[i]);
        if (!(SLA[i] - level > 0.0001)) break;
        // The level only approaches 1; a target it cannot reach ends the search.
        if (++steps > kMaxAgentSteps || level >= 1 - 1e-12)
          DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                    {ErrArg("COL", "SLA"), ErrArg("APPEND", "The service level cannot be reached")});
        N += 1;
        B = A * B / (N + A * B);
      }
      res[i] = N;
    }
    writeRange(out, from, res);
  });
  DOQ_TRACE(TRACE_DOQFORECASTAGENTS, 3, "DOQForecastAgents::execute() ends.");
}

void DOQForecastSensitivity::execute() {
  static FunctionArea area(Topic::TRACE_DOQFORECASTSENSITIVITY, "Information: DOQForecastSensitivity::execute() begin",
                           "ForecastSensitivityAllocator");
  const CallMemory memory = openFunction(
      area, {{agents, "d"}, {srph, "d"}, {aht, "d"}, {st, "d"}, {cqt, "d"}, {cql, "d"}, {output, "ddddddddddd"}});
  static const char* const names[11] = {"COMPLETION_RATE", "TRAFFIC_RATE",    "UTILIZATION",           "LOSS",
                                        "DELAY",           "QUEUE_TIME",      "QUEUE_LENGTH",          "TIME_TO_AGENT",
                                        "CQT_PROPORTION",  "CQL_PROBABILITY", "SERVICE_LEVEL_PROVIDED"};
  Col* outCols[11];
  for (int k = 0; k < 11; ++k) {
    outCols[k] = output->findColumn(names[k], true);
    if (outCols[k] == nullptr) DOQ_RAISE(ERR_DOQ_COMM_COL_NOT_FIND, {ErrArg("COL", names[k])});
    if (host::readOnly(outCols[k])) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", names[k])});
  }
  const uint32_t n = host::size(agents);
  // the six input columns and the eleven results: a double each a row
  requireMemory(memory, 8.0L * static_cast<long double>(n) * 17.0L,
                "the 6 input columns and 11 results of " + std::to_string(n) + " rows");
  const Topic tp = Topic::TRACE_DOQFORECASTSENSITIVITY;
  const DOQVector<double> N = readColumn(agents, n, tp, "agentscol->getNative failed.");
  const DOQVector<double> S = readColumn(srph, n, tp, "srphcol->getNative failed.");
  const DOQVector<double> H = readColumn(aht, n, tp, "ahtcol->getNative failed.");
  const DOQVector<double> T = readColumn(st, n, tp, "stcol->getNative failed.");
  const DOQVector<double> Q = readColumn(cqt, n, tp, "cqtcol->getNative failed.");
  const DOQVector<double> L = readColumn(cql, n, tp, "cqlcol->getNative failed.");
  // Rows are written one after the other: a row whose loss cannot be had
  // leaves the rows before it in all eleven columns.
  DOQVector<DOQVector<double>> r(11);
  std::optional<RowsKeptOnFailure> keep[11];
  for (int k = 0; k < 11; ++k) {
    r[k].reserve(n);
    keep[k].emplace(outCols[k], r[k]);
  }
  for (uint32_t i = 0; i < n; ++i) {
    pollCancel();  // up to kMaxAgentSteps Erlang steps a row
    const double mu = 3600 / H[i], A = S[i] / mu, rho = A / N[i];
    const double B = N[i] == 0 ? 1.0 : execute_loss(N[i], A);
    const double Pw = B / (1 - rho * (1 - B));
    const double Wd = 1 / ((N[i] - A) * mu);
    const double vals[11] = {mu,
                             A,
                             rho,
                             B,
                             Pw,
                             Wd,
                             Pw * rho / (1 - rho),
                             Pw * Wd,
                             std::exp((A - N[i]) * Q[i] / H[i]),
                             rho != 0 ? std::pow(rho, L[i]) : 0.0,
                             1 - Pw * std::exp((A - N[i]) * T[i] / H[i])};
    for (int k = 0; k < 11; ++k) r[k].push_back(vals[k]);
  }
  for (int k = 0; k < 11; ++k) writeColumn(outCols[k], r[k]);
}

}  // namespace businessFunctions
