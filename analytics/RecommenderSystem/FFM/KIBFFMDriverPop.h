// FFM_ANY trains a field-aware factorization machine (classification,
// regression or ranking) and writes META, COEFF and STATS (CV stays empty);
// FFMPREDICT_ANY scores a data table with them. Both work on copies or row
// lists: the caller's tables are only read.
#pragma once

#include <string>
#include <vector>

#include "RecommenderSystem/FFM/FFMModel.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class FFMEstimateDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  FFMEstimateDriverPop(Table* data, Table* params, Table* meta, Table* coeff, Table* stats, Table* cv)
      : m_data(data), m_params(params), m_meta(meta), m_coeff(coeff), m_stats(stats), m_cv(cv) {}
  void execute();
  // Fills the argument record; responseCode decides the TASK default, rows
  // the TRAIN_RATIO default.
  static void readArgs(const Table* params, std::int8_t responseCode, std::uint64_t rows, ffm::LArgs& args);

private:
  Table* m_data;
  Table* m_params;
  Table* m_meta;
  Table* m_coeff;
  Table* m_stats;
  Table* m_cv;
};

class FFMPredictDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  FFMPredictDriverPop(Table* data, Table* meta, Table* coeff, Table* params, Table* result)
      : m_data(data), m_meta(meta), m_coeff(coeff), m_params(params), m_result(result) {}
  void execute();

private:
  Table* m_data;
  Table* m_meta;
  Table* m_coeff;
  Table* m_params;
  Table* m_result;
};

}  // namespace ZFN_KIB
