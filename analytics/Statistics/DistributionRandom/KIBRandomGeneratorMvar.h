// DISTRRANDOMMVAR and DISTRRANDOMMVAR_ANY: NUM_RANDOM vectors of the
// multinomial distribution (DISTRIBUTIONNAME "MULTINOMIAL", any letter
// case), drawn in host jobs with the seeding and splitting of DISTRRANDOM.
// Tables: distribution "S[Id]+" (one row: the number of trials as a text, then the
// success fraction of each of the K categories), parameters "SIdS"
// (DISTRIBUTIONNAME, NUM_RANDOM, SEED, THREAD_RATIO), result "I[d]+" (ID,
// then the K counts; as many columns as the distribution table).
//
// Each vector is drawn by conditional binomials: count m ~ Binomial(remaining
// trials, p_m / remaining mass), the last count takes the rest. The
// conditional fraction is clamped into [0, 1], so fractions that add up to 1
// within the accepted 1e-8 never fail inside a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBRandomGeneratorMvarDriverPop {
public:
  KIBRandomGeneratorMvarDriverPop(KoltCommonObjects::InternalTable* distribution,
                                  KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_distribution(distribution), m_params(params), m_result(result) {}
  void execute();

  // Vectors [begin, end) of K counts each into out[begin K, end K).
  static void generate(std::int64_t trials, const std::vector<double>& fractions, std::uint32_t seed, double* out,
                       std::uint64_t begin, std::uint64_t end);

private:
  std::string m_name;
  int m_numRandom = 100;
  int m_threads = 1;
  int m_seed = 0;
  KoltCommonObjects::InternalTable* m_distribution;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
