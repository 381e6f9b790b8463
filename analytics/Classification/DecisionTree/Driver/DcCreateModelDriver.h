// Training driver of the decision-tree entries (CREATEDT, CREATEDTWITHC45,
// CREATEDTWITHCHAID, CART, DECISIONTREE, DECISIONTREE_ANY): checks the
// tables, reads the parameters, loads the data into a tree-learning
// container, codes and discretizes it, optionally searches parameters, grows
// and prunes the tree and writes model, rules, confusion matrix and search
// report. The caller's data table is never changed: the driver works on a
// copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classification/DecisionTree/Driver/DcTreeArgs.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

class KIBDataContainer;
class DecisionTreeCreateTreeModel;
class DcFieldsInformation;

namespace DT {
struct DcTreeParameters;
struct GrownTree;
enum class DcMetric : std::uint32_t;
}  // namespace DT

class DcCreateModelDriver {
public:
  // algorithm: driver code 0 C4.5, 1 CHAID, 2 CART, -1 from the ALGORITHM
  // parameter (the any-form entries; DcTreeAlgorithm.h). The five output
  // tables are the entry's, in its order; what each holds depends on the
  // entry form (Outputs).
  DcCreateModelDriver(qtk::allocator& allocator, int algorithm, KoltCommonObjects::InternalTable* data,
                      KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* out1,
                      KoltCommonObjects::InternalTable* out2, KoltCommonObjects::InternalTable* out3,
                      KoltCommonObjects::InternalTable* out4, KoltCommonObjects::InternalTable* out5, bool anyForm,
                      tulm::ZFNProgressIndicator* progress = nullptr);
  ~DcCreateModelDriver();

  // Verifies the tables, codes the columns, trains the tree and writes the
  // outputs.
  void execute();

  // Metric of EVALUATION_METRIC for the tree (regression, two or more classes).
  static DT::DcMetric readCVMetric(const KoltCommonObjects::InternalTable* params, const DT::DC_CR_TREE_ARGS& args);
  void calcConfusionMatrix(const DecisionTreeCreateTreeModel& tree);
  static void adjustTransInfoForCART(std::int32_t splitCriterion, const KIBDataContainer& dict,
                                     DcFieldsInformation& info);
  static void serializeToJson(bool split, const KIBDataContainer& dict, const DecisionTreeCreateTreeModel& tree,
                              const DcFieldsInformation& info, KoltCommonObjects::InternalTable* table);
  static void serializeToPmml(bool split, int shrink, const KIBDataContainer& dict,
                              const DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                              KoltCommonObjects::InternalTable* table);
  static void extractRules(DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                           KoltCommonObjects::InternalTable* table, qtk::allocator& allocator);

private:
  // The entry form: which outputs exist and how the model is written.
  enum class Form { AnyForm, C45OrChaid, Cart };

  // The entry's output tables by meaning (null: the form has none):
  //   any-form        model, rules, confusion, searchReport, chosenParameters = outputs 1 to 5
  //   C4.5 and CHAID  model (JSON) = output 1; rulesOrPmml = output 3
  //   CART            model (the model, or the rules or PMML in its place) = output 1;
  //                   confusion = output 3
  struct Outputs {
    KoltCommonObjects::InternalTable* model = nullptr;
    KoltCommonObjects::InternalTable* rules = nullptr;
    KoltCommonObjects::InternalTable* rulesOrPmml = nullptr;
    KoltCommonObjects::InternalTable* confusion = nullptr;
    KoltCommonObjects::InternalTable* searchReport = nullptr;
    KoltCommonObjects::InternalTable* chosenParameters = nullptr;
  };

  // The training rows after coding: one categorical flag per column, the
  // continuous-present mark, the row count.
  struct CodedColumns {
    std::vector<std::int8_t> categorical;
    bool continuousPresent = false;
    std::uint64_t rows = 0;
  };

  static Form formOf(int algorithm, bool anyForm);
  DT::DcTreeAlgorithm readAlgorithm() const;
  // Moves the dependent column last; returns its name.
  std::string moveDependentLast(KoltCommonObjects::InternalTable* data) const;
  void verifyTables(const KoltCommonObjects::InternalTable* data, DT::DcTreeAlgorithm algorithm) const;
  CodedColumns codeColumns(KoltCommonObjects::InternalTable* data, DT::DcTreeAlgorithm algorithm,
                           const DT::DcTreeParameters& prm, const std::string& dependent) const;
  // Runs the parameter search when RESAMPLING_METHOD asks for one: args
  // then hold the chosen parameters.
  void searchParameters(const DT::DcTreeParameters& prm, const CodedColumns& coded,
                        const KoltCommonObjects::InternalTable* data, DT::DC_CR_TREE_ARGS& args) const;
  void writeOutputs(const DT::DcTreeParameters& prm, DT::GrownTree& grown);

  qtk::allocator& m_allocator;
  int m_algorithm;
  KoltCommonObjects::InternalTable* m_source;
  KoltCommonObjects::InternalTable* m_params;
  bool m_anyForm;
  Form m_form;
  Outputs m_out;
  tulm::ZFNProgressIndicator* m_progress;
};

}  // namespace ZFN_KIB
