// Scoring with a stored FFM model: data columns feed the model's fields by
// name (other columns are ignored), each row is coded as in training and
// scored; rows are scored in parallel ranges when several threads are given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RecommenderSystem/FFM/FFMModelTables.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace ffm {

class Predictor {
public:
  // Matches the data columns after the ID to the model's fields and checks
  // their types (ERR_KIB_COMM_PREDICT_TAB_MISMATCH).
  Predictor(const StoredModel& model, const KoltCommonObjects::InternalTable* data);
  // Scores the listed rows: regression fills scores; classification and
  // ranking fill labels and the confidences (in scores).
  void predict(const qtk::vector<std::uint64_t>& rows, std::size_t threads, qtk::vector<double>& scores,
               qtk::vector<std::string>& labels) const;

private:
  double rowScore(std::uint64_t row, std::vector<Xij>& scratch) const;
  void label(double t, double& confidence, std::string& out) const;

  // The categories of an integer field as an array: by value - low when
  // their range is small (-1: no category), else sorted (value, index) pairs.
  struct IntCategories {
    std::int64_t low = 0;
    std::vector<std::int64_t> byValue;
    std::vector<std::pair<int, std::size_t>> sorted;
    bool find(std::int32_t v, std::size_t& index) const;
  };

  const StoredModel& m_model;
  const KoltCommonObjects::InternalTable* m_data;
  std::vector<std::size_t> m_feeds;            // per data column: the model field it feeds, or nField
  std::vector<IntCategories> m_intCategories;  // per model field
};

}  // namespace ffm
}  // namespace ZFN_KIB
