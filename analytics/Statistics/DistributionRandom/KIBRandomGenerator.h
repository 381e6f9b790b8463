// DISTRRANDOM and DISTRRANDOM_ANY: NUM_RANDOM values drawn from one of the
// 19 distributions of the distribution table, in host jobs. Tables:
// distribution parameters "SS" (DISTRIBUTIONNAME and the distribution's
// parameters, any letter case), parameters "SIdS", result "Id" (ID 0 ..
// NUM_RANDOM - 1, value).
//
// Parameters: NUM_RANDOM (100, >= 0), SEED (0 = the low 32 bits of the
// microsecond clock), THREAD_RATIO t when given (0: 1 job, 0 < t <= 1:
// ceil(cores t) jobs, anything else 1), else THREAD_NUMBER (1, 1 .. 512).
//
// Reproducibility: a master MT19937 seeded with SEED seeds one MT19937 per
// job (`jobSeeds`); job k fills the k-th of T contiguous ranges (the first
// NUM_RANDOM mod T one longer). The same SEED and job count give the same
// values; another job count gives other values. One job serves NUM_RANDOM 0,
// NUM_RANDOM < T and T = 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Statistics/DistributionRandom/DistrParameter.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBRandomGeneratorDriverPop {
public:
  KIBRandomGeneratorDriverPop(KoltCommonObjects::InternalTable* distribution, KoltCommonObjects::InternalTable* params,
                              KoltCommonObjects::InternalTable* result)
      : m_distribution(distribution), m_params(params), m_result(result) {}
  void execute();

  // The seeds of the jobs of a call: one job (`count` 0, count < jobs or
  // jobs 1) gets the master's first output; otherwise, for each job but the
  // last, the master discards `jobs` outputs and gives the next one, and the
  // last job takes the output after that.
  static std::vector<std::uint32_t> jobSeeds(std::uint32_t seed, std::uint64_t count, std::uint32_t& jobs);
  // Told of drawn values in order: (index of the first, their count).
  using ChunkSink = std::function<void(std::uint64_t, std::size_t)>;
  // Draws the values of [begin, end) with an engine seeded by `seed` (checks
  // the parameters first; raises for a bad one) into values[begin .. end),
  // in chunks of which all but the first start on a multiple of 64, polling
  // the cancel before each; the sink (when set) is told of each chunk drawn.
  static void generate(const DistrParameter& distribution, std::uint32_t seed, std::uint64_t begin, std::uint64_t end,
                       double* values, const ChunkSink& sink);
  // Job count from THREAD_RATIO (when given) or THREAD_NUMBER.
  static std::uint32_t threadCount(bool hasRatio, double ratio, int threadNumber, int cores);
  // The job count a parameter table asks for: THREAD_RATIO when it has such
  // a row; otherwise THREAD_NUMBER (1 .. 512, default 1) when `threadNumber`,
  // else 1.
  static std::uint32_t readThreadCount(const KoltCommonObjects::InternalTable* params, bool threadNumber);
  // NUM_RANDOM (100, >= 0) and SEED (0, >= 0) of a parameter table; returns
  // the seed of the master generator (SEED, or the clock's when SEED is 0).
  static std::uint32_t readCountAndSeed(const KoltCommonObjects::InternalTable* params, int& numRandom, int& seed);

private:
  int m_numRandom = 100;
  int m_threads = 1;
  int m_seed = 0;
  KoltCommonObjects::InternalTable* m_distribution;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
