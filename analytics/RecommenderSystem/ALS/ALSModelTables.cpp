/*
 * Turns a trained ALS model into its output tables and reads the metadata and factors back.
 * Writers size the columns first and then number the key column from 0, and the readers place
 * content by that key. Reading takes two steps: readALSMetadata joins the text pieces and yields
 * three counts, which readALSFactorTable needs to check the table size and to split the flat
 * factor list into U and V. The counts are not range-checked on the first step; the second refuses
 * any below 1.
 */
#include "RecommenderSystem/ALS/ALSModelTables.h"

#include <cmath>
#include <cstdint>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string alsTableName(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

void alsResizeColumns(InternalTable* table, std::uint64_t rows) {
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) table->getColumn(c)->resize(rows);
}

// Both paths end in a raise. The callers depend on that: after a failed test they go straight on
// to use the index or the parsed root, with no else branch.
[[noreturn]] void alsRaiseReader(ALSReader reader, const std::string& text) {
  if (reader == ALSReader::Predict) {
    KIB_TRACE(TRACE_KIB_ALSPREDICT, 1) << text;
    KIB_RAISE(ERR_KIB_ALSPREDICT_ERROR, "ERROR", text);
  }
  KIB_TRACE(TRACE_KIB_CREATE_KIB_MODEL_STATE, 1) << text;
  KIB_RAISE(ERR_KIB_ALS_STATEMODEL_ERROR, "ERROR", text);
}

[[noreturn]] void alsRaiseModel(const std::string& text) {
  KIB_TRACE(TRACE_KIB_ALSPREDICT, 1) << text;
  KIB_RAISE(ERR_KIB_ALS_MODEL_ERROR, "ERROR", text);
}

}  // namespace

std::string alsMetadataText(const ALSMetadataCounts& counts, const ALSModelParameter& p) {
  Json::Value v(Json::objectValue);
  v["sample_number"] = counts.sampleNumber;
  v["valid_sample_number"] = counts.validSampleNumber;
  v["user_number"] = counts.userNumber;
  v["item_number"] = counts.itemNumber;
  v["factor_number"] = p.factorNumber;
  v["regularization"] = p.regularization;
  v["seed"] = static_cast<Json::UInt>(p.seed);
  v["max_iteration"] = p.maxIteration;
  v["exit_threshold"] = p.exitThreshold;
  v["exit_interval"] = p.exitInterval;
  v["implicit_train"] = p.implicitTrain;
  v["alpha"] = p.alpha;
  const bool cg = p.linearSystemSolver == ALSModelParameter::CONJUGATE_GRADIENT_SOLVER;
  v["linear_system_solver"] = cg ? "cg" : "cholesky";
  // Written only for the conjugate gradient solver, so a reader of the text must expect the member
  // to be absent for cholesky. In contrast, alpha is written even when training is not implicit.
  if (cg) v["cg_max_iteration"] = p.cgMaxIteration;
  return ModelTextWriter::writeJson(v, true);
}

void writeALSModelMetadataTable(InternalTable* table, const std::string& text) {
  // Rounds up: 5000 characters take one row, 5001 take two, and an empty text takes none.
  const std::size_t rows = (text.size() + kALSMetadataPiece - 1) / kALSMetadataPiece;
  alsResizeColumns(table, rows);
  for (std::size_t r = 0; r < rows; ++r) {
    table->getColumn(0)->set(r, static_cast<std::int32_t>(r));
    // substr cuts the last piece to what is left, so the second row of a 5001-character text holds
    // a single character.
    table->getColumn(1)->set(r, std::string_view(text).substr(r * kALSMetadataPiece, kALSMetadataPiece));
  }
}

void writeALSModelMapTable(InternalTable* table, const qtk::vector<qtk::string>& users,
                           const qtk::vector<qtk::string>& items) {
  const std::size_t nUser = users.size();
  alsResizeColumns(table, nUser + items.size());
  for (std::size_t u = 0; u < nUser; ++u) {
    table->getColumn(0)->set(u, static_cast<std::int32_t>(u));
    table->getColumn(1)->set(u, std::string_view(users[u]));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Item numbering continues after the users: with 3 users, item 0 is stored under ID 3.
    // ALSPredictIdMaps::load undoes this by subtracting nUser, so the two must change together.
    table->getColumn(0)->set(nUser + i, static_cast<std::int32_t>(nUser + i));
    table->getColumn(1)->set(nUser + i, std::string_view(items[i]));
  }
}

