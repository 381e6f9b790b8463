/*
 * Turns table columns into the numeric feature columns of the boosted trees, once for training and
 * once for scoring. genContTab copies plain columns, expands each category column into one 0/1
 * column per dictionary entry, and codes the label from the last column. It gives every coded
 * column a name that holds the source column, its type and, for an indicator, the category.
 * loadFromIO splits these names again to find the same columns in another table, so the name
 * format is a contract between the two paths. Columns and names stay parallel by index.
 */
#include "Classification/GBDT/DataStructure/Cat2Cont.h"

#include <limits>

#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Utilities/Kits/StringKit.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {

using KoltCommonObjects::ColumnBase;

// The column types reduced to what the coding distinguishes; Invalid marks a type that cannot be a
// feature or label.
enum class GbdtColKind { Int, Double, String, Invalid };

// All floating-point types fall into one kind, so a model trained on a FLOAT column accepts a
// DOUBLE column when scoring.
GbdtColKind gbdtKindOf(const ColumnBase* col) {
  switch (col->getValueType()) {
    case KoltTypes::TYPE_INT:
      return GbdtColKind::Int;
    case KoltTypes::TYPE_DOUBLE:
    case KoltTypes::TYPE_DOUBLE_77:
    case KoltTypes::TYPE_FLOAT:
      return GbdtColKind::Double;
    case KoltTypes::TYPE_STRING:
      return GbdtColKind::String;
    default:
      return GbdtColKind::Invalid;
  }
}

// These texts are stored in the feature names and compared again by gbdtFindColumn, so changing
// one would make existing models fail to match their columns.
const char* gbdtKindName(GbdtColKind k) {
  switch (k) {
    case GbdtColKind::Int:
      return "INT";
    case GbdtColKind::Double:
      return "DOUBLE";
    case GbdtColKind::String:
      return "STRING";
    default:
      return "INVALID";
  }
}

// The text of dictionary entry id: integers in decimal.
std::string gbdtDictText(const KoltCommonObjects::ColumnDictBase& dict, int id, GbdtColKind kind) {
  // Integer entries are read as 32-bit values and turned into text, so that both kinds of category
  // can be stored in names and in the label map.
  if (kind == GbdtColKind::Int) {
    std::int32_t v = 0;
    dict.getValue(id, v);
    return std::to_string(v);
  }
  std::string s;
  dict.getValue(id, s);
  return s;
}

}  // namespace

Doubles Cat2Cont::features(const ColumnBase* col) const {
  Doubles out(col->size64(), qtk::stl_allocator<double>(*m_allocator));
  KoltUtils::BitVector nulls;
  readFeatureValues(*col, 0, out.size(), out.data(), nulls);
  return out;
}

// Tries one bulk read first and falls back to reading cell by cell when the column cannot deliver
// doubles that way. Both paths mark a missing value with NaN.
Doubles Cat2Cont::numbers(const ColumnBase* col) const {
  const std::uint64_t n = col->size64();
  constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  Doubles out(n, qtk::stl_allocator<double>(*m_allocator));
  KoltUtils::BitVector nulls;
  if (col->getNative(0, n, out.data(), sizeof(double), nulls)) {
    // After the bulk read NULL is known only from the bit vector, so those cells are overwritten;
    // a column without NULLs skips the pass.
    if (nulls.any())
      for (std::uint64_t r = 0; r < n; ++r)
        if (nulls.test(r)) out[r] = kMissing;
    return out;
  }
  // Every cell is written again here, so nothing a failed bulk read may have left in the buffer
  // survives.
  for (std::uint64_t r = 0; r < n; ++r)
    if (!col->isValid(r) || !col->get(r, out[r])) out[r] = kMissing;
  return out;
}

// Adds one column per dictionary entry, in order of entry id. For rows a, b, a the entry a gives
// 1, 0, 1 and the entry b gives 0, 1, 0. An empty dictionary adds no column.
void Cat2Cont::addIndicators(std::size_t position, const std::string& typeName) {
  const ColumnBase* col = m_input->getColumn(position);
  const KoltCommonObjects::ColumnDictBase& dict = *ZFN_KIB::kibColumnDict(*col);
  const GbdtColKind kind = gbdtKindOf(col);
  for (std::size_t id = 0; id < dict.size(); ++id) {
    const std::string value = gbdtDictText(dict, static_cast<int>(id), kind);
    // loadFromIO splits the name at this separator and refuses more than two pieces, so a category
    // holding it could not be read back.
    if (value.empty() || value.find(KIBDELIMITER) != std::string::npos)
      KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", value, "MSG",
                "a category of column " + std::string(col->getName()) + " must be non-empty and must not hold " +
                    KIBDELIMITER);
    Doubles ind(col->size64(), 0.0, qtk::stl_allocator<double>(*m_allocator));
    // Only the rows listed under the entry are set; a row listed under no entry keeps 0 in all
    // indicators of the column.
    for (std::uint32_t r : dict.rows(static_cast<int>(id))) ind[r] = 1.0;
    m_columns.push_back(std::move(ind));
    m_names.push_back(text(std::string(col->getName()) + KIBTYPEDELIMITER + typeName + KIBDELIMITER + value));
    // Repeated for each indicator, so that the origin list stays parallel to the coded columns: a
    // column at position 2 with three categories adds 2 three times.
    if (m_origin) m_origin->push_back(position);
  }
}

