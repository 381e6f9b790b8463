/*
 * Turns a call's parameter table into the settings of the CRF code. The thread count is settled
 * first, from THREAD_RATIO when the table has it and otherwise from THREAD_NUMBER; ratios near 0
 * and, on request, ratio rows without a value are dealt with here before the shared reader is
 * asked. The training settings are then registered with defaults and checks, through one reader
 * per value type, and copied into CRFArgs once all of them are registered.
 */
#include "Classification/CRF/CRFArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCommonFunction.h"
#include "services/kibParameters.h"
#include "Utilities/Kits/TableProcess.h"

namespace ZFN_KIB {
namespace CRF {

namespace {

// The THREAD_RATIO rows of the parameter table with a value cell that is
// NULL: every such row reads as 1.0 in a prediction.
bool ratioRowsWithoutValue(const KoltCommonObjects::InternalTable* params) {
  // Values are read from the third column, so a null table or a narrower one answers false before
  // getColumn(2) is reached.
  if (params == nullptr || params->getColumnCount() < 3) return false;
  const KoltCommonObjects::ColumnBase* names = params->getColumn(0);
  const KoltCommonObjects::ColumnBase* values = params->getColumn(2);
  std::string name;
  double v = 0;
  for (std::uint64_t r = 0; r < names->size64(); ++r)
    if (names->get(r, name) && name == "THREAD_RATIO" && !values->get(r, v)) return true;
  return false;
}

}  // namespace

std::int64_t readThreadNumber(const KoltCommonObjects::InternalTable* params, bool ratioWithoutValueIsOne) {
  // At least one worker, so the product with the ratio never starts from zero.
  const auto workers = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  {
    // A ratio next to 0 (either side) is one thread, not all the workers.
    KibParameters<double> dp(params);
    if (dp.checkItem("THREAD_RATIO")) {
      if (ratioWithoutValueIsOne && ratioRowsWithoutValue(params)) {
        // ratio 1.0 (or a smaller one of another row): ceil(workers x ratio)
        kibTraceParameterLookup("THREAD_RATIO", 2, params);
        // Starts at 1.0, which stands for the row without a value, and the loop can only lower it.
        // With 8 workers, a NULL row and a row of 0.3 give min(1.0, 0.3) = 0.3, then ceil(2.4) = 3
        // threads.
        double ratio = 1.0, v = 0;
        const KoltCommonObjects::ColumnBase* names = params->getColumn(0);
        std::string name;
        for (std::uint64_t r = 0; r < names->size64(); ++r)
          if (names->get(r, name) && name == "THREAD_RATIO" && params->getColumn(2)->get(r, v))
            ratio = std::min(ratio, v);
        if (std::fabs(ratio) < 1e-10) return 1;
        if (ratio > 0 && ratio <= 1)
          return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(workers * ratio)));
        // Only a negative ratio gets here, because the minimum began at 1.0 and cannot exceed it.
        return workers;
      }
      // Read here only to catch a ratio near 0; with another value control falls through to
      // readThreadCount below.
      dp.registerParameter("THREAD_RATIO", 0.0);
      if (std::fabs(dp["THREAD_RATIO"]) < 1e-10) return 1;
    }
  }
  // any THREAD_NUMBER from 1: the jobs are the least of it, the workers and
  // the documents
  return impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, workers, "THREAD_NUMBER", 1,
                                   std::numeric_limits<int>::max());
}

void readTrainingArgs(const KoltCommonObjects::InternalTable* params, CRFArgs& args) {
  args.threadNumber = readThreadNumber(params);
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);
  // The defaults given here replace the initial values of CRFArgs: without its row lbfgsM becomes
  // 25 instead of 6, and exitThreshold 1e-4 instead of 1e-5.
  ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(1, true));
  sp.registerParameter("BACKGROUND_SYMBOL", qtk::string(KIB_CRF_SYMBOL));
  dp.registerParameter("ENET_LAMBDA", 1.0, new btChecker<double>(0.0, true));
  dp.registerParameter("EXIT_THRESHOLD", 1e-4, new btChecker<double>(0.0, false));
  ip.registerParameter("LBFGS_M", 25, new btChecker<int>(3, true));
  ip.registerParameter("WORD_SHAPE", 1, new rangeChecker<int>(0, 1, true, true));
  // The table's order: of two wrong values the first in it is reported.
  const auto flag = [&](const char* name) { ip.registerParameter(name, 1, new rangeChecker<int>(0, 1, true, true)); };
  for (const char* name : {"USE_WORD", "USE_PREV", "USE_NEXT", "USE_CLASS_FEATURE", "USE_NGRAMS", "NO_MIDNGRAMS"})
    flag(name);
  ip.registerParameter("MAX_NGRAM_LENGTH", 6, new btChecker<int>(0, true));
  flag("USE_DISJUNCTIVE");
  ip.registerParameter("DISJUNCTION_WIDTH", 4, new btChecker<int>(0, true));
  for (const char* name : {"USE_TYPE_SEQS", "USE_TYPE_SEQS2", "USE_TYPE_Y_SEQS", "USE_SEQUENCES", "USE_PREV_SEQUENCES"})
    flag(name);
  ip.registerParameter("FREQUENCES", 1, new btChecker<int>(1, true));

  args.maxIteration = ip["MAX_ITERATION"];
  const qtk::string& background = sp["BACKGROUND_SYMBOL"];
  // Copied by length into a string that args owns, since the reader sp ends with this function.
  args.defaultSymbol.assign(background.data(), background.size());
  args.enetLambda = dp["ENET_LAMBDA"];
  args.exitThreshold = dp["EXIT_THRESHOLD"];
  args.lbfgsM = ip["LBFGS_M"];
  args.wordForm = ip["WORD_SHAPE"];
  // The switches are checked as integers 0 or 1 and become bool here, while WORD_SHAPE stays an
  // integer.
  args.useWord = ip["USE_WORD"] != 0;
  args.usePrev = ip["USE_PREV"] != 0;
  args.useNext = ip["USE_NEXT"] != 0;
  args.useClassFeature = ip["USE_CLASS_FEATURE"] != 0;
  args.useNGram = ip["USE_NGRAMS"] != 0;
  args.noMidNGram = ip["NO_MIDNGRAMS"] != 0;
  args.maxNGramLength = ip["MAX_NGRAM_LENGTH"];
  args.useDisjunctive = ip["USE_DISJUNCTIVE"] != 0;
  args.disJunctionWidth = ip["DISJUNCTION_WIDTH"];
  args.useTypeSeqs = ip["USE_TYPE_SEQS"] != 0;
  args.useTypeSeqs2 = ip["USE_TYPE_SEQS2"] != 0;
  args.useTypeySeqs = ip["USE_TYPE_Y_SEQS"] != 0;
  args.useSequences = ip["USE_SEQUENCES"] != 0;
  args.usePrevSequences = ip["USE_PREV_SEQUENCES"] != 0;
  args.frequences = ip["FREQUENCES"];
}

}  // namespace CRF
}  // namespace ZFN_KIB