void writeALSModelFactorsTable(InternalTable* table, const ALSFactorMatrix& U, const ALSFactorMatrix& V) {
  const Eigen::Index k = U.rows();
  // Number of U's elements, which is also the row where V begins. With 2 factors, 3 users and 1
  // item, U fills rows 0 to 5 and V rows 6 and 7.
  const std::uint64_t userCells = static_cast<std::uint64_t>(k * U.cols());
  const std::uint64_t rows = userCells + static_cast<std::uint64_t>(V.rows() * V.cols());
  alsResizeColumns(table, rows);
  ColumnBase* ids = table->getColumn(0);
  ColumnBase* values = table->getColumn(1);
  std::vector<std::int32_t> idBuf(rows);
  std::vector<double> valueBuf(rows);
  for (std::uint64_t r = 0; r < rows; ++r) idBuf[r] = static_cast<std::int32_t>(r);
  // Column-major storage: element (f, u) sits at k x u + f.
  std::copy(U.data(), U.data() + userCells, valueBuf.begin());
  std::copy(V.data(), V.data() + (rows - userCells), valueBuf.begin() + static_cast<std::ptrdiff_t>(userCells));
  // A bulk write of each column is tried first. If either is refused, both columns are written
  // cell by cell, which simply writes the same values again where the bulk write had worked.
  if (!ids->setNative(0, rows, idBuf.data(), sizeof(std::int32_t)) ||
      !values->setNative(0, rows, valueBuf.data(), sizeof(double))) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      ids->set(r, idBuf[r]);
      values->set(r, valueBuf[r]);
    }
  }
}

void writeALSIterInfoTable(InternalTable* table, int exitInterval, int iterationCount, const qtk::vector<double>& costs,
                           const qtk::vector<double>& rmses) {
  // The shorter list sets the row count, so neither is read past its end.
  const std::size_t n = std::min(costs.size(), rmses.size());
  alsResizeColumns(table, n);
  for (std::size_t r = 0; r < n; ++r) {
    // Each entry but the last stands at a multiple of the exit interval, while the last takes the
    // iteration at which training ended. With an interval of 5, 12 iterations and 3 entries, the
    // rows read 5, 10 and 12.
    const std::int64_t iteration = r + 1 < n
                                       ? static_cast<std::int64_t>(exitInterval) * static_cast<std::int64_t>(r + 1)
                                       : static_cast<std::int64_t>(iterationCount);
    table->getColumn(0)->set(r, iteration);
    table->getColumn(1)->set(r, costs[r]);
    table->getColumn(2)->set(r, rmses[r]);
  }
}

ALSModelSizes readALSMetadata(const InternalTable* metadata, ALSReader reader) {
  const std::uint64_t rows = metadata->size64();
  // One slot per row is enough, because an accepted index is below the row count and occurs once.
  // The pieces are joined only after all rows are read.
  std::vector<std::string> slots(rows);
  std::vector<bool> filled(rows, false);
  const ColumnBase* index = metadata->getColumn(0);
  const ColumnBase* content = metadata->getColumn(1);
  std::string piece;
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::int64_t at = 0;
    // A row with a null in either column is skipped; its slot stays empty and adds nothing to the
    // joined text.
    if (!index->get(r, at) || !content->get(r, piece)) continue;
    if (at < 0 || static_cast<std::uint64_t>(at) >= rows)
      alsRaiseReader(reader, "ROW_INDEX " + std::to_string(at) + " of the model metadata lies outside 0 to " +
                                 std::to_string(rows - 1) + ".");
    if (filled[static_cast<std::size_t>(at)])
      alsRaiseReader(reader, "ROW_INDEX " + std::to_string(at) + " of the model metadata occurs twice.");
    filled[static_cast<std::size_t>(at)] = true;
    slots[static_cast<std::size_t>(at)] = piece;
  }
  std::string text;
  for (const std::string& s : slots) text += s;
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root) || !root.isObject())
    alsRaiseReader(reader, "parse Json model metadata failed.");
  // An absent member gives 0, which readALSFactorTable later refuses, whereas a member that is
  // present but is no whole number in int range raises here.
  auto count = [&](const char* name) {
    const Json::Value* v = jsonMember(root, name);
    if (v == nullptr) return 0;
    if (!v->isIntegral() || !v->isInt()) alsRaiseReader(reader, "parse Json model metadata failed.");
    return v->asInt();
  };
  ALSModelSizes s;
  s.nUser = count("user_number");
  s.nItem = count("item_number");
  s.nFactor = count("factor_number");
  return s;
}