GBDTTask Cat2Cont::genContTab(const std::vector<std::int8_t>& categorical) {
  const std::size_t cols = m_input->getColumnCount();
  // The training rows' features (a value for each category of a category
  // column), their order by value and the rows' boosting state, about
  // 36 bytes a feature and 96 a row: asked for before the features are made.
  std::uint64_t width = 0;
  // Counts the coded columns without building them. Writing p + 1 < cols leaves out the label and
  // also holds for a table without columns, where cols - 1 would wrap around.
  for (std::size_t p = 0; p + 1 < cols; ++p) {
    const ColumnBase* col = m_input->getColumn(p);
    const GbdtColKind kind = gbdtKindOf(col);
    // A column beyond the end of the flag list counts as not flagged. Text columns are categories
    // whatever their flag says.
    const bool flagged = p < categorical.size() && categorical[p] == 1;
    width +=
        kind == GbdtColKind::String || (kind == GbdtColKind::Int && flagged) ? ZFN_KIB::kibColumnDict(*col)->size() : 1;
  }
  const std::uint64_t rows = cols == 0 ? 0 : m_input->getColumn(0)->size64();
  // For 1000 rows and 10 coded values a row this asks for 1000 * (360 + 96) = 456000 bytes. The
  // product is formed in long double, so large tables cannot overflow an integer.
  kibRequireMemory(*m_allocator, static_cast<long double>(rows) * (36.0L * static_cast<long double>(width) + 96.0L),
                   "the features of " + std::to_string(rows) + " rows (" + std::to_string(width) +
                       " values a row, a category's values one each)");
  for (std::size_t p = 0; p < cols; ++p) {
    const ColumnBase* col = m_input->getColumn(p);
    const GbdtColKind kind = gbdtKindOf(col);
    const bool flagged = p < categorical.size() && categorical[p] == 1;
    if (kind == GbdtColKind::Invalid) KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", col->getName());
    const bool isCategory = kind == GbdtColKind::String || (kind == GbdtColKind::Int && flagged);
    // The label is handled last and returns from inside the loop; its kind alone decides the task.
    if (p + 1 == cols) {
      // An integer label without a flag is a number and leads to regression, and the label map
      // stays empty.
      if (!isCategory) {
        m_labels = numbers(col);
        return GBDTTask::Regression;
      }
      const KoltCommonObjects::ColumnDictBase& dict = *ZFN_KIB::kibColumnDict(*col);
      m_labels.assign(col->size64(), 0.0);
      for (std::size_t id = 0; id < dict.size(); ++id) {
        // The dictionary id serves as the class code: the map takes code to text, and the rows of
        // that entry get the same code as their label.
        m_labelMap.emplace(text(std::to_string(id)), text(gbdtDictText(dict, static_cast<int>(id), kind)));
        for (std::uint32_t r : dict.rows(static_cast<int>(id))) m_labels[r] = static_cast<double>(id);
      }
      // The number of distinct labels selects the task: three or more give MultiClass, two or
      // fewer give Binary.
      return m_labelMap.size() > 2 ? GBDTTask::MultiClass : GBDTTask::Binary;
    }
    if (isCategory) {
      addIndicators(p, kind == GbdtColKind::String ? "STRING" : "INT");
    } else {
      m_columns.push_back(features(col));
      m_names.push_back(text(std::string(col->getName()) + KIBTYPEDELIMITER + gbdtKindName(kind)));
      if (m_origin) m_origin->push_back(p);
    }
  }
  // Reached only when the table has no columns, as the last column otherwise returns above.
  return GBDTTask::Regression;
}

