/*
 * Fills a result table with random multinomial count vectors, each summing to the requested number
 * of trials. execute checks the three tables, reads the parameters and the single distribution
 * row, then splits the vectors into ranges for jobs. Every job calls generate with its own seed
 * and writes only its own rows of one shared row-major buffer, so no locking is needed. After the
 * jobs end, the buffer is copied column by column into the result.
 */
#include "Statistics/DistributionRandom/KIBRandomGeneratorMvar.h"

#include <algorithm>
#include <cmath>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>
#include <qtk/random.h>

#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Statistics/DistributionRandom/KIBRandomGenerator.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// With 10 trials and fractions 0.5, 0.3, 0.2, the first count is drawn from Binomial(10, 0.5). If
// it is 6, 4 trials and a mass of 0.5 remain, so the second comes from Binomial(4, 0.3 / 0.5 =
// 0.6). If that is 3, the last count is 1.
void KIBRandomGeneratorMvarDriverPop::generate(std::int64_t trials, const std::vector<double>& fractions,
                                               std::uint32_t seed, double* out, std::uint64_t begin,
                                               std::uint64_t end) {
  qtk::mt19937 g(seed);
  const std::size_t K = fractions.size();
  for (std::uint64_t j = begin; j < end; ++j) {
    double* counts = out + j * K;
    // A single category takes all trials without using the engine.
    if (K == 1) {
      counts[0] = static_cast<double>(trials);
      continue;
    }
    std::int64_t remaining = trials;
    double mass = 1.0;
    for (std::size_t m = 0; m + 1 < K; ++m) {
      double p = m == 0 ? fractions[0] : (mass > 0 ? fractions[m] / mass : 1.0);
      p = std::clamp(p, 0.0, 1.0);
      // Once no trials are left the engine is not advanced, so the random numbers used per vector
      // vary and a range can only be reproduced from its start.
      const std::int64_t x = remaining > 0 ? qtk::binomial_distribution<std::int64_t>(remaining, p)(g) : 0;
      counts[m] = static_cast<double>(x);
      remaining -= x;
      mass -= fractions[m];
    }
    counts[K - 1] = static_cast<double>(remaining);
  }
}

void KIBRandomGeneratorMvarDriverPop::execute() {
  KIBSubAllocator sub("KIB_RandomGenerator");
  TableVerifier verifier("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[Id]+");
  verifier.verify(m_distribution);
  verifier.setRegExp("I[d]+");
  verifier.verify(m_result);

  KibParameters<qtk::basic_string<char>> sp(m_params);
  sp.registerParameter(DISTRIBUTIONNAME, qtk::basic_string<char>());
  const auto& name = sp[DISTRIBUTIONNAME];
  m_name = toupper(std::string(name.data(), name.size()));
  const std::uint32_t seed = KIBRandomGeneratorDriverPop::readCountAndSeed(m_params, m_numRandom, m_seed);
  std::uint32_t jobs = KIBRandomGeneratorDriverPop::readThreadCount(m_params, false);
  m_threads = static_cast<int>(jobs);

  impl_kib::checkNulls(m_distribution);
  const std::size_t columns = m_distribution->getColumnCount();
  // The first column holds the trials; the pattern "S[Id]+" asks for at least one fraction column
  // after it, so K is at least 1.
  const std::size_t K = columns - 1;
  if (m_result->getColumnCount() != columns) KIB_RAISE(ERR_KIB_DISTRRANDOM_MULTINOMIAL_INCONSISTENT_COL_NUM);
  const std::uint64_t n = static_cast<std::uint64_t>(m_numRandom);
  // the counts, one column of them and the result columns
  kibRequireMemory(sub.get(), static_cast<long double>(n) * (24.0L * K + 12.0L), std::to_string(n) + " random vectors");
  qtk::vector<double> values(n * K, 0.0, sub.get());
  if (m_name != "MULTINOMIAL") KIB_RAISE(ERR_KIB_DISTRIBUTION_UNKNOWN_NAME);
  if (m_distribution->size64() != 1) KIB_RAISE(ERR_KIB_DISTRRANDOM_MULTINOMIAL_WRONG_TABLE_SIZE);
  // the trials cell is a text holding a whole number
  std::string trialsText;
  m_distribution->getColumn(0)->get(0, trialsText);
  const double trialsValue = parseDistributionValue(trialsText, "trials");
  // The middle test also rejects NaN, which differs from itself, and the last one infinity. The
  // bound is 2^53, up to which every whole number is exact as a double, so the counts lose nothing
  // when stored as doubles.
  if (trialsValue < 1 || trialsValue != std::floor(trialsValue) || trialsValue > 9007199254740992.0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", trialsText, "PARA", "trials", "APPEND",
              "Trials should be positive.");
  const auto trials = static_cast<std::int64_t>(trialsValue);
  std::vector<double> fractions(K);
  double sum = 0.0;
  for (std::size_t i = 0; i < K; ++i) {
    double p = 0.0;
    m_distribution->getColumn(i + 1)->get(0, p);
    // Written as a negated range test so that NaN is refused too.
    if (!(p >= 0 && p <= 1)) {
      const std::string para = "the " + std::to_string(i) + "th success fraction";
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", p, "PARA", para, "APPEND",
                "Please check the range of parameter in the document.");
    }
    fractions[i] = p;
    sum += p;
  }
  // Three fractions of 0.333333333 miss 1 by 1e-9 and pass; three of 0.3333333 miss it by 1e-7 and
  // raise.
  if (std::fabs(sum - 1.0) > 1e-8)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", sum, "PARA", "sum of success fractions", "APPEND",
              "Sum of success fractions should be equal to 1.");

  // jobs is passed by reference and a single job serves an n below the job count, so this must
  // come before runRanges: the split and the index into seeds have to use the same count.
  const std::vector<std::uint32_t> seeds = KIBRandomGeneratorDriverPop::jobSeeds(seed, n, jobs);
  runRanges(n, jobs,
            RangeJobTexts{"MultinomialGenerating", rangeDetails("Begin index: ", ", End index: "), nullptr, &sub.get()},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
              generate(trials, fractions, seeds[job], values.data(), b, e);
            });

  qtk::vector<std::int32_t> ids(n, 0, sub.get());
  for (std::uint64_t i = 0; i < n; ++i) ids[i] = static_cast<std::int32_t>(i);
  qtk::vector<double> column(n, 0.0, sub.get());
  // With n 0 the columns are only resized, and no data pointer is handed over.
  bool ok = m_result->getColumn(0)->resize(n) && (n == 0 || m_result->getColumn(0)->setNative(0, n, ids.data(), 4));
  for (std::size_t m = 0; ok && m < K; ++m) {
    // Gathers category m from the row-major buffer with stride K; the one scratch column is reused
    // for all categories.
    for (std::uint64_t j = 0; j < n; ++j) column[j] = values[j * K + m];
    auto* out = m_result->getColumn(m + 1);
    ok = out->resize(n) && (n == 0 || out->setNative(0, n, column.data(), sizeof(double)));
  }
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
}

}  // namespace ZFN_KIB
