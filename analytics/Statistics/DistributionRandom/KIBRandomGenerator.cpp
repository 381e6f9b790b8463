#include "Statistics/DistributionRandom/KIBRandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <Basis/Timer.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/exception.h>
#include <qtk/random.h>

#include "Utilities/Matrix/HugePages.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace {

using RandomEngine = qtk::mt19937;
constexpr double kRandomPi = 3.14159265358979323846;
// Counts above 2^53 are no longer exact in a double.
constexpr double kRandomCountLimit = 9007199254740992.0;

double uniform01(RandomEngine& g) { return qtk::generate_canonical<double, 53>(g); }

// The job's engine as the standard samplers see it: one 64-bit draw made of two
// outputs, the first the low word. Their uniforms ((g1 + g2 2^32) / 2^64) are
// the numbers two 32-bit draws give, taken in one step.
struct WideRandomEngine {
  RandomEngine& g;
  using result_type = std::uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type(0); }
  result_type operator()() {
    const std::uint64_t low = g();
    return low | (static_cast<std::uint64_t>(g()) << 32);
  }
};

// Draws values [begin, end) in order into values[begin .. end), in chunks:
// up to the next multiple of 64 first, then 4096 at a time (so every chunk
// but the first starts on a multiple of 64); the cancel is polled before
// each chunk and the sink told after it.
template <class Draw>
void fillRange(std::uint64_t begin, std::uint64_t end, double* values,
               const KIBRandomGeneratorDriverPop::ChunkSink& sink, Draw&& draw) {
  constexpr std::uint64_t kChunk = 4096;
  // A copy of its own: a sampler held by value stays in registers, where
  // one reached through a reference would be read again after every store.
  std::remove_cvref_t<Draw> local = draw;
  for (std::uint64_t i = begin; i < end;) {
    kibPollCancel();
    const std::uint64_t stop = i % 64 != 0 ? std::min(end, (i / 64 + 1) * 64) : std::min(end, i + kChunk);
    for (double *v = values + i, *last = values + stop; v != last; ++v) *v = local();
    if (sink) sink(i, static_cast<std::size_t>(stop - i));
    i = stop;
  }
}

[[noreturn]] void raiseOrderError() {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "value", "PARA", "MIN, MODE and MAX", "APPEND",
            "Please check whether MIN > MODE or MAX < MODE or MIN = MODE = MAX");
}

void checkMinModeMax(double lo, double mode, double hi) {
  if (lo > mode || mode > hi || (std::fabs(lo - mode) < 1e-8 && std::fabs(hi - mode) < 1e-8)) raiseOrderError();
}

void checkCountParameter(double v, const char* name, const char* text) {
  if (v > kRandomCountLimit)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", name, "APPEND",
              "Please check the range of parameter in the document.");
}

std::string randomParamText(const DistrParameter& d, const char* name) {
  const auto it = d.parameters().find(name);
  return it != d.parameters().end() ? it->second.std_string() : std::string();
}

// SEED 0 becomes the low 32 bits of the microsecond clock.
std::uint32_t randomSeedOrClock(int seed) {
  if (seed != 0) return static_cast<std::uint32_t>(seed);
  return static_cast<std::uint32_t>(Basis::Timer::s_fMicroTimer() & 0xffffffffu);
}

}  // namespace

std::uint32_t KIBRandomGeneratorDriverPop::threadCount(bool hasRatio, double ratio, int threadNumber, int cores) {
  if (!hasRatio) return static_cast<std::uint32_t>(threadNumber < 1 ? 1 : threadNumber);
  if (ratio > 0 && ratio <= 1) {
    const double t = std::ceil(static_cast<double>(cores) * ratio);
    return t < 1 ? 1u : static_cast<std::uint32_t>(t);
  }
  return 1;
}

std::uint32_t KIBRandomGeneratorDriverPop::readThreadCount(const KoltCommonObjects::InternalTable* params,
                                                           bool threadNumber) {
  KibParameters<double> dp(params);
  const bool hasRatio = dp.checkItem("THREAD_RATIO");
  double ratio = 0.0;
  int number = 1;
  if (hasRatio) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    ratio = dp["THREAD_RATIO"];
  } else if (threadNumber) {
    KibParameters<int> ip(params);
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    number = ip["THREAD_NUMBER"];
  }
  return threadCount(hasRatio, ratio, number, getSysNumsCore());
}