namespace {

// Finds a model column by name and insists on the kind it was trained with. Only INT and STRING
// can be categories, and only INT and DOUBLE can be used as they are, which matches what
// genContTab writes.
const ColumnBase* gbdtFindColumn(const KoltCommonObjects::InternalTable* table, const std::string& name,
                                 const std::string& modelType, bool categorical) {
  const char* what = categorical ? "Categorical column " : "Continuous column ";
  const ColumnBase* col = table->findColumn(name);
  if (!col) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << what << name << " cannot be found in predict table " << table->getName();
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_COLUMN_NOT_FOUND, "COL", name, "TAB", table->getName());
  }
  const GbdtColKind kind = gbdtKindOf(col);
  const bool fits = categorical ? ((modelType == "INT" && kind == GbdtColKind::Int) ||
                                   (modelType == "STRING" && kind == GbdtColKind::String))
                                : ((modelType == "INT" && kind == GbdtColKind::Int) ||
                                   (modelType == "DOUBLE" && kind == GbdtColKind::Double));
  if (!fits) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << what << name << " is of type " << gbdtKindName(kind) << " in " << table->getName()
                                 << ", but " << modelType << " in model";
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_COLUMN_INCONSISTENT, "COL", name, "TAB", table->getName(), "TYP1",
              gbdtKindName(kind), "TYP0", modelType);
  }
  return col;
}

}  // namespace

bool Cat2Cont::loadFromIO(const ItabIO& io) {
  std::uint64_t n = 0;
  const std::int64_t start = io.readHeader("FEATURE_MAP", n);
  // A start and a count that are both zero mean the model has no such section.
  if (start == 0 && n == 0) return false;
  Texts features{qtk::stl_allocator<qtk::string>(*m_allocator)};
  if (!io.readKeys(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start) + n, features)) return false;
  // Each feature's input column (and category, for an indicator), found and
  // checked in model order; then, in the same order on the calling thread,
  // a column used as it is enters by reference and an indicator is built.
  struct Source {
    // Points into the input table, which must outlive the coder's host columns.
    const ColumnBase* col;
    // A copy, because the split pieces end with each pass of the loop that fills the list.
    qtk::string category;
    bool indicator;
  };
  qtk::vector<Source> sources{qtk::stl_allocator<Source>(*m_allocator)};
  for (const qtk::string& name : features) {
    const auto pieces = impl_kib::splitStr<false, false>(name, KIBDELIMITER);
    // One piece names a column used as it is; two pieces name a column and the category of an
    // indicator.
    if (pieces.empty() || pieces.size() > 2) return false;
    const auto colType = impl_kib::splitStr<false, false>(std::string_view(pieces[0]), KIBTYPEDELIMITER);
    // The first piece must hold exactly a column name and a type; both are needed for the lookup.
    if (colType.size() != 2) return false;
    const std::string colName(colType[0]), modelType(colType[1]);
    const ColumnBase* col = gbdtFindColumn(m_input, colName, modelType, pieces.size() == 2);
    sources.push_back(
        {col, text(pieces.size() == 2 ? std::string_view(pieces[1]) : std::string_view()), pieces.size() == 2});
    m_names.push_back(name);
  }
  // Both lists get one slot per feature, and each feature fills just one of them, so a null host
  // column tells the reader to use the built one.
  m_columns.assign(sources.size(), Doubles(qtk::stl_allocator<double>(*m_allocator)));
  m_hostColumns.assign(sources.size(), nullptr);
  for (std::size_t f = 0; f < sources.size(); ++f) {
    // Polled once per feature, so a cancelled run stops between columns and not within one.
    kibPollCancel();
    const Source& s = sources[f];
    if (!s.indicator) {
      m_hostColumns[f] = s.col;
      continue;
    }
    Doubles ind(s.col->size64(), 0.0, qtk::stl_allocator<double>(*m_allocator));
    const std::vector<std::uint32_t>* rows = nullptr;
    // A category of the model that this table lacks is no error: its indicator stays all zero. A
    // category new to the table has no indicator and leaves 0 in those of its column.
    if (ZFN_KIB::kibColumnDict(*s.col)->find(std::string_view(s.category), &rows) !=
            KoltCommonObjects::ColumnDictBase::none &&
        rows)
      for (std::uint32_t r : *rows) ind[r] = 1.0;
    m_columns[f] = std::move(ind);
  }
  // A table to score brings no labels, so each row gets a zero and the label list still matches
  // the row count.
  m_labels.assign(m_input->size64(), 0.0);
  std::uint64_t labels = 0;
  const std::int64_t labelStart = io.readHeader("LABEL_MAP", labels);
  // Only start and count both zero are refused; a section with a start but no entries passes,
  // which suits the empty map of a regression.
  if (labelStart == 0 && labels == 0) return false;
  return io.readBlock(static_cast<std::uint64_t>(labelStart), static_cast<std::uint64_t>(labelStart) + labels,
                      m_labelMap);
}

}  // namespace gbdt
}  // namespace ZFN_KIB
