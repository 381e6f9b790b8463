/*
 * Reads table rows into a document, fits or reloads scaling values for each feature, and applies
 * them in place. readData has to run first, because the scale methods take the feature count from
 * the document's first row. Fitting stores the values through writeBlock; readBlock brings them
 * back after sortTablebyId has put the table in order. They stay in rangeInfo or
 * normalizationInfo, so a later scaleRows call maps support vectors just as it mapped the data.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM_Compatible/dataReadandScale.h"

#include <cmath>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/SVM/dataReadandScale.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

[[noreturn]] void legacyReadBadTable(const InternalTable* t, const std::string& what) {
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
            "invalid SVM model table " + std::string(t->getName().data(), t->getName().size()) + ": " + what);
}

// ok turns false when a text id is not wholly a number: "12a" stops stoll after two of its three
// characters, and "abc" makes it throw. Numeric ids come back as double so that the caller can
// still see a fraction.
double legacyReadIdOf(const ColumnBase* c, std::uint64_t r, bool& ok) {
  ok = true;
  if (c->getValueType() == KoltTypes::TYPE_STRING) {
    std::string s;
    c->get(r, s);
    try {
      std::size_t used = 0;
      const long long v = std::stoll(s, &used);
      ok = used == s.size();
      return static_cast<double>(v);
    } catch (...) {
      ok = false;
      return 0;
    }
  }
  double v = 0;
  c->get(r, v);
  return v;
}

void legacyReadSetId(ColumnBase* c, std::uint64_t r, std::uint64_t id) {
  if (c->getValueType() == KoltTypes::TYPE_STRING)
    c->set(r, std::to_string(id));
  else
    c->set(r, static_cast<std::int32_t>(id));
}

void legacyReadSwapCells(ColumnBase* c, std::uint64_t a, std::uint64_t b) {
  if (c->getValueType() == KoltTypes::TYPE_STRING) {
    std::string x, y;
    c->get(a, x);
    c->get(b, y);
    c->set(a, y);
    c->set(b, x);
  } else if (c->getValueType() == KoltTypes::TYPE_INT) {
    std::int64_t x = 0, y = 0;
    c->get(a, x);
    c->get(b, y);
    c->set(a, y);
    c->set(b, x);
  } else {
    double x = 0, y = 0;
    c->get(a, x);
    c->get(b, y);
    c->set(a, y);
    c->set(b, x);
  }
}

}  // namespace

// The width comes from the first row, so the other rows must hold at least that many values.
// Emptying rowSparse leaves the dense matrix as the only filled form.
void rowsToMatrix(document& doc) {
  const auto n = static_cast<Eigen::Index>(doc.rows.size());
  const auto d = static_cast<Eigen::Index>(n > 0 ? doc.rows[0].size() : 0);
  doc.data.rowDense.resize(n, d);
  for (Eigen::Index r = 0; r < n; ++r)
    for (Eigen::Index c = 0; c < d; ++c)
      doc.data.rowDense(r, c) = doc.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  doc.data.rowSparse.resize(0, 0);
}

void CdataReadandScale::sortTablebyId(InternalTable* table) {
  const ColumnBase* ids = table->getColumn(0);
  const std::uint64_t n = ids->size64();
  // Check first: every id 1 .. n exactly once.
  std::vector<char> seen(n, 0);
  for (std::uint64_t r = 0; r < n; ++r) {
    bool ok = false;
    const double v = legacyReadIdOf(ids, r, ok);
    // NaN fails the comparison with its own floor, and the range test comes before v is cast to an
    // index below.
    if (!ok || v != std::floor(v) || v < 1 || v > static_cast<double>(n))
      legacyReadBadTable(table, "the ids must be the row numbers 1 to " + std::to_string(n));
    auto& mark = seen[static_cast<std::size_t>(v) - 1];
    if (mark) legacyReadBadTable(table, "the id " + std::to_string(static_cast<std::uint64_t>(v)) + " occurs twice");
    mark = 1;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    // Each swap puts the row with this id in its final place, so the loop ends once the row meant
    // for i arrives; the check above is what rules out endless swapping. Ids 3, 1, 2 become 2, 1,
    // 3 and then 1, 2, 3, all while i is 0.
    while (true) {
      bool ok = false;
      const auto id = static_cast<std::uint64_t>(legacyReadIdOf(table->getColumn(0), i, ok));
      if (id == i + 1) break;
      const std::uint64_t j = id - 1;
      for (std::size_t c = 1; c < table->getColumnCount(); ++c) legacyReadSwapCells(table->getColumn(c), i, j);
      const auto other = static_cast<std::uint64_t>(legacyReadIdOf(table->getColumn(0), j, ok));
      legacyReadSetId(table->getColumn(0), i, other);
      legacyReadSetId(table->getColumn(0), j, id);
    }
  }
}

void CdataReadandScale::readData(const InternalTable* table, std::uint64_t rows, int noLabel) {
  if (noLabel == 0) doc.labels.assign(rows, 0.0);
  doc.rows.assign(rows, {});
  // Without a label column the possible query-id column moves from 2 to 1. Its type alone decides:
  // text means ranking, anything else is the first feature.
  const std::size_t qidAt = static_cast<std::size_t>(2 - noLabel);
  const ColumnBase* qid = table->getColumn(qidAt);
  const bool ranking = qid != nullptr && qid->getValueType() == KoltTypes::TYPE_STRING;
  const std::size_t first = ranking ? qidAt + 1 : qidAt;
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (noLabel == 0) table->getColumn(1)->get(i, doc.labels[i]);
    if (ranking) {
      std::string s;
      qid->get(i, s);
      doc.query_ids.push_back(parseQueryId(s));
    }
    for (std::size_t c = first; c < table->getColumnCount(); ++c) {
      double v = 0;
      table->getColumn(c)->get(i, v);
      doc.rows[i].push_back(v);
    }
  }
}

void CdataReadandScale::writeNoScaling(InternalTable* table) {
  table->resize(1);
  legacyReadSetId(table->getColumn(0), 0, 1);
  table->getColumn(1)->set(0, 0.0);
}

// With two features info holds 4 values, so the table gets 6 rows: the kind, the count 2 and the
// two pairs. The resize fixes the row count, so further model rows have to be added after this
// call.
void CdataReadandScale::writeBlock(InternalTable* table, int kind, const std::vector<double>& info) {
  const std::uint64_t rows = 2 + info.size();
  table->resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) legacyReadSetId(table->getColumn(0), r, r + 1);
  table->getColumn(1)->set(0, static_cast<double>(kind));
  table->getColumn(1)->set(1, static_cast<double>(info.size() / 2));
  for (std::size_t k = 0; k < info.size(); ++k) table->getColumn(1)->set(2 + k, info[k]);
}

void CdataReadandScale::readBlock(InternalTable* table, std::vector<double>& info) {
  sortTablebyId(table);
  const ColumnBase* v = table->getColumn(1);
  double nd = -1;
  // The size test stays in double, so a huge stored count is refused before it is cast. A count of
  // 3 needs at least 8 rows.
  if (table->size64() < 2 || !v->get(1, nd) || nd < 0 || nd != std::floor(nd) ||
      2 + 2 * nd > static_cast<double>(table->size64()))
    legacyReadBadTable(table, "the scaling block is short");
  const auto n = static_cast<std::size_t>(nd);
  const std::size_t features = doc.rows.empty() ? 0 : doc.rows[0].size();
  if (n < features) legacyReadBadTable(table, "the scaling block holds fewer features than the data");
  info.assign(2 * n, 0.0);
  for (std::size_t k = 0; k < 2 * n; ++k) v->get(2 + k, info[k]);
}

// Range values win when present; mean and deviation apply only while rangeInfo is empty. With both
// empty, or for a feature beyond the stored pairs, the value stays as it is.
void CdataReadandScale::scaleRow(std::span<double> row) const {
  for (std::size_t i = 0; i < row.size(); ++i) {
    double& x = row[i];
    if (!rangeInfo.empty() && 2 * i + 1 < rangeInfo.size()) {
      const double mx = rangeInfo[2 * i], mn = rangeInfo[2 * i + 1];
      // Values outside the fitted range are clamped. With maximum 10 and minimum 2, 4 becomes 2 *
      // 2 / 8 - 1 = -0.5 and 12 becomes 1. A spread below 1e-6 leaves an in-range value unscaled,
      // which avoids dividing by almost zero.
      if (x > mx)
        x = 1;
      else if (x < mn)
        x = -1;
      else if (std::fabs(mx - mn) >= 1e-6)
        x = 2 * (x - mn) / (mx - mn) - 1;
    } else if (rangeInfo.empty() && 2 * i + 1 < normalizationInfo.size()) {
      const double sd = normalizationInfo[2 * i + 1];
      if (sd != 0) x = (x - normalizationInfo[2 * i]) / sd;
    }
  }
}

void CdataReadandScale::scale_Normalize(int mode, InternalTable* table) {
  normalizationInfo.clear();
  if (mode == 1) {
    readBlock(table, normalizationInfo);
  } else {
    const std::size_t n = doc.rows.size(), d = n > 0 ? doc.rows[0].size() : 0;
    for (std::size_t i = 0; i < d; ++i) {
      double sum = 0;
      for (const auto& row : doc.rows) sum += row[i];
      const double mean = sum / static_cast<double>(n);
      double ss = 0;
      for (const auto& row : doc.rows) ss += (row[i] - mean) * (row[i] - mean);
      // The divisor is n - 1, or 1 for a single row. That row then gives sd 0, and scaleRow leaves
      // such a feature alone.
      const double sd = std::sqrt(ss / (n > 1 ? static_cast<double>(n - 1) : 1.0));
      normalizationInfo.push_back(mean);
      normalizationInfo.push_back(sd);
    }
    writeBlock(table, 1, normalizationInfo);
  }
  scaleRows(doc.rows);
}

void CdataReadandScale::scale_Range(double, double, int mode, InternalTable* table) {
  rangeInfo.clear();
  if (mode == 1) {
    readBlock(table, rangeInfo);
  } else {
    const std::size_t d = doc.rows.empty() ? 0 : doc.rows[0].size();
    for (std::size_t i = 0; i < d; ++i) {
      double mx = doc.rows[0][i], mn = doc.rows[0][i];
      for (const auto& row : doc.rows) {
        mx = std::max(mx, row[i]);
        mn = std::min(mn, row[i]);
      }
      rangeInfo.push_back(mx);
      rangeInfo.push_back(mn);
    }
    writeBlock(table, 2, rangeInfo);
  }
  scaleRows(doc.rows);
}

}  // namespace SVM
}  // namespace ZFN_KIB
