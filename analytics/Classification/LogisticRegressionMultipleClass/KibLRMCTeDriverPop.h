// The prediction driver of multi-class logistic regression (LRMCTE and
// LRMCTE_ANY: DATA with an integer ID first, PARAMETERS, MODEL, RESULT with
// ID, CLASS, PROBABILITY). Model forms:
// - a coefficient table of 3 or 5 columns (name, class, coefficient, [z, p]):
//   text names are matched to data columns by name ("__KIB_INTERCEPT__" or
//   "__KIB_TRUE_INTERCEPT__" the intercept, "variable__KIB_KEY_DELIMIT__level"
//   a categorical level); integer names use the training numbering: id 1
//   the intercept, id j + 1 the j-th data column after the ID;
// - a PMML text (2 columns, row index and content): a labelled document
//   (names carry "__KIB_LABEL_DELIMIT__") and the softmax documents the
//   trainer writes are scored by name; a document whose predictors do not all
//   name data columns is an older positional model (one table per class, the
//   last the reference; predictors by position after the ID).
// Every form is scored by MultiClassScorer's rule (PmmlMultiClass.h), the
// first largest probability predicted. The classes are numbered as they
// first occur in a coefficient table sorted stably by its name column (a
// trained table: the training's order), in the order of the tables of a
// positional document, and in byte order of their labels in a labelled one.
// VERBOSE_OUTPUT 1 writes every class of every row in that order.
#pragma once

#include <qtk/allocator.h>

#include "Utilities/ProcessBase/ProcessBase.h"

namespace ZFN_KIB {

class KibLRMCTeDriverPop : public ProcessBase {
public:
  KibLRMCTeDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                     KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                     KoltCommonObjects::InternalTable* result)
      : m_allocator(allocator), m_data(data), m_params(params), m_model(model), m_result(result) {}

  void execute() override;
  KoltCommonObjects::InternalTable* getInputTable(int i) override { return i == 0 ? m_data : m_model; }
  KoltCommonObjects::InternalTable* getControlTable() override { return m_params; }
  KoltCommonObjects::InternalTable* getOutputTable(int) override { return m_result; }

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
