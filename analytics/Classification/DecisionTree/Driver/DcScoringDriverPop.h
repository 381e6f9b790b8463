// Scoring driver of decision-tree models (PREDICTWITHDT, DTPREDICT_ANY and the
// kept model): checks the tables, reads the parameters, assembles the model
// text from the model table's rows, picks the JSON or PMML scorer by the
// text's first character and writes one (id, label, confidence) row per
// input row, or, with VERBOSE 1 and a 3-column result, one row per class
// (class-major). Older "VERSION1.2" JSON models are scored by a path of
// their own (coded columns, Model/PredictWithModel.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace Json {
class Value;
}

namespace ZFN_KIB {

// The working arrays of a scoring, in the driver's allocator.
template <class T>
using DcWork = std::vector<T, qtk::stl_allocator<T>>;

class DcScoringDriverPop {
public:
  // The driver works in `allocator` (the PREDICTWITHDT and DTPREDICT_ANY
  // entries hand over "KIB_ScoringWtTreeModel", the kept model its own);
  // without one, in the host's default allocator.
  DcScoringDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                     KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                     KoltCommonObjects::InternalTable* result);
  DcScoringDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                     KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result);

  void execute();
  void TableTypeChecker();
  void IOTableTypeChecker();
  void getArguments();
  void getStringFromModelTable();
  bool useOldVersion() const;
  bool useOldVersion(const Json::Value& doc) const;
  void saveScoringResult(const DcScoringPairs& pairs);
  // The result of a one-pair-per-row scoring from the nodes the rows end in.
  void saveNodeResult(const DcScoringWtTreeModel& scorer, const DcWork<std::uint32_t>& nodes);
  // ID (copies times), labels from the dictionary and confidences (3 columns).
  void writeResult(std::uint64_t copies, const DcWork<std::uint32_t>& codes,
                   const std::vector<std::string_view>& dictionary, const DcWork<double>& confidences);
  // Row i of the label column gets dictionary[codes[i]] (a text, or its
  // number in a number column).
  void writeLabels(KoltCommonObjects::ColumnBase* labels, const DcWork<std::uint32_t>& codes,
                   const std::vector<std::string_view>& dictionary);
  qtk::allocator& allocator() const { return *m_allocator; }
  // Scores a "VERSION1.2" model text (the older path): re-checks the
  // tables, reads its own parameters and writes the result table itself.
  void executeOldVersion();

  // Thread count from THREAD_RATIO / THREAD_NUMBER of a parameter table.
  static int getThreadNum(const KoltCommonObjects::InternalTable* params);

  qtk::allocator* m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_result;
  std::int32_t m_threads = 1;
  std::int32_t m_verbose = 0;
  std::int32_t m_jsonVersion = 2;
  // In the driver's allocator, asked for once its size is known.
  qtk::string m_modelText;
};

}  // namespace ZFN_KIB
