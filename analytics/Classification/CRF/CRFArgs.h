// Settings of one conditional-random-field call: optimizer settings and
// threads (training), the feature-template switches and widths, the
// word-shape switch, the background label and the feature repetition count
// (kept with the model and read back for prediction).
#pragma once

#include <cstdint>
#include <string>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace CRF {

// The default background label.
inline constexpr const char* KIB_CRF_SYMBOL = "O";

struct CRFArgs {
  std::int64_t threadNumber = 1;
  double exitThreshold = 1e-5;
  double enetLambda = 1.0;
  std::int64_t maxIteration = 100;
  std::int64_t lbfgsM = 6;
  std::uint64_t windowSize = 2;  // one node clique, one edge clique
  bool useWord = true;
  bool usePrev = true;
  bool useNext = true;
  bool useClassFeature = true;
  bool useNGram = true;
  bool noMidNGram = true;
  std::int32_t maxNGramLength = 6;
  bool useTypeSeqs = true;
  bool useDisjunctive = true;
  std::int32_t disJunctionWidth = 4;
  bool useTypeSeqs2 = true;
  bool useTypeySeqs = true;
  std::int32_t wordForm = 1;
  bool useSequences = true;
  bool usePrevSequences = true;
  std::string defaultSymbol = KIB_CRF_SYMBOL;
  std::int32_t frequences = 1;
};

// Reads the training parameters of CRF_ANY into `args` (every parameter is
// optional; a value out of range raises the parameter error). LBFGS_M must
// be at least 3: the optimizer keeps no fewer correction pairs.
void readTrainingArgs(const KoltCommonObjects::InternalTable* params, CRFArgs& args);

// THREAD_RATIO (ceil of workers x ratio in (0, 1], 1 near 0, all workers
// otherwise) when present, else THREAD_NUMBER (default 1, at least 1). With
// `ratioWithoutValueIsOne` (a prediction) a THREAD_RATIO row without a value
// reads as 1.0; otherwise it is refused as the reader refuses it.
std::int64_t readThreadNumber(const KoltCommonObjects::InternalTable* params, bool ratioWithoutValueIsOne = false);

}  // namespace CRF
}  // namespace ZFN_KIB