std::uint32_t KIBRandomGeneratorDriverPop::readCountAndSeed(const KoltCommonObjects::InternalTable* params,
                                                            int& numRandom, int& seed) {
  KibParameters<int> ip(params);
  ip.registerParameter("NUM_RANDOM", 100, new btChecker<int>(0, true));
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  numRandom = ip["NUM_RANDOM"];
  seed = ip["SEED"];
  return randomSeedOrClock(seed);
}

std::vector<std::uint32_t> KIBRandomGeneratorDriverPop::jobSeeds(std::uint32_t seed, std::uint64_t count,
                                                                 std::uint32_t& jobs) {
  RandomEngine master(seed);
  std::vector<std::uint32_t> seeds;
  if (count == 0 || count < jobs || jobs <= 1) {
    jobs = 1;
    seeds.push_back(master());
    return seeds;
  }
  for (std::uint32_t k = 0; k + 1 < jobs; ++k) {
    master.discard(jobs);
    seeds.push_back(master());
  }
  seeds.push_back(master());
  return seeds;
}

void KIBRandomGeneratorDriverPop::generate(const DistrParameter& d, std::uint32_t seed, std::uint64_t begin,
                                           std::uint64_t end, double* values, const ChunkSink& sink) {
  using namespace DistributionRandomType;
  RandomEngine g(seed);
  WideRandomEngine wide{g};
  const auto u = [&g] { return uniform01(g); };
  const auto gamma1 = [](double shape) { return qtk::gamma_distribution<double>(shape, 1.0); };
  switch (d.type()) {
    case BERNOULLI: {
      const double p = d[0];
      fillRange(begin, end, values, sink, [&] { return u() < p ? 1.0 : 0.0; });
      break;
    }
    case BETA: {
      auto x = gamma1(d[0]), y = gamma1(d[1]);
      fillRange(begin, end, values, sink, [&] {
        const double a = x(wide);
        const double b = y(wide);
        return a / (a + b);
      });
      break;
    }
    case BINOMIAL: {
      const double n = d[0], p = d[1];
      checkCountParameter(n, "TRIALS", randomParamText(d, "TRIALS").c_str());
      qtk::binomial_distribution<std::int64_t> s(static_cast<std::int64_t>(n), p);
      fillRange(begin, end, values, sink, [&] { return static_cast<double>(s(wide)); });
      break;
    }
    case CAUCHY: {
      const double l = d[0], s = d[1];
      fillRange(begin, end, values, sink, [&] {
        double v = u();
        while (v == 0.5) v = u();
        return l + s * std::tan(kRandomPi * v);
      });
      break;
    }
    case CHI_SQUARED: {
      auto x = gamma1(d[0] / 2.0);
      fillRange(begin, end, values, sink, [&] { return 2.0 * x(wide); });
      break;
    }
    case EXPONENTIAL: {
      const double rate = d[0];
      fillRange(begin, end, values, sink, [&] { return -std::log(1.0 - u()) / rate; });
      break;
    }
    case EXTREME_VALUE: {
      const double l = d[0], s = d[1];
      fillRange(begin, end, values, sink, [&] { return l - s * std::log(-std::log(1.0 - u())); });
      break;
    }
    case FISHER_F: {
      const double d1 = d[0], d2 = d[1];
      auto x = gamma1(d1 / 2.0), y = gamma1(d2 / 2.0);
      fillRange(begin, end, values, sink, [&] {
        const double a = x(wide);
        const double b = y(wide);
        return (a * d2) / (b * d1);
      });
      break;
    }
    case GAMMA: {
      fillRange(begin, end, values, sink,
                [x = qtk::gamma_distribution<double>(d[0], d[1]), &g]() mutable { return x(g); });
      break;
    }
    case GEOMETRIC: {
      const double p = d[0];
      if (!(p > 0))
        KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", randomParamText(d, "SUCCESS_FRACTION"), "PARA",
                  "SUCCESS_FRACTION", "APPEND",
                  "The success fraction of the geometric distribution should be above 0.");
      // the sampler takes a success fraction below 1: the host library's
      // out-of-range error for 1, which the distribution's range lets through
      if (p >= 1)
        qtk::impl::throw_out_of_range(__FILE__, __LINE__,
                                      "SUCCESS_FRACTION " + randomParamText(d, "SUCCESS_FRACTION") +
                                          " of the geometric distribution is outside the sampler's range (0, 1)");
      const double logFail = std::log(1.0 - p);
      fillRange(begin, end, values, sink, [&] {
        double w;
        do {
          w = std::floor(std::log(1.0 - u()) / logFail);
        } while (w >= 2147483647.5);
        return static_cast<double>(static_cast<std::int64_t>(w + 0.49999999999999989));
      });
      break;
    }
    case LOGNORMAL: {
      const double l = d[0], s = d[1];
      qtk::normal_distribution<double> z(0.0, 1.0);
      fillRange(begin, end, values, sink, [&] { return std::exp(s * z(g) + l); });
      break;
    }
    case NEGATIVE_BINOMIAL: {
      const double k = d[0], p = d[1];
      qtk::gamma_distribution<double> mean(k, (1.0 - p) / p);
      fillRange(begin, end, values, sink, [&] {
        if (p >= 1.0) return 0.0;
        const double m = mean(wide);
        if (!(m > 0)) return 0.0;
        if (m > kRandomCountLimit) return std::round(m);
        return static_cast<double>(qtk::poisson_distribution<std::int64_t>(m)(wide));
      });
      break;
    }
    case NORMAL: {
      qtk::normal_distribution<double> z(d[0], d[2]);
      fillRange(begin, end, values, sink, [&] { return z(g); });
      break;
    }
    case PERT: {
      const double lo = d[0], m = d[1], hi = d[2], scale = d[3];
      checkMinModeMax(lo, m, hi);
      const double mu = (lo + hi + scale * m) / (scale + 2.0);
      const double alpha =
          std::fabs(mu - m) < 1e-8 ? scale / 2.0 + 1.0 : (2.0 * m - lo - hi) * (mu - lo) / ((m - mu) * (hi - lo));
      const double beta = alpha * (hi - mu) / (mu - lo);
      auto x = gamma1(alpha), y = gamma1(beta);
      fillRange(begin, end, values, sink, [&] {
        const double a = x(wide);
        const double b = y(wide);
        return lo + a / (a + b) * (hi - lo);
      });
      break;
    }
    case POISSON: {
      const double theta = d[0];
      checkCountParameter(theta, "THETA", randomParamText(d, "THETA").c_str());
      if (theta == 0.0) {
        fillRange(begin, end, values, sink, [] { return 0.0; });
        break;
      }
      qtk::poisson_distribution<std::int64_t> s(theta);
      fillRange(begin, end, values, sink, [&] { return static_cast<double>(s(wide)); });
      break;
    }
    case STUDENT_T: {
      const double nu = d[0];
      qtk::normal_distribution<double> z(0.0, 1.0);
      qtk::gamma_distribution<double> chi(nu / 2.0, 2.0);
      fillRange(begin, end, values, sink, [&] {
        const double a = z(g);
        const double b = chi(wide);
        return a * std::sqrt(nu / b);
      });
      break;
    }
    case TRIANGULAR: {
      const double lo = d[0], m = d[1], hi = d[2];
      checkMinModeMax(lo, m, hi);
      // inverse distribution function
      const double width = hi - lo, left = m - lo, right = hi - m, cut = left / width;
      fillRange(begin, end, values, sink, [&] {
        const double v = u();
        return v < cut ? lo + std::sqrt(v * width * left) : hi - std::sqrt((1.0 - v) * width * right);
      });
      break;
    }
    case UNIFORM: {
      const double lo = d[0], hi = d[1];
      if (std::fabs(hi - lo) < 1e-8 || hi < lo)
        KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "value", "PARA", "MIN and MAX", "APPEND",
                  "Please check whether MAX > MIN ?");
      fillRange(begin, end, values, sink, [&] { return lo + u() * (hi - lo); });
      break;
    }
    case WEIBULL: {
      const double k = d[0], lambda = d[1], inv = 1.0 / k;
      fillRange(begin, end, values, sink, [&] { return lambda * std::pow(-std::log(1.0 - u()), inv); });
      break;
    }
    default:
      KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  }
}

