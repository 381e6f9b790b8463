// A nearest-neighbour model in memory: the training table, checked,
// reshaped and loaded, with its search. train() reads TRAINING_DATA (ID,
// dependent, attributes; DEPENDENT_VARIABLE moves another column to the
// second place, ATTRIBUTE_NUM keeps that many attributes); predict() checks a
// query table (ID, attributes in training order) against the training layout
// and writes RESULT (ID, TARGET) and, with STAT_INFO 1, STATISTICS (TEST_ID,
// K, TRAIN_ID, DISTANCE; k rows per query row in ascending distance).
// Both work on their own copies: the caller's tables come back as passed.
// predict() only reads the adapter, so one trained adapter serves
// concurrent predictions (the kept model of KNN_ANY holds one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classification/KNN/KNNData.h"
#include "Classification/KNN/KNNModel.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace KNN {

class ModelAdapter {
public:
  void train(const KoltCommonObjects::InternalTable* training, const KoltCommonObjects::InternalTable* params,
             qtk::allocator& allocator);
  void predict(const KoltCommonObjects::InternalTable* query, const KoltCommonObjects::InternalTable* params,
               KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics,
               qtk::allocator& allocator) const;
  // Train / predict on a working copy the caller owns (changed in place).
  void trainCopy(KoltCommonObjects::InternalTable* working, const KoltCommonObjects::InternalTable* params,
                 qtk::allocator& allocator);
  void predictCopy(KoltCommonObjects::InternalTable* working, const KoltCommonObjects::InternalTable* params,
                   KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics,
                   qtk::allocator& allocator) const;

  bool trained() const { return m_model != nullptr; }
  Functionality functionality() const { return m_functionality; }

private:
  void requireNeighbourMemory(std::uint64_t queries, std::uint32_t threads, bool statistics,
                              const qtk::allocator& allocator) const;
  Functionality m_functionality = CLASSIFICATION;
  std::vector<std::uint8_t> m_flags;  // per training column, ID included
  std::vector<int> m_types;           // per training column, 240-242 as 66
  KnnVector<qtk::string> m_names;     // per training column, in the training allocator
  KnnVector<qtk::string> m_ids;       // in the training allocator
  qtk::smart_ptr<TrainingData> m_data;
  qtk::smart_ptr<Model> m_model;
};

// THREAD_RATIO in [0, 1]: max(1, cores x ratio); another ratio: 1; without
// it THREAD_NUMBER (1 to 512, default 1).
std::uint32_t readThreadNum(const KoltCommonObjects::InternalTable* params);

// KNN, KNN__OVERLOAD_3_2 and KNN_ANY with a training table: the missing-value
// step on copies of both data tables, one adapter trained and predicting.
class KNNDriver {
public:
  KNNDriver(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* training,
            const KoltCommonObjects::InternalTable* query, const KoltCommonObjects::InternalTable* params,
            KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : m_allocator(allocator),
        m_training(training),
        m_query(query),
        m_params(params),
        m_result(result),
        m_statistics(statistics) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_training;
  const KoltCommonObjects::InternalTable* m_query;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace KNN
}  // namespace ZFN_KIB
