/*
 * Predicts a value for each data row from the stored model tables. The tables are checked first,
 * then cloned; categorical columns are expanded in the same way in the data and in the support
 * vectors, and both go through the scaling kept in MODEL1. Ranges of rows are then scored in
 * parallel against shared, read-only support vectors, each job filling only its own slots of
 * predictions and shares. The result table is written afterwards on the calling thread, so output
 * order does not depend on the jobs.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM_Compatible/kibSVMPredict.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Classification/SVM/SvmKernel.h"
#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM_Compatible/dataReadandScale.h"
#include "Classification/SVM_Compatible/svmModelTables.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using OwnedTable = qtk::smartptr_handle<InternalTable>;

namespace {

std::string legacyPredictTableName(const InternalTable* t) {
  return std::string(t->getName().data(), t->getName().size());
}

bool legacyPredictIsText(const ColumnBase* c) { return c->getValueType() == KoltTypes::TYPE_STRING; }

// A column shorter than the table counts as holding nulls too, since its last rows have no cell to
// read.
bool legacyPredictHasNull(const InternalTable* t) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (t->getColumn(c)->hasNulls() || t->getColumn(c)->size64() < t->size64()) return true;
  return false;
}

[[noreturn]] void legacyPredictModel2Mismatch(const InternalTable* model2) {
  KIB_RAISE(ERR_KIB_CLASSIFY_MODELFILE2_WRONG_FORMAT, "TAB", legacyPredictTableName(model2), "APPEND",
            "the data type part of this table should be the same as the input data table");
}

// Cuts the categorical columns at `positions` out of `table` and appends
// their weighted 0/1 blocks at its end.
void legacyPredictExpandCategories(InternalTable* table, const std::vector<std::int32_t>& positions,
                                   const SVM::LegacyCategories& cats) {
  const std::uint64_t n = table->size64();
  std::set<std::int32_t> distinct(positions.begin(), positions.end());
  // A repeated position would make the removal loop below run twice on one index and cut out an
  // unrelated column the second time. Column 0, the id, is kept out by the range check that
  // follows.
  if (distinct.size() != positions.size())
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: a categorical column is listed twice");
  for (auto p : positions)
    if (p < 1 || static_cast<std::size_t>(p) >= table->getColumnCount())
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: a categorical column position is outside the data");
  std::vector<ColumnBase*> blocks;
  for (std::size_t a = 0; a < positions.size(); ++a) {
    const ColumnBase* col = table->getColumn(static_cast<std::size_t>(positions[a]));
    std::vector<ColumnBase*> block;
    for (std::uint32_t b = 0; b < cats.widths[a]; ++b) {
      ColumnBase* c = ColumnBase::create("binary", KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE));
      c->resize(n);
      for (std::uint64_t r = 0; r < n; ++r) c->set(r, 0.0);
      block.push_back(c);
    }
    // A category of index 1 in a block of width 3 gives 0, weight, 0. A value the model's map does
    // not know leaves the whole block at zero instead of raising an error.
    for (std::uint64_t r = 0; r < n; ++r) {
      const auto it = cats.maps[a].find(SVM::categoryText(col, r));
      if (it != cats.maps[a].end() && it->second < block.size()) block[it->second]->set(r, cats.weight);
    }
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  std::vector<std::int32_t> order(positions);
  // Removal runs from the highest position down, because taking out a column shifts those to its
  // right and would make the remaining positions wrong.
  std::sort(order.rbegin(), order.rend());
  for (auto p : order) table->removeColumn(static_cast<std::size_t>(p));
  for (ColumnBase* c : blocks) table->addColumnNoAddRef(c);
}

}  // namespace

void KIBSVMPredictPop::execute() {
  const bool withCategories = m_model3 != nullptr;
  TableVerifier verifier(withCategories ? "[IS]S*[dIS]+" : "[IS]S*[dI]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_parameters);
  verifier.setRegExp("[SI]d");
  verifier.verify(m_model1);
  verifier.setRegExp(withCategories ? "[SI]d[dIS]+" : "[SI]d[dI]+");
  verifier.verify(m_model2);
  if (withCategories) {
    verifier.setRegExp("[IS]SI");
    verifier.verify(m_model3);
  }
  verifier.setRegExp("[IS][dI]d*");
  verifier.verify(m_result);
  // Empty data ends the call here, before the model tables are checked for content, and the result
  // table is left as it was passed in.
  if (m_data->getColumn(0)->size64() == 0) return;
  if (m_model1->size64() == 0 || m_model2->size64() == 0)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: MODEL1 and MODEL2 must not be empty");
  for (const InternalTable* t : {m_data, m_model1, m_model2})
    if (legacyPredictHasNull(t)) impl_kib::raiseNulls(t, legacyPredictTableName(t));
  if (withCategories && legacyPredictHasNull(m_model3))
    impl_kib::raiseNulls(m_model3, legacyPredictTableName(m_model3));
  // One model number that is not finite (a scaling value, a coefficient, a
  // support vector's value) makes every prediction NaN: refused, naming its
  // cell, as a data table's is.
  refuseNonFiniteCells(*m_model1);
  refuseNonFiniteCells(*m_model2);

  // Sorting and category expansion change tables in place, so they work on clones and the caller's
  // inputs keep their row order and columns.
  OwnedTable data, model1, model2, model3;
  data.adopt(m_data->clone());
  model1.adopt(m_model1->clone());
  model2.adopt(m_model2->clone());
  SVM::model header;
  SVM::readModelParameters(model1.get(), header);
  const std::size_t D = data->getColumnCount(), M = model2->getColumnCount();
  const bool ranking = header.param.svm_type == SVM::SVM_RANKING;
  // Compared before expansion, while both tables still have their raw attributes. Data has the id
  // ahead of them, MODEL2 the id and a coefficient, so 4 attributes mean D = 5 and M = 6. Ranking
  // data also carries a query id, which makes the two counts equal and lines the columns up index
  // for index.
  if (ranking ? D != M : D - 1 != M - 2) legacyPredictModel2Mismatch(m_model2);
  for (std::size_t i = ranking ? 2 : 1; i < D; ++i)
    if (legacyPredictIsText(data->getColumn(i)) != legacyPredictIsText(model2->getColumn(ranking ? i : i + 1)))
      legacyPredictModel2Mismatch(m_model2);

  // Declared ahead of the reader and the model record, which are built on it, so that it is
  // destroyed after them.
  KIBSubAllocator sub("KIBSVMAllocator");
  KibParameters<int> ip(m_parameters);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  const auto threads = static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);

  SVM::LegacyCategories cats;
  if (withCategories && m_model3->size64() > 0) {
    model3.adopt(m_model3->clone());
    SVM::CdataReadandScale::sortTablebyId(model2.get());
    cats = SVM::readCategories(model3.get());
    std::vector<std::int32_t> dataPositions, modelPositions;
    // Stored positions count a label column that the prediction data lacks, hence p - 1 there. In
    // MODEL2 the coefficient takes the label's place, so p fits unchanged; for ranking it has no
    // query-id column, so p - 1 applies again. Both lists keep the same order, which makes the
    // appended blocks line up.
    for (auto p : cats.positions) {
      dataPositions.push_back(p - 1);
      modelPositions.push_back(ranking ? p - 1 : p);
    }
    legacyPredictExpandCategories(data.get(), dataPositions, cats);
    legacyPredictExpandCategories(model2.get(), modelPositions, cats);
  }
  // Text still present here was not covered by the category table, and the reader would take it
  // for a number. Only the query id in column 1 of ranking data may stay text.
  for (std::size_t c = 1; c < data->getColumnCount(); ++c)
    if (legacyPredictIsText(data->getColumn(c)) && !(ranking && c == 1))
      KIB_RAISE(ERR_KIB_CLASSIFY_MODELFILE3_WRONG_FORMAT, "APPEND",
                "need a model table to store your category information");

  const std::uint64_t N = data->getColumn(0)->size64();
  const auto madeReader = kibAllocating([&] { return qtk::make_smart<SVM::CdataReadandScale>(sub.get(), sub.get()); },
                                        [] {
                                          KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                                                    std::string("Data reading and scaling initialization failed. "
                                                                "Check trace for details."));
                                        });
  SVM::CdataReadandScale& reader = *madeReader;
  reader.readData(data.get(), N, 1);
  double kind = 0;
  model1->getColumn(1)->get(0, kind);
  // Mode 1 reloads the stored values instead of fitting them to the prediction data. For a kind
  // other than 1 or 2 both value lists stay empty, and the later scaleRows call changes nothing.
  if (kind == 1)
    reader.scale_Normalize(1, model1.get());
  else if (kind == 2)
    reader.scale_Range(-1, 1, 1, model1.get());

  // The predictor's model record on the call's allocator.
  const auto madeModel = kibAllocating([&] { return qtk::make_smart<SVM::model>(sub.get()); },
                                       [] {
                                         KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                                                   std::string("Predictor initialization failed. "
                                                               "Check trace for details."));
                                       });
  SVM::model& md = *madeModel;
  md = std::move(header);

  // Support vectors from MODEL2 (sorted by id).
  SVM::CdataReadandScale::sortTablebyId(model2.get());
  const std::size_t k = static_cast<std::size_t>(md.class_number);
  const std::uint64_t rows = model2->size64();
  // With k classes a support vector has k - 1 coefficients, one against each other class, and
  // MODEL2 stores them as k - 1 successive blocks of l rows. The other model types have a single
  // block.
  const std::size_t sets = md.param.svm_type == SVM::SVM_CLASSIFICATION ? k - 1 : 1;
  if (rows % sets != 0)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: MODEL2 rows do not fit the class count");
  const std::size_t l = static_cast<std::size_t>(rows / sets);
  if (md.param.svm_type == SVM::SVM_CLASSIFICATION) {
    std::int64_t total = 0;
    for (auto s : md.sv_number) total += s;
    // The voting code cuts the l vectors into consecutive runs of these lengths, so the counts
    // have to add up to l.
    if (total != static_cast<std::int64_t>(l))
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: the support vector counts do not match MODEL2");
  }
  const std::size_t width = model2->getColumnCount() - 2;
  const std::size_t features = reader.doc.rows.empty() ? 0 : reader.doc.rows[0].size();
  // The kernel reads width values from both a data row and a support vector, so the two must be
  // equally long after expansion.
  if (width != features)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
              "invalid SVM model: the support vectors do not have the data's attributes");
  md.svs.assign(l, std::vector<double>(width, 0.0));
  md.sv_coef.assign(sets, std::vector<double>(l, 0.0));
  // r / l picks the coefficient block and r % l the vector. With 3 classes and 5 vectors there are
  // 10 rows, and row 7 fills sv_coef[1][2] and svs[2]. Later blocks write the vector's values
  // again, so the last block's copy stands.
  for (std::uint64_t r = 0; r < rows; ++r) {
    model2->getColumn(1)->get(r, md.sv_coef[r / l][r % l]);
    for (std::size_t j = 0; j < width; ++j) model2->getColumn(2 + j)->get(r, md.svs[r % l][j]);
  }
  // Needs the values loaded by the scaling call above; otherwise the kernel would compare scaled
  // data with unscaled support vectors.
  reader.scaleRows(md.svs);

  // Predictions: the vote winner and vote shares, or the decision value.
  std::vector<double> predictions(N, 0.0);
  std::vector<std::vector<double>> shares(N, std::vector<double>(k, 0.0));
  // Small inputs stay in one job: 40 rows with 8 threads run as 1 job, 100 rows as 8. Asking for
  // more threads than rows also falls back to 1.
  const std::uint64_t jobs = (N <= 49 || threads > N) ? 1 : threads;
  runRanges(N, jobs, RangeJobTexts{"ParallelPredictJob", rangeDetails("start index: ", " end index: ")},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              // One kernel buffer per job, reused for its rows. A row's kernel values are computed
              // once and then shared by all class pairs.
              std::vector<double> K(l);
              for (std::uint64_t i = b; i < e; ++i) {
                const auto& x = reader.doc.rows[i];
                for (std::size_t v = 0; v < l; ++v)
                  K[v] = SVM::kernelOfVectors(x.data(), md.svs[v].data(), width, md.param);
                if (md.param.svm_type != SVM::SVM_CLASSIFICATION) {
                  double s = 0;
                  for (std::size_t v = 0; v < l; ++v) s += md.sv_coef[0][v] * K[v];
                  predictions[i] = s - md.bias[0];
                  continue;
                }
                // Support vectors lie grouped by class, so counts of 2, 3 and 4 give the starts 0,
                // 2 and 5.
                std::vector<std::size_t> start(k, 0);
                for (std::size_t c = 1; c < k; ++c)
                  start[c] = start[c - 1] + static_cast<std::size_t>(md.sv_number[c - 1]);
                std::vector<int> votes(k, 0);
                std::size_t p = 0;
                // p follows the pair order of the stored biases, (0,1), (0,2), (1,2) for three
                // classes, and ends as the number of pairs, which the shares below divide by.
                for (std::size_t a = 0; a < k; ++a)
                  for (std::size_t bb = a + 1; bb < k; ++bb, ++p) {
                    // A vector has no coefficient against its own class, so the block index skips
                    // it: for pair (0, 2), class 0's vectors use block 1 and class 2's use block
                    // 0.
                    double s = 0;
                    for (std::size_t v = start[a]; v < start[a] + static_cast<std::size_t>(md.sv_number[a]); ++v)
                      s += md.sv_coef[bb - 1][v] * K[v];
                    for (std::size_t v = start[bb]; v < start[bb] + static_cast<std::size_t>(md.sv_number[bb]); ++v)
                      s += md.sv_coef[a][v] * K[v];
                    // A decision value of exactly zero gives the vote to the second class of the
                    // pair.
                    ++votes[s - md.bias[p] > 0 ? a : bb];
                  }
                std::size_t winner = 0;
                // The strict comparison settles a tie in favour of the class that comes first in
                // labels.
                for (std::size_t c = 1; c < k; ++c)
                  if (votes[c] > votes[winner]) winner = c;
                predictions[i] = md.labels[winner];
                // Shares of a row add up to 1. Votes of 2, 1 and 0 over 3 pairs become 2/3, 1/3
                // and 0.
                for (std::size_t c = 0; c < k; ++c)
                  shares[i][c] = static_cast<double>(votes[c]) / static_cast<double>(p);
              }
            });

  const ColumnBase* ids = data->getColumn(0);
  ColumnBase* idOut = m_result->getColumn(0);
  const auto putId = [&](std::uint64_t r, std::uint64_t from) {
    if (legacyPredictIsText(idOut)) {
      idOut->set(r, SVM::categoryText(ids, from));
    } else {
      std::int64_t v = 0;
      ids->get(from, v);
      idOut->set(r, v);
    }
  };
  // The layout depends on the result table: with a third column, classification writes one row per
  // class with its vote share and does not output the winner itself. Otherwise each data row gets
  // one row with its prediction.
  const bool perClass = m_result->getColumnCount() >= 3 && md.param.svm_type == SVM::SVM_CLASSIFICATION;
  if (!perClass) {
    m_result->resize(N);
    for (std::uint64_t i = 0; i < N; ++i) {
      putId(i, i);
      m_result->getColumn(1)->set(i, predictions[i]);
    }
    return;
  }
  m_result->resize(N * k);
  for (std::uint64_t i = 0; i < N; ++i)
    for (std::size_t c = 0; c < k; ++c) {
      // With k = 3, data row 1 and class 1 land in result row 4, so the classes of one data row
      // stay together and its id is repeated k times.
      putId(i * k + c, i);
      m_result->getColumn(1)->set(i * k + c, md.labels[c]);
      m_result->getColumn(2)->set(i * k + c, shares[i][c]);
    }
}

}  // namespace ZFN_KIB
