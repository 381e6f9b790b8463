// The search part of a nearest-neighbour model: a k-nearest search
// (Utilities/KDTree) over the loaded training rows, and the vote
// (classification) or average (regression) over the k neighbours of every
// query row. Query rows are handed to the jobs one at a time.
//
// Voting: majority (switch 0) counts per class code, distance-weighted
// (switch 1) adds 1/d per class, and a neighbour closer than 1e-8 decides
// alone (the first such in search order). Ties go to the smallest class code.
// Regression: the plain mean (0), or the 1/d-weighted mean (1), with the same
// rule for a neighbour closer than 1e-8.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/KNN/KNNData.h"
#include "Utilities/KDTree/KDTreeSearch.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace KNN {

using Neighbor = KDT::Neighbor<double>;
using NeighborList = KDT::Neighbors<double>;

// One parameter set of the search.
struct ModelTrainer_param {
  std::uint32_t k = 1;
  int distanceLevel = 2;
  double minkowskiPower = 0.0;
  double categoryWeight = 0.707;
  bool kdTree = false;

  // K_NEAREST_NEIGHBOURS (at most trainingRows), METHOD, DISTANCE_LEVEL,
  // MINKOWSKI_POWER (level 3 only), CATEGORY_WEIGHTS.
  void readParameters(const KoltCommonObjects::InternalTable* params, std::uint64_t trainingRows);
};

// The voting switch: VOTING_TYPE (classification) or AGGREGATE_TYPE.
int readVotingSwitch(const KoltCommonObjects::InternalTable* params, Functionality functionality);

// A model lives in the allocator it is built with (qtk::make_smart), and so
// does its search.
class Model {
public:
  // Builds the search over rows[rowMap[i]] (all rows when rowMap is null).
  Model(const KnnVector<Row>& rows, std::uint64_t count, std::uint64_t numContinuous, std::uint64_t numCategorical,
        const ModelTrainer_param& param, const std::uint64_t* rowMap, qtk::allocator& allocator);

  void setDependent(Functionality functionality, const KnnVector<int>* classes, const KnnVector<double>* values,
                    int votingSwitch) {
    m_functionality = functionality;
    m_classes = classes;
    m_values = values;
    m_switch = votingSwitch;
  }

  // One prediction per query row (row queryMap[i] of `queries` when a map is
  // given); class codes as doubles for classification. Neighbour lists, when
  // asked for, in ascending distance. The predictions, the lists and the
  // search jobs live in `allocator`.
  KnnVector<double> predict(const KnnVector<Row>& queries, std::uint64_t count, KnnVector<NeighborList>* lists,
                            std::uint32_t threads, const std::uint64_t* queryMap, qtk::allocator& allocator) const;

  std::uint32_t k() const { return m_k; }

private:
  double vote(const NeighborList& neighbours) const;
  std::int64_t dependentRow(std::uint64_t record) const {
    return m_rowMap != nullptr ? static_cast<std::int64_t>(m_rowMap[record]) : static_cast<std::int64_t>(record);
  }

  KDT::SearchHandle<int> m_search;
  const std::uint64_t* m_rowMap;
  std::uint32_t m_k;
  std::uint64_t m_points = 0;  // the training rows searched
  Functionality m_functionality = CLASSIFICATION;
  const KnnVector<int>* m_classes = nullptr;
  const KnnVector<double>* m_values = nullptr;
  int m_switch = 1;
};

}  // namespace KNN
}  // namespace ZFN_KIB
