#include "Classification/GBDT/Driver/KIBGBDTPredictDriverPop.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBDT/Booster/Learner.h"
#include "Classification/GBDT/DataStructure/Cat2Cont.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

void gbdtReadPredictArgs(const InternalTable* params, gbdt::GBDTPredictArgs& p) {
  KibParameters<int> ip(params);
  ip.registerParameter("VERBOSE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("PRED_MARGIN", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("NTREE_LIMIT", 0, new btChecker<int>(0, true));
  p.verbose = static_cast<std::uint8_t>(ip["VERBOSE"]);
  p.predMargin = static_cast<std::uint8_t>(ip["PRED_MARGIN"]);
  p.ntreeLimit = ip["NTREE_LIMIT"];
}

// Copies the data rows' ids to rows [toRow, toRow + n) of the result.
void gbdtCopyIds(const InternalTable* data, InternalTable* result, std::uint64_t toRow) {
  const KoltCommonObjects::ColumnBase* from = data->getColumn(0);
  KoltCommonObjects::ColumnBase* to = result->getColumn(0);
  const std::uint64_t n = from->size64();
  if (from->writeTo(0, n, *to, toRow)) return;
  // Ids that do not all convert to the result's kind: cell by cell.
  for (std::uint64_t r = 0; r < n; ++r) impl_kib::copyCell(from, r, to, toRow + r);
}

// One row per data row, or per data row and class (verbose), in blocks of
// one class.
void gbdtWriteResults(const InternalTable* data, InternalTable* result, const gbdt::TextMap& labels,
                      const gbdt::Doubles& preds, bool verbose, bool margins) {
  qtk::allocator& allocator = preds.get_allocator().get_allocator();
  const std::uint64_t n = data->getColumn(0)->size64();
  const std::size_t k = labels.size();
  if (k == 1) return;
  const std::size_t blocks = !verbose || k == 0 ? 1 : k;
  result->resize(blocks * n);
  for (std::size_t c = 0; c < 3; ++c) result->getColumn(c)->resize(blocks * n);
  for (std::size_t b = 0; b < blocks; ++b) gbdtCopyIds(data, result, b * n);
  KoltCommonObjects::ColumnBase* labelCol = result->getColumn(1);
  KoltCommonObjects::ColumnBase* scoreCol = result->getColumn(2);
  if (k == 0) {
    // Regression: the value as text in a default stream's form (six
    // significant digits, "%g"), no score.
    char text[64];
    for (std::uint64_t r = 0; r < n; ++r) {
      const int written = std::snprintf(text, sizeof(text), "%g", preds[r]);
      labelCol->set(r, std::string_view(text, static_cast<std::size_t>(written)));
      scoreCol->setNull(r);
    }
    return;
  }
  // Class c is written as the label map's entry for "c" (empty if none).
  qtk::vector<std::string_view> dictionary(k, qtk::stl_allocator<std::string_view>(allocator));
  for (std::size_t c = 0; c < k; ++c) {
    auto it = labels.find(std::string_view(std::to_string(c)));
    if (it != labels.end()) dictionary[c] = it->second;
  }
  qtk::vector<std::uint32_t> codes(n, qtk::stl_allocator<std::uint32_t>(allocator));
  gbdt::Doubles scores(n, qtk::stl_allocator<double>(allocator));
  for (std::size_t b = 0; b < blocks; ++b) {
    if (k == 2) {
      // With margins (PRED_MARGIN 1) class 1 starts at margin 0 and the
      // score is the margin itself.
      const double threshold = margins ? 0.0 : gbdt::kBinaryThreshold;
      for (std::uint64_t r = 0; r < n; ++r) {
        const double p = preds[r];
        const std::uint32_t c = verbose ? static_cast<std::uint32_t>(b) : (p >= threshold ? 1u : 0u);
        codes[r] = c;
        scores[r] = c == 1 || margins ? p : 1.0 - p;
      }
    } else if (verbose) {
      for (std::uint64_t r = 0; r < n; ++r) {
        codes[r] = static_cast<std::uint32_t>(b);
        scores[r] = preds[r * k + b];
      }
    } else {
      for (std::uint64_t r = 0; r < n; ++r) {
        std::size_t best = 0;
        for (std::size_t c = 1; c < k; ++c)
          if (preds[r * k + c] - gbdt::kTieEps > preds[r * k + best]) best = c;
        codes[r] = static_cast<std::uint32_t>(best);
        scores[r] = preds[r * k + best];
      }
    }
    // One bulk write per column; cell by cell where the result's kind needs it.
    if (!labelCol->setTexts(b * n, n, codes.data(), dictionary.data(), k))
      for (std::uint64_t r = 0; r < n; ++r) labelCol->set(b * n + r, dictionary[codes[r]]);
    if (!scoreCol->setNative(b * n, (b + 1) * n, scores.data(), sizeof(double)))
      for (std::uint64_t r = 0; r < n; ++r) scoreCol->set(b * n + r, scores[r]);
  }
}

}  // namespace

void gbdtPredictWithModel(const InternalTable* data, const InternalTable* params, const gbdt::ItabIO& io,
                          InternalTable* result, bool traced, qtk::allocator& allocator) {
  if (!io.readable()) {
    if (traced) {
      KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    }
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "Model row indexes");
  }
  gbdt::Cat2Cont coder(data, nullptr, allocator);
  if (!coder.loadFromIO(io)) {
    if (traced) {
      KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    }
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "Transform predict table");
  }
  const std::uint32_t threads = impl_kib::readNumThreads(params, 1.0);
  gbdt::GBDTPredictArgs predict;
  gbdtReadPredictArgs(params, predict);
  gbdt::GBDTCtrlArgs args;
  args.numThreads = static_cast<std::int32_t>(threads);
  args.predictArgs = &predict;
  gbdt::DMatrix store(std::move(coder.hostColumns()), std::move(coder.columns()), std::move(coder.labels()));
  store.init(false);
  gbdt::LearnerImpl learner(&store, allocator);
  learner.load(io, args);
  // The label map must match the learner's classes.
  const std::size_t k = coder.labelMap().size();
  if (!(k == args.numClass || (k == 0 && args.numClass <= 1)) || k == 1) {
    if (traced) {
      KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    }
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "LABEL_MAP does not match the classes");
  }
  gbdt::Doubles preds{qtk::stl_allocator<double>(allocator)};
  learner.predict(store, preds, predict.predMargin != 0, static_cast<std::uint32_t>(predict.ntreeLimit));
  // One value per row, or one per row and class: the output groups must
  // match the label map.
  if (preds.size() != data->getColumn(0)->size64() * (k >= 3 ? k : 1)) {
    if (traced) {
      KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    }
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "output groups do not match the classes");
  }
  gbdtWriteResults(data, result, coder.labelMap(), preds, predict.verbose != 0, predict.predMargin != 0);
}

void KIBGBDTPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "GBDT prediction starts ...";
  if (m_data->getColumnCount() == 0 || m_data->getColumn(0)->size64() == 0) return;
  TableVerifier v("[IS][IdS]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("ISS");
  v.verify(m_model);
  v.setRegExp("[IS]Sd");
  v.verify(m_result);
  // No node of its own: the prediction works in the library's allocator.
  qtk::allocator& allocator = getGlobalKIBAllocator();
  const gbdt::ItabIO io(m_model, allocator);
  gbdtPredictWithModel(m_data, m_params, io, m_result, true, allocator);
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "GBDT prediction completes.";
}

}  // namespace ZFN_KIB
