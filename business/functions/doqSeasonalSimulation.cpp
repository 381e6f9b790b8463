// SEASONALSIMULATION: offset, profile, Fourier series and random series.
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Basis/Timer.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqSeasonal.h"

namespace businessFunctions {

namespace {

// The generator of the normal draws (method 5): one sequence per process,
// started from the host clock on first use and continued by every draw;
// guarded because calls may run concurrently.
std::mutex g_seedMutex;
bool g_seedSet = false;
double g_seed = 0;

double nextUniform(double& x) {
  const double t = 663608941.0 * x;
  const double q = static_cast<double>(static_cast<uint32_t>(std::trunc(t * (1.0 / 4294967296.0))));
  x = t - q * 4294967296.0;
  return x * (1.0 / 4294967296.0);
}

// Methods 3, 4 and 6 draw from the C library's generator, reseeded at the
// start of each call with the calendar time in seconds (the host clock):
// two calls within one second give the same series.
struct CallGenerator {
  CallGenerator() { std::srand(static_cast<unsigned>(rte::timer::s())); }
  long next() { return static_cast<long>(std::rand()); }  // 0 .. RAND_MAX
};

}  // namespace

void resetSimulationSeed() {
  std::lock_guard<std::mutex> g(g_seedMutex);
  g_seedSet = false;
}

void DOQSeasonalSimulation::execute() {
  static FunctionArea area(Topic::TRACE_DOQSEASONALSIMULATION, "Information: DOQSeasonalSimulation::execute() begin",
                           "SeasonalSimulationAllocator", AllocatorMade::AtLoad);
  const CallMemory alloc = openFunction(area, {{method, "d"}, {periods, "d"}, {param, "d"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  if (host::size(method) == 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", host::name(method)), ErrArg("APPEND", "It needs at least one row")});
  const int m = cellInt(method, 0);
  if (m < 0 || m > 7)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(method)), ErrArg("APPEND", "method is not in (0,1,2,3,4,5,6,7)")});
  const uint32_t n = host::size(periods);
  // The result has a row per period before any parameter is looked at; a
  // method writes its values into it, and rows it does not write hold none.
  host::resize(out, n);
  const uint32_t np = host::size(param);
  auto sizeError = [&](const char* append) {
    if (append == nullptr) append = "It needs at least one row";
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", static_cast<int>(np)), ErrArg("COL", host::name(param)), ErrArg("APPEND", append)});
  };
  const Topic tp = Topic::TRACE_DOQSEASONALSIMULATION;
  DOQVector<double> r(n, 0.0);
  // Methods 5 and 6: the rows written (none for a count per period of 0 or
  // less; a fractional count leaves rows between the periods' rows).
  DOQVector<char> written;
  bool writeAll = true;
  switch (m) {
    case 0: {
      if (np < 1) sizeError(nullptr);
      const double off = cellDouble(param, 0);
      const DOQVector<double> t = readColumn(periods, n, tp, "periodscol->getNative failed.");
      for (uint32_t i = 0; i < n; ++i) r[i] = off + t[i];
      break;
    }
    case 1: {
      if (np < 12) sizeError("paramCol->size()<numPerYear");
      const DOQVector<double> prof = readColumn(param, 12, tp, "paramcol->getNative failed.");
      for (uint32_t i = 0; i < n; ++i) r[i] = prof[i % 12];
      break;
    }
    case 2: {
      if (np < 3) sizeError("paramSize<3");
      const int P = cellInt(param, 0), q = cellInt(param, 1);
      if (!(q < P)) DOQ_RAISE(ERR_DOQ_SNSMLTN_INVALID_PARAM_DF);
      if (q < 0 || np != static_cast<uint32_t>(q + 2)) DOQ_RAISE(ERR_DOQ_SNSMLTN_PARAM_SIZE_NOT_MATCH);
      const DOQVector<double> t = readColumn(periods, n, tp, "periodscol->getNative failed.");
      const double pi = 3.1415926;
      for (uint32_t i = 0; i < n; ++i) {
        pollCancel();  // q terms a row
        double s = 0;
        for (int c = 0; c < q; ++c) {
          const double g = c % 2 == 0 ? std::cos((c + 2) * pi * t[i] / P) : std::sin((c + 1) * pi * t[i] / P);
          s += cellDouble(param, static_cast<uint32_t>(c + 2)) * g;
        }
        r[i] = s;
      }
      break;
    }
    case 3: {
      if (np != 2) sizeError("paramSize!=2");
      const double mu = cellDouble(param, 0), sigma = cellDouble(param, 1);
      CallGenerator gen;
      for (uint32_t i = 0; i < n; ++i) {
        double u1, u2, s;
        do {
          u1 = 2 * ((gen.next() % 1001) * 0.0010000000474974513) - 1;
          u2 = 2 * ((gen.next() % 1001) * 0.0010000000474974513) - 1;
          s = u1 * u1 + u2 * u2;
        } while (!(s > 0 && s < 1));
        r[i] = mu + sigma * u1 * std::sqrt(-2 * std::log(s) / s);
      }
      break;
    }
    case 4: {
      if (np != 2) sizeError("paramSize!=2");
      const int lo = cellInt(param, 0), hi = cellInt(param, 1);
      if (!(lo < hi)) DOQ_RAISE(ERR_DOQ_SNSMLTN_INVALID_PARAM_LOWER);
      CallGenerator gen;
      for (uint32_t i = 0; i < n; ++i) r[i] = lo + (gen.next() % (static_cast<long>(hi) - lo));
      break;
    }
    case 5: {
      if (np != 3) sizeError("paramSize != 3");
      const double per = cellDouble(param, 0), mu = cellDouble(param, 1), sigma = cellDouble(param, 2);
      // PARAM's first value draws per PERIODS row: the rows and the host's column
      if (n > 0 && per > 0)
        requireMemory(alloc, (static_cast<long double>(n) * per + per) * 2 * sizeof(double),
                      std::string(host::name(param)) + " " + countText(per) + ": an output of about " +
                          countText(std::floor(static_cast<double>(n) * per)) + " rows");
      r.clear();
      writeAll = false;
      std::lock_guard<std::mutex> g(g_seedMutex);
      if (!g_seedSet) {
        g_seed = static_cast<double>(rte::timer::s() % 4294967296ULL);
        if (g_seed == 0) g_seed = 1;
        g_seedSet = true;
      }
      for (uint32_t i = 0; i < n && per > 0; ++i) {
        const size_t row = static_cast<size_t>(std::trunc(i * per));
        uint64_t draws = 0;
        for (double j = 0; j < per; j += 1) {
          pollCancelEvery(draws++);
          double a;
          do {
            a = nextUniform(g_seed);  // a draw of 0 would take the logarithm of 0
            if (g_seed == 0) g_seed = 1;
          } while (a == 0);
          const double b = nextUniform(g_seed);
          if (g_seed == 0) g_seed = 1;
          const size_t at = row + static_cast<size_t>(j);
          if (r.size() <= at) {
            r.resize(at + 1, 0.0);
            written.resize(at + 1, 0);
          }
          r[at] = mu + sigma * std::sqrt(-2 * std::log(a)) * std::cos(6.2831852 * b);
          written[at] = 1;
        }
      }
      break;
    }
    case 6: {
      if (np != 3) sizeError("paramSize!=3");
      const int k = cellInt(param, 0), lo = cellInt(param, 1), hi = cellInt(param, 2);
      if (!(lo < hi)) DOQ_RAISE(ERR_DOQ_SNSMLTN_INVALID_PARAM_LOWER);
      CallGenerator gen;
      writeAll = k > 0;
      if (k > 0) {
        // PARAM's first value draws per PERIODS row: the rows and the host's column
        requireMemory(alloc, static_cast<long double>(n) * k * 2 * sizeof(double),
                      std::string(host::name(param)) + " " + std::to_string(k) + ": an output of " +
                          std::to_string(static_cast<uint64_t>(n) * static_cast<uint64_t>(k)) + " rows");
        r.assign(static_cast<size_t>(n) * k, 0.0);
        for (size_t i = 0; i < r.size(); ++i) {
          pollCancelEvery(i);
          r[i] = gen.next() / 2147483647.0 * (hi - lo) + lo;
        }
      }
      break;
    }
    default:
      writeAll = false;
  }
  if (writeAll) {
    writeColumn(out, r);
  } else if (!written.empty()) {
    // The written rows, in runs: past the periods' rows the column grows.
    if (written.size() > n) host::resize(out, static_cast<uint32_t>(written.size()));
    const bool bulk = KoltTypes::isDoubleCode(host::typeCode(out));
    for (size_t a = 0; a < written.size();) {
      if (written[a] == 0) {
        ++a;
        continue;
      }
      size_t b = a;
      while (b < written.size() && written[b] != 0) ++b;
      if (bulk)
        writeFrom(out, static_cast<uint32_t>(a), static_cast<uint32_t>(b), r.data() + a);
      else
        for (size_t i = a; i < b; ++i) host::setDouble(out, static_cast<uint32_t>(i), r[i]);
      a = b;
    }
  }
}

}  // namespace businessFunctions