void readALSFactorTable(const InternalTable* factors, int nUser, int nItem, int nFactor, ALSModel<int>& model) {
  if (nItem < 1 || nFactor < 1 || nUser < 1)
    alsRaiseModel("Expected: nUser > 0 && nItem > 0 && nFactor > 0. Actual: nUser = " + std::to_string(nUser) +
                  ", nItem = " + std::to_string(nItem) + ", nFactor = " + std::to_string(nFactor) + ".");
  // Computed in 64 bits, since the product of counts that each fit an int may not. For 3 users, 1
  // item and 2 factors it is 8.
  const std::int64_t product = (static_cast<std::int64_t>(nUser) + nItem) * nFactor;
  const std::uint64_t rows = factors->size64();
  if (static_cast<std::int64_t>(rows) != product)
    alsRaiseModel(
        "Size of table " + alsTableName(factors) +
        " should be equal to the product of (nUser + nItem) * nFactor, where nUser = " + std::to_string(nUser) +
        ", nItem = " + std::to_string(nItem) + ", and nFactor = " + std::to_string(nFactor) +
        ". Expected: " + std::to_string(product) + ", actual: " + std::to_string(rows) + ".");
  // Must come before the fill loop, which writes through raw data pointers into storage of exactly
  // this size.
  model.resizeFactors(nFactor, nUser, nItem);
  ALSFactorMatrix& U = model.mutableU();
  ALSFactorMatrix& V = model.mutableV();
  // Marks the elements already filled. As the row count equals the number of elements, ids that
  // are all in range and never repeated must cover each element, so no separate search for gaps is
  // needed after the loop.
  std::vector<bool> set(static_cast<std::size_t>(product), false);
  const ColumnBase* ids = factors->getColumn(0);
  const ColumnBase* values = factors->getColumn(1);
  const std::int64_t userCells = static_cast<std::int64_t>(nUser) * nFactor;
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::int64_t id = 0;
    double value = 0;
    if (!ids->get(r, id) || !values->get(r, value)) alsRaiseModel("Table " + alsTableName(factors) + " holds a null.");
    // a factor that is not finite leaves every prediction of its user or
    // item NULL: refused, naming its cell
    if (!std::isfinite(value)) raiseNonFiniteCell(*factors, 1, r, value);
    // A negative FACTOR_ID addresses no element: the checked element access
    // reports it as the matrix library's error.
    if (id < 0) U(static_cast<Eigen::Index>(id % nFactor), static_cast<Eigen::Index>(id / nFactor)) = value;
    // In a table of the right size an id beyond the matrices or a repeated
    // one leaves some element without its value: refused rather than scored.
    if (id < 0 || id >= product)
      alsRaiseModel("FACTOR_ID " + std::to_string(id) + " of table " + alsTableName(factors) + " lies outside 0 to " +
                    std::to_string(product - 1) + ".");
    if (set[static_cast<std::size_t>(id)])
      alsRaiseModel("FACTOR_ID " + std::to_string(id) + " occurs twice in table " + alsTableName(factors) + ".");
    set[static_cast<std::size_t>(id)] = true;
    // The id is the offset in column-major storage. With 2 factors and 3 users, id 5 is factor 1
    // of user 2 in U, and id 7 is offset 1 in V, factor 1 of item 0. data() does no bounds check,
    // so the range test above has to stay ahead of these writes.
    if (id < userCells)
      U.data()[id] = value;
    else
      V.data()[id - userCells] = value;
  }
}

}  // namespace ZFN_KIB