void KIBRandomGeneratorDriverPop::execute() {
  KIBSubAllocator sub("KIB_RandomGenerator");
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("SS");
  verifier.verify(m_distribution);
  verifier.setRegExp("Id");
  verifier.verify(m_result);

  const std::uint32_t seed = readCountAndSeed(m_params, m_numRandom, m_seed);
  std::uint32_t jobs = readThreadCount(m_params, true);
  m_threads = static_cast<int>(jobs);

  const DistrParameter distribution(m_distribution);
  const std::uint64_t n = static_cast<std::uint64_t>(m_numRandom);
  const std::vector<std::uint32_t> seeds = jobSeeds(seed, n, jobs);
  // The values in the call's node, then the result's two columns: an ID
  // (4 bytes) and a value (8 bytes) a row, each with its NULL marks.
  const long double bytes = static_cast<long double>(n) * (sizeof(double) + sizeof(std::int32_t) + sizeof(double)) +
                            2.0L * ((n + 63) / 64 * 8);
  const std::string what = std::to_string(n) + " random values";
  kibRequireMemory(sub.get(), bytes, what);
  // The jobs draw into disjoint ranges of the result vector in the call's
  // node (every value is drawn: it starts unset) and copy each chunk to the
  // result columns, sized first, while it is fresh; each job checks the
  // distribution's parameters before its first draw, so a refused call
  // still shows its jobs; the first chunk of a job
  // that does not start on a multiple of 64 shares a NULL-bitmap word with
  // the job before and is copied after the jobs. A failure leaves the table
  // as it was.
  struct NodeValues {
    qtk::allocator& node;
    double* values;
    ~NodeValues() { node.deallocate(values); }
    double* get() const { return values; }
  } values{sub.get(), static_cast<double*>(sub.get().allocate(std::max<std::uint64_t>(n, 1) * sizeof(double)))};
  // first touched by the draws: one fault per 2 MB where the kernel takes the hint
  adviseHugePages(values.get(), n * sizeof(double));
  auto* idOut = m_result->getColumn(0);
  auto* valueOut = m_result->getColumn(1);
  const std::uint64_t idRows = idOut->size64(), valueRows = valueOut->size64();
  const auto unwrite = [&] {
    idOut->resize(idRows);
    valueOut->resize(valueRows);
  };
  const auto writeChunk = [&](std::uint64_t first, std::size_t count) {
    std::int32_t ids[4096];
    for (std::size_t k = 0; k < count; ++k) ids[k] = static_cast<std::int32_t>(first + k);
    return idOut->setNative(first, first + count, ids, sizeof(std::int32_t)) &&
           valueOut->setNative(first, first + count, values.get() + first, sizeof(double));
  };
  // result columns that cannot be made that long: out of memory
  if (!(idOut->resize(n) && valueOut->resize(n))) {
    unwrite();
    kibRaiseMemoryNeed(sub.get().memory_available(), bytes, what);
  }
  bool ok = true;
  std::vector<std::pair<std::uint64_t, std::size_t>> deferred(jobs, {0, 0});
  std::vector<char> failed(jobs, 0);
  if (ok) {
    try {
      runRanges(n, jobs,
                RangeJobTexts{"RandomGenerating", rangeDetails("Begin index: ", ", End index: "), nullptr, &sub.get()},
                [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
                  generate(distribution, seeds[job], b, e, values.get(), [&](std::uint64_t first, std::size_t count) {
                    if (first % 64 != 0)
                      deferred[job] = {first, count};
                    else if (!failed[job] && !writeChunk(first, count))
                      failed[job] = 1;
                  });
                });
    } catch (...) {
      unwrite();
      throw;
    }
    ok = std::find(failed.begin(), failed.end(), 1) == failed.end();
    for (const auto& [first, count] : deferred)
      if (ok && count > 0) ok = writeChunk(first, count);
  }
  if (!ok) {
    unwrite();
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  }
}

}  // namespace ZFN_KIB
