/*
 * Decodes label sequences with a trained CRF and writes one result row per input row. The
 * predictor sorts a copy of the data, turns it into features per document and runs a Viterbi
 * search on each, either inline or in jobs that fill separate slots. Documents without a usable
 * path are only flagged during decoding; the error is raised afterwards, before the result table
 * is written. The model-table entry point builds a temporary model first and then takes the same
 * path. Labels find their rows by a running number, so document and token order must survive every
 * step.
 */
#include "Classification/CRF/CRFPrediction.h"

#include <algorithm>
#include <limits>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Classification/CRF/CRFData.h"
#include "Classification/CRF/CRFStateModel.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace CRF {

using KoltCommonObjects::InternalTable;

namespace {

// A state at position p is the window (label of p - 1, label of p), numbered u * L + v, so every
// position owns a block of L * L slots. The background index must be below L, and each factor
// table must hold L * L values. An empty document succeeds with no labels. The work grows with n *
// L^3.
template <class Labels>
bool viterbiOf(const CRFCliqueSet& set, std::uint64_t classCount, Labels& labels) {
  const std::uint64_t l = classCount, n = set.size(), b = set.backgroundIndex, ll = l * l;
  const qtk::stl_allocator<double> inSet(set.allocator());
  labels.assign(n, 0);
  if (n == 0) return true;
  const double minusInf = -std::numeric_limits<double>::infinity();
  // Local scores g(p, u, v) = log p(v | u) of token p - 1, at u * L + v.
  std::vector<double, qtk::stl_allocator<double>> local(n * ll, 0.0, inSet);
  for (std::uint64_t t = 0; t < n; ++t) {
    const double* table = set.factor(t);
    for (std::uint64_t u = 0; u < l; ++u) {
      // Each row u is normalised by itself, which makes its entries log probabilities of v given
      // u. A row of log 1 and log 3 has the norm log 4 and becomes log 0.25 and log 0.75.
      const double norm = CRFMath::logsumexp(table + u * l, l);
      for (std::uint64_t v = 0; v < l; ++v) local[t * ll + u * l + v] = table[u * l + v] - norm;
    }
  }
  // Best scores: position 1 by v (its predecessor is the background label),
  // positions 2 .. n by the window (u, v).
  std::vector<double, qtk::stl_allocator<double>> best(n * ll, minusInf, inSet);
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> back(n * ll, -1, inSet);
  // The first block is indexed by v alone and fills just L slots; the others stay at minus
  // infinity.
  for (std::uint64_t v = 0; v < l; ++v) best[v] = local[b * l + v];
  for (std::uint64_t p = 2; p <= n; ++p) {
    const double* before = best.data() + (p - 2) * ll;
    double* here = best.data() + (p - 1) * ll;
    std::int32_t* pointer = back.data() + (p - 1) * ll;
    const double* g = local.data() + (p - 1) * ll;
    for (std::uint64_t u = 0; u < l; ++u) {
      for (std::uint64_t v = 0; v < l; ++v) {
        double top = minusInf;
        std::int32_t from = -1;
        // For p = 2 the loop runs once, because the block before is indexed by label and slot u is
        // the sole predecessor. From p = 3 on, the L windows (k, u) compete: with L = 3, window
        // (1, 2) is reached from slots 1, 4 and 7.
        const std::uint64_t kFirst = p == 2 ? b : 0, kEnd = p == 2 ? b + 1 : l;
        for (std::uint64_t k = kFirst; k < kEnd; ++k) {
          const std::uint64_t predecessor = p == 2 ? u : k * l + u;
          const double candidate = before[predecessor] + g[u * l + v];
          // The strict comparison keeps the first of equal candidates, and leaves the pointer at
          // -1 when no candidate beats minus infinity, NaN included.
          if (candidate > top) {
            top = candidate;
            from = static_cast<std::int32_t>(predecessor);
          }
        }
        here[u * l + v] = top;
        pointer[u * l + v] = from;
      }
    }
  }
  const std::uint64_t lastCount = n == 1 ? l : ll;
  const double* last = best.data() + (n - 1) * ll;
  double top = minusInf;
  std::int64_t a = -1;
  for (std::uint64_t i = 0; i < lastCount; ++i)
    if (last[i] > top) {
      top = last[i];
      a = static_cast<std::int64_t>(i);
    }
  // No slot above minus infinity leaves a at -1; a best score of plus infinity is refused as well.
  if (a < 0 || !std::isfinite(top)) return false;
  if (n == 1) {
    labels[0] = static_cast<std::uint64_t>(a);
    return true;
  }
  // The winning window yields the last two labels at once: with L = 3, slot 7 means u = 2 and v =
  // 1.
  labels[n - 1] = static_cast<std::uint64_t>(a) % l;
  labels[n - 2] = static_cast<std::uint64_t>(a) / l;
  // Step p reads the pointer block of position p + 1, which names the window at position p; its
  // quotient is the label of position p - 1, stored at index p - 2. The pointers of position 2 are
  // not needed, since they would repeat a label already known.
  for (std::uint64_t p = n - 1; p >= 2; --p) {
    a = back[p * ll + static_cast<std::uint64_t>(a)];
    if (a < 0) return false;
    labels[p - 2] = static_cast<std::uint64_t>(a) / l;
  }
  return true;
}

}  // namespace

