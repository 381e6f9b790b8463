// The training driver of the second boosted-tree engine (HGBT_ANY,
// MASSIVE_HGBT): prepares the column store, optionally searches the tree
// parameters by k-fold cross-validation, boosts, and writes the JSON model
// (one header row, one row per tree), the importance, the confusion matrix
// and the search's statistics and chosen parameters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Classification/GBT/GBTArgs.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace gbt {

struct Data;
struct Indices;

// The k-fold search of Part of the training: candidates from the RANGE_
// rows, each evaluated on the folds; the best one's values are set into
// `args.cv`, and the statistics and parameters written.
class CVTuner {
public:
  struct Range {
    std::string name;  // without "RANGE_"
    double start = 0, step = 0;
    std::uint32_t count = 0, stride = 1;
  };
  // Reads the RANGE_ rows of the parameter table.
  explicit CVTuner(const KoltCommonObjects::InternalTable* params);
  std::uint64_t candidates() const { return m_n; }
  const std::vector<Range>& ranges() const { return m_ranges; }
  // Sets candidate c into args; with names, the (name, value text) pairs in
  // the fixed parameter order.
  std::vector<std::pair<std::string, std::string>> setGBTCVArgs(std::uint64_t c, GBTCVArgs& args, bool withNames) const;
  // The clamp of a bound; true when it was left unchanged.
  static bool check(const std::string& name, double& bound);

private:
  std::vector<Range> m_ranges;
  std::uint64_t m_n = 1;
};

// What a row of the boosting state of `features` features and `nclass`
// classes takes with `threads` threads: its place in each feature's order by
// value (with the pairs each sorting job orders) and its key there, its own
// lists of a row sample, the grower's row lists and positions, and per class
// its margins, their updates and its gradient pair (a pair's copy of one
// class among several).
long double boostingStateBytesPerRow(std::uint64_t features, std::uint32_t nclass, std::uint32_t threads);

// Runs the search and writes STATS and CV. The folds' boosting states of
// the candidates evaluated at once are asked for first, naming FOLD_NUM.
void crossValidate(const Data& data, const Indices& indices, const KoltCommonObjects::InternalTable* params,
                   GBTCtrlArgs& args, KoltCommonObjects::InternalTable* stats, KoltCommonObjects::InternalTable* cv);

}  // namespace gbt

class KIBGBTTrainDriverPop {
public:
  KIBGBTTrainDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* importance,
                       KoltCommonObjects::InternalTable* confusion, KoltCommonObjects::InternalTable* stats,
                       KoltCommonObjects::InternalTable* cv)
      : m_data(data),
        m_params(params),
        m_model(model),
        m_importance(importance),
        m_confusion(confusion),
        m_stats(stats),
        m_cv(cv) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_importance;
  KoltCommonObjects::InternalTable* m_confusion;
  KoltCommonObjects::InternalTable* m_stats;
  KoltCommonObjects::InternalTable* m_cv;
};

}  // namespace ZFN_KIB