bool viterbiAlgorithm(const CRFCliqueSet& set, std::uint64_t classCount, std::vector<std::uint64_t>& labels) {
  return viterbiOf(set, classCount, labels);
}
bool viterbiAlgorithm(const CRFCliqueSet& set, std::uint64_t classCount,
                      std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>& labels) {
  return viterbiOf(set, classCount, labels);
}

void CRFPredictionWithStateModel::predict(KIBTableList& dataTables, InternalTable* params,
                                          const KIBTableList& resultTables) {
  const auto* model = dynamic_cast<const CRFStateModel*>(m_model.get());
  if (model == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "dynamic cast failed.");
  const CRFMeta& meta = model->getCRFMeta();
  // Copied because the thread number belongs to this call, while the model is only read here.
  CRFArgs args = model->getCRFArgs();
  args.threadNumber = readThreadNumber(params, true);

  InternalTable* data = dataTables.empty() ? nullptr : dataTables[0];
  InternalTable* result = resultTables.empty() ? nullptr : resultTables[0];
  if (data == nullptr || result == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("CRF: missing table"));
  const std::string dataName(data->getName().data(), data->getName().size());
  // The column count is tested first, so column 0 is not touched in a table without columns.
  if (data->getColumnCount() == 0 || data->getColumn(0)->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", dataName);
  if (data->getColumnCount() < 3) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", dataName);
  const std::string resultName(result->getName().data(), result->getName().size());
  if (result->getColumnCount() < 3) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", resultName);
  impl_kib::checkNulls(data);

  // The caller's table stays as passed: decoding works on a sorted copy.
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(data->sort(std::vector<KoltCommonObjects::SortKey>{{0, true}, {1, true}}));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal Table sort failed.");

  // the tokens and shapes, their features and labels in the call's allocator
  CRFData tokens(m_allocator);
  tokens.loadPredictWord(*sorted);
  tokens.knownLCWords = meta.knownLCWords;
  if (model->getCRFArgs().wordForm > 0) tokens.wordForm(args);
  CorpusFeatures features{qtk::stl_allocator<DocFeatures>(m_allocator)};
  meta.transformWords(tokens, args, features, m_allocator);

  KIB_TRACE(TRACE_KIB_CRF, 3) << "classify begin...";
  const std::uint64_t docs = features.size();
  InCall<InCall<std::uint64_t>> decoded(docs, InCall<std::uint64_t>(m_allocator), m_allocator);
  // One byte per document, so jobs that flag neighbouring documents write to separate objects.
  InCall<std::uint8_t> failed(docs, 0, m_allocator);
  const auto workers = static_cast<std::uint64_t>(std::max(1, getSysNumsCore()));
  // The smallest limit wins: 8 cores, 4 requested threads and 3 documents give 3 jobs.
  const std::uint64_t jobs =
      std::min({workers, static_cast<std::uint64_t>(std::max<std::int64_t>(1, args.threadNumber)), docs});
  const WeightView view{model->getWeights().data(), &model->offsets()};
  // Runs concurrently for different d: model and features are only read, the clique set is local,
  // and the writes go to slot d alone.
  const auto decode = [&](std::uint64_t d, std::uint64_t) {
    CRFCliqueSet set(m_allocator);
    set.getCliqueSet(view, features[d], model->assignmentMaps(), model->backgroundIndex());
    if (!viterbiAlgorithm(set, meta.classCount, decoded[d])) failed[d] = 1;
  };
  // one decoder runs on the calling thread, several in host jobs
  if (jobs == 1) {
    for (std::uint64_t d = 0; d < docs; ++d) {
      kibPollCancel();
      decode(d, 0);
    }
  } else {
    constexpr const char* kClassifyJob = "classify Job";
    runClaimedItems(docs, jobs, RangeJobTexts{kClassifyJob, fixedDetails(kClassifyJob), nullptr, &m_allocator}, decode);
  }
  // Checking in document order after all decoding makes the reported document the first failing
  // one, whichever job finished first. The number in the message counts from 1.
  for (std::uint64_t d = 0; d < docs; ++d)
    if (failed[d] != 0)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
                "document " + std::to_string(d + 1) + " has no label sequence with a finite score");
  KIB_TRACE(TRACE_KIB_CRF, 3) << "classify end...";

  // saveResult: id and position of the sorted rows, then the labels.
  const std::uint64_t rows = sorted->size64();
  for (std::size_t c = 0; c < 2; ++c)
    if (!sorted->getColumn(c)->writeTo(0, rows, *result->getColumn(c), 0))
      KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", std::string(sorted->getColumn(c)->getName()), "COL2",
                std::string(result->getColumn(c)->getName()));
  KoltCommonObjects::ColumnBase* labelColumn = result->getColumn(2);
  std::uint64_t r = 0;
  for (std::uint64_t d = 0; d < docs; ++d)
    for (const std::uint64_t label : decoded[d]) {
      // The labels of all documents, laid end to end, line up with the sorted rows copied above. A
      // label number missing from the index is written as an empty string view.
      const auto it = meta.indexLabel.find(label);
      labelColumn->set(r++, it == meta.indexLabel.end() ? std::string_view() : std::string_view(it->second));
    }
}

void predictWithModelTable(qtk::allocator& allocator, InternalTable* data, InternalTable* model, InternalTable* params,
                           InternalTable* result) {
  // the model, the predictor and the table lists in the call's allocator; a
  // model or predictor that cannot be made is the function's failure
  const auto allocationFailed = [] { KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "allocation failed."); };
  auto kept = kibAllocating([&] { return qtk::make_smart<CRFStateModel>(allocator, allocator); }, allocationFailed);
  KIBTableList models(allocator);
  models.push_back(model);
  // The model has to be filled before prediction reads its metadata, weights and background index.
  kept->process(models, params);
  qtk::smart_ptr<PredictionModel> base = kept;
  auto predictor = kibAllocating(
      [&] { return qtk::make_smart<CRFPredictionWithStateModel>(allocator, allocator, base); }, allocationFailed);
  KIBTableList results(allocator), dataTables(allocator);
  results.push_back(result);
  dataTables.push_back(data);
  predictor->predict(dataTables, params, results);
}

}  // namespace CRF
}  // namespace ZFN_KIB
