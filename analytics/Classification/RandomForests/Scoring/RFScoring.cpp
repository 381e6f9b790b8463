#include "Classification/RandomForests/Scoring/RFScoring.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Classification/RandomForests/DataContainer/RFData.h"
#include "services/kibRunItems.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Classification/RandomForests/Scoring/RFModelTable.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "Utilities/PMML/Pmml.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {
namespace rf {

RFParsedForest::RFParsedForest(qtk::allocator& allocator)
    : predictors(qtk::stl_allocator<Predictor>(allocator)),
      classLabels(qtk::stl_allocator<qtk::string>(allocator)),
      trees(qtk::stl_allocator<std::unique_ptr<PdTreeModel>>(allocator)),
      flatTrees(qtk::stl_allocator<RFFlatTree>(allocator)),
      nodeScores(qtk::stl_allocator<RFNodeScores>(allocator)) {}
RFParsedForest::~RFParsedForest() = default;
RFParsedForest::RFParsedForest(RFParsedForest&&) noexcept = default;
RFParsedForest& RFParsedForest::operator=(RFParsedForest&&) noexcept = default;

namespace {

[[noreturn]] void rfInvalidModel(const std::string& why) {
  KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1) << "invalid forest model: " << why;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
}

bool rfParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && errno != ERANGE;
}

std::unique_ptr<PdTreeModel> rfParseText(std::string_view text, qtk::allocator& allocator) {
  const auto [digit, hint] = DT::getPmmlInfo(text);
  if (digit != 0 && digit != 1) rfInvalidModel("unknown naming version");
  auto model = std::make_unique<PdTreeModel>(digit, allocator);
  model->parsePmml(text, rfDepthAllowance(hint));
  return model;
}

std::string rfText(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  t->getColumn(col)->get(row, s);
  return s;
}

}  // namespace

RFScoreArgs readScoreArgs(const InternalTable* params) {
  RFScoreArgs a;
  const int start = getSysNumsCore() + 1;
  a.threadNumber = start;
  if (params == nullptr) return a;
  std::map<std::string, std::uint64_t> first;
  kibTraceParameterLookup("THREAD_RATIO", 2, params);
  for (const char* name : {"VERBOSE", "MISSING_REPLACEMENT", "BLOCK_SIZE"}) kibTraceParameterLookup(name, 1, params);
  for (std::uint64_t r = 0; r < params->size64() && first.size() < 4; ++r) {
    if (params->getColumn(0)->isNull(r)) continue;
    const std::string name = rfText(params, 0, r);
    if (name == "THREAD_RATIO" || name == "VERBOSE" || name == "MISSING_REPLACEMENT" || name == "BLOCK_SIZE")
      first.emplace(name, r);
  }
  auto intOf = [&](const char* name, std::int32_t& out) {
    auto it = first.find(name);
    if (it == first.end() || params->getColumn(1)->isNull(it->second)) return false;
    params->getColumn(1)->get(it->second, out);
    return true;
  };
  if (auto it = first.find("THREAD_RATIO"); it != first.end() && !params->getColumn(2)->isNull(it->second)) {
    double ratio = 0.0;
    params->getColumn(2)->get(it->second, ratio);
    if (ratio >= 0.0 && ratio < 1.0) a.threadNumber = static_cast<std::int32_t>(start * ratio);
  }
  a.threadNumber = std::max(1, a.threadNumber);
  if (intOf("VERBOSE", a.verbose) && a.verbose != 0 && a.verbose != 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "VERBOSE should be either 0 or 1");
  if (intOf("MISSING_REPLACEMENT", a.missingReplacement) && a.missingReplacement != 1 && a.missingReplacement != 2)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "MISSING_REPLACEMENT should be either 1 or 2");
  if (intOf("BLOCK_SIZE", a.blockSize) && a.blockSize < 0) a.blockSize = 0;
  return a;
}

RFModelTexts readModelTexts(const InternalTable* model, qtk::allocator& allocator) {
  if (model->size64() < 2) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", model->getName());
  struct Row {
    std::int64_t id = 0;
    std::uint64_t row = 0;
    std::uint64_t bytes = 0;  // of its text piece
  };
  const std::uint64_t rows = model->size64();
  kibRequireMemory(allocator, static_cast<long double>(rows) * sizeof(Row),
                   "the order of the " + std::to_string(rows) + " model rows");
  qtk::vector<Row> order{qtk::stl_allocator<Row>(allocator)};
  order.reserve(static_cast<std::size_t>(rows));
  qtk::string piece{qtk::stl_allocator<char>(allocator)};
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < 3; ++c)
      if (model->getColumn(c)->isNull(r)) rfInvalidModel("null cell");
    std::int64_t id = 0;
    model->getColumn(0)->get(r, id);
    model->getColumn(2)->get(r, piece);
    order.push_back({id, r, piece.size()});
  }
  std::sort(order.begin(), order.end(),
            [](const Row& a, const Row& b) { return a.id != b.id ? a.id < b.id : a.row < b.row; });
  // the texts' sizes, then the texts: a run of rows of one tree index is one text
  qtk::vector<std::uint64_t> sizes{qtk::stl_allocator<std::uint64_t>(allocator)};
  std::int64_t current = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::int64_t tree = 0;
    model->getColumn(1)->get(order[i].row, tree);
    if (i > 0 && order[i].id == order[i - 1].id) rfInvalidModel("repeated row ID");
    if (i == 0) {
      if (tree != kRfHeaderTreeIndex) rfInvalidModel("the first rows are not the header");
      sizes.push_back(0);
    } else if (tree != current) {
      if (tree != static_cast<std::int64_t>(sizes.size()) - 1) rfInvalidModel("tree indexes not 0, 1, 2, ...");
      sizes.push_back(0);
    }
    current = tree;
    sizes.back() += order[i].bytes;
  }
  if (sizes.size() < 2) rfInvalidModel("no tree");
  long double bytes = static_cast<long double>(sizes.size()) * sizeof(qtk::string);
  for (std::uint64_t n : sizes) bytes += static_cast<long double>(n);
  kibRequireMemory(allocator, bytes, "the " + std::to_string(sizes.size()) + " texts of the model table");
  RFModelTexts texts{qtk::stl_allocator<qtk::string>(allocator)};
  texts.reserve(sizes.size());
  current = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::int64_t tree = 0;
    model->getColumn(1)->get(order[i].row, tree);
    if (i == 0 || tree != current) {
      texts.emplace_back(qtk::stl_allocator<char>(allocator));
      texts.back().reserve(static_cast<std::size_t>(sizes[texts.size() - 1]));
    }
    current = tree;
    model->getColumn(2)->get(order[i].row, piece);
    texts.back() += piece;
  }
  return texts;
}

namespace {

// A tree must score the forest's kind and test only the header's fields.
void rfCheckTree(const RFParsedForest& forest, const PdTreeModel& t) {
  const std::string& function = t.m_common->m_model.m_functionName;
  if (function != (forest.classification() ? "classification" : "regression"))
    rfInvalidModel("tree function does not match the header");
  if (t.m_root == nullptr) rfInvalidModel("tree without nodes");
  for (const VariableDescription& v : t.m_variables.variables) {
    const auto it = std::find_if(forest.predictors.begin(), forest.predictors.end(),
                                 [&](const RFParsedForest::Predictor& p) { return p.name == v.name; });
    if (it == forest.predictors.end() || it->dataType != v.dataType) rfInvalidModel("tree tests an unknown field");
  }
}

// The predictor position of each variable of a checked tree.
qtk::vector<unsigned> rfPositions(const RFParsedForest& forest, const PdTreeModel& tree, qtk::allocator& allocator) {
  qtk::vector<unsigned> positions{qtk::stl_allocator<unsigned>(allocator)};
  positions.reserve(tree.m_variables.variables.size());
  for (const VariableDescription& v : tree.m_variables.variables) {
    unsigned pos = 0;
    while (forest.predictors[pos].name != v.name) ++pos;
    positions.push_back(pos);
  }
  return positions;
}

// The forest's predictors and kind, as the tree reader checks a tree against them.
RFTreeReadFields rfReadFields(const RFParsedForest& forest, qtk::allocator& allocator) {
  RFTreeReadFields fields(allocator);
  fields.names.reserve(forest.predictors.size());
  fields.types.reserve(forest.predictors.size());
  for (const RFParsedForest::Predictor& p : forest.predictors) {
    fields.names.push_back(p.name);
    fields.types.push_back(p.dataType);
  }
  fields.classification = forest.classification();
  return fields;
}

// A checked tree compiled into `flat` (left empty where the compiler does
// not cover it).
void rfFlatten(const RFParsedForest& forest, const RFTreeReadFields& fields, const PdTreeModel& tree, RFFlatTree& flat,
               qtk::allocator& allocator) {
  kibRequireMemory(allocator, static_cast<long double>(RFFlatTree::bytesFor(tree.m_nodes.size())),
                   "a compiled tree of " + std::to_string(tree.m_nodes.size()) + " nodes");
  flat.build(tree, rfPositions(forest, tree, allocator), fields.types);
}

}  // namespace

RFParsedForest parseForest(const RFModelTexts& texts, int threads, qtk::allocator& allocator, bool parseTrees) {
  RFParsedForest forest(allocator);
  const std::unique_ptr<PdTreeModel> header = rfParseText(texts.front(), allocator);
  const PmmlDataDictionary& dict = header->m_common->m_dataDictionary;
  const int fields = dict.fieldCount();
  if (fields < 2) rfInvalidModel("fewer than two data fields");
  std::vector<PmmlValue> values;
  const PmmlDataFieldBase* target = dict.getField(fields - 1);
  if (target == nullptr || !target->getValues(values)) rfInvalidModel("target field without values");
  std::size_t classes = 0;
  if (target->m_optype == static_cast<int>(RFFieldKind::Categorical)) {
    double count = 0.0;
    if (values.empty() || !rfParseDouble(values[0].m_value, count) || count < 1 || count != std::floor(count) ||
        values.size() != static_cast<std::size_t>(count) + 1)
      rfInvalidModel("class list does not match its count");
    classes = static_cast<std::size_t>(count);
    forest.classLabels.reserve(classes);
    for (std::size_t k = 1; k <= classes; ++k)
      forest.classLabels.emplace_back(std::string_view(values[k].m_value), qtk::stl_allocator<char>(allocator));
  }
  const std::size_t groups = std::max<std::size_t>(1, classes);
  for (int j = 0; j + 1 < fields; ++j) {
    const PmmlDataFieldBase* f = dict.getField(j);
    values.clear();
    if (f == nullptr) rfInvalidModel("missing predictor");
    f->getValues(values);  // a field without values may read as one over intervals: no fill values
    RFParsedForest::Predictor p(allocator);
    p.name.assign(f->m_name);
    p.optype = f->m_optype;
    p.dataType = f->m_dataType;
    if (p.dataType != static_cast<int>(RFDataType::String) && p.dataType != static_cast<int>(RFDataType::Integer) &&
        p.dataType != static_cast<int>(RFDataType::Double))
      rfInvalidModel("unknown data type");
    if (!values.empty() && values.size() != groups) rfInvalidModel("fill values do not match the classes");
    for (const PmmlValue& v : values) {
      double x = 0.0;
      if (p.dataType != static_cast<int>(RFDataType::String) && !rfParseDouble(v.m_value, x))
        rfInvalidModel("fill value is not a number");
      p.fills.emplace_back(std::string_view(v.m_value), qtk::stl_allocator<char>(allocator));
    }
    forest.predictors.push_back(std::move(p));
  }
  if (!parseTrees) {
    forest.treeTexts = &texts;
    return forest;
  }
  const std::size_t trees = texts.size() - 1;
  forest.trees.resize(trees);
  forest.flatTrees.reserve(trees);
  forest.nodeScores.reserve(trees);
  for (std::size_t k = 0; k < trees; ++k) {
    forest.flatTrees.emplace_back(allocator);
    forest.nodeScores.emplace_back(allocator);
  }
  // the texts the tree reader does not take are parsed (and checked) as before
  const RFTreeReadFields readFields = rfReadFields(forest, allocator);
  // min(threads, trees) jobs in the parallel context claim the trees one at
  // a time; each parses its trees (reading them into its own lists) and
  // compiles those that pass the check. A tree that fails it is raised after
  // the jobs, the first in tree order.
  qtk::vector<std::exception_ptr> refused(trees, nullptr, qtk::stl_allocator<std::exception_ptr>(allocator));
  const std::uint64_t jobs = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, threads)), trees);
  qtk::vector<RFTreeReadLists> lists{qtk::stl_allocator<RFTreeReadLists>(allocator)};
  lists.reserve(static_cast<std::size_t>(jobs));
  for (std::uint64_t j = 0; j < jobs; ++j) lists.emplace_back(allocator);
  runClaimedItems(trees, jobs, namedJob("RFScoring::DeserialiseJob"), [&](std::uint64_t k, std::uint64_t job) {
    if (rfReadTree(texts[k + 1], readFields, lists[static_cast<std::size_t>(job)], forest.flatTrees[k],
                   forest.nodeScores[k]))
      return;
    forest.trees[k] = rfParseText(texts[k + 1], allocator);
    try {
      rfCheckTree(forest, *forest.trees[k]);
    } catch (...) {
      refused[k] = std::current_exception();
      return;
    }
    rfFlatten(forest, readFields, *forest.trees[k], forest.flatTrees[k], allocator);
  });
  for (const std::exception_ptr& e : refused)
    if (e) std::rethrow_exception(e);
  return forest;
}

namespace {

// The scoring container: the predictor columns of the rows of one pass
// (RFScoreColumns), named in the request for its memory.
constexpr const char* kRfScoringContainer = "ScoringData";

// One predictor column of the rows to score, typed as the model declares it
// (in the call's allocator).
struct RFScoreColumn {
  explicit RFScoreColumn(qtk::allocator& allocator)
      : text(qtk::stl_allocator<std::string>(allocator)),
        integer(qtk::stl_allocator<int>(allocator)),
        number(qtk::stl_allocator<double>(allocator)),
        null(qtk::stl_allocator<std::uint8_t>(allocator)) {}

  RFDataType type = RFDataType::String;
  qtk::vector<std::string> text;
  qtk::vector<int> integer;
  qtk::vector<double> number;
  qtk::vector<std::uint8_t> null;

  // The bytes one row takes in a column of type t (a text's characters past
  // the string's own buffer aside).
  static std::size_t rowBytes(RFDataType t) {
    return sizeof(std::uint8_t) + (t == RFDataType::String    ? sizeof(std::string)
                                   : t == RFDataType::Integer ? sizeof(int)
                                                              : sizeof(double));
  }
  std::size_t size() const { return null.size(); }
  void reserve(std::size_t rows) {
    null.reserve(rows);
    if (type == RFDataType::String) text.reserve(rows);
    if (type == RFDataType::Integer) integer.reserve(rows);
    if (type == RFDataType::Double) number.reserve(rows);
  }
  void appendFrom(std::size_t row) {
    null.push_back(null[row]);
    if (type == RFDataType::String) text.push_back(text[row]);
    if (type == RFDataType::Integer) integer.push_back(integer[row]);
    if (type == RFDataType::Double) number.push_back(number[row]);
  }
  void setFill(std::size_t row, const qtk::string& fill) {
    null[row] = 0;
    if (type == RFDataType::String) text[row].assign(fill.data(), fill.size());
    if (type == RFDataType::Integer) integer[row] = static_cast<int>(std::strtod(fill.c_str(), nullptr));
    if (type == RFDataType::Double) number[row] = std::strtod(fill.c_str(), nullptr);
  }
  void appendFill(const qtk::string& fill) {
    null.push_back(0);
    text.emplace_back();
    integer.push_back(0);
    number.push_back(0.0);
    if (type != RFDataType::String) text.pop_back();
    if (type != RFDataType::Integer) integer.pop_back();
    if (type != RFDataType::Double) number.pop_back();
    setFill(size() - 1, fill);
  }
};

using RFScoreColumns = qtk::vector<RFScoreColumn>;

class RFScoreSource : public PdTreeDataSource {
public:
  explicit RFScoreSource(const RFScoreColumns& columns) : m_columns(columns) {}
  unsigned columnCount() const override { return static_cast<unsigned>(m_columns.size()); }
  const void* get(unsigned column, unsigned row) const override {
    const RFScoreColumn& c = m_columns[column];
    if (c.null[row]) return nullptr;
    if (c.type == RFDataType::String) return &c.text[row];
    if (c.type == RFDataType::Integer) return &c.integer[row];
    return &c.number[row];
  }

private:
  const RFScoreColumns& m_columns;
};

const char* rfTypeText(int modelType) {
  switch (modelType) {
    case 0:
      return "String";
    case 1:
      return "Integer";
    case 3:
      return "Double";
    default:
      return "$UNKNOW$";
  }
}

const char* rfColumnTypeText(int hostType) {
  if (hostType == KoltTypes::TYPE_STRING) return "String";
  if (hostType == KoltTypes::TYPE_DOUBLE) return "Double";
  if (hostType == KoltTypes::TYPE_INT) return "Integer";
  return "$UNKNOW$";
}

// Rows [first, end) of one data column as the model types it.
void rfReadColumn(const KoltCommonObjects::ColumnBase& c, std::uint64_t first, std::uint64_t end, RFScoreColumn& col) {
  const std::size_t n = static_cast<std::size_t>(end - first);
  col.null.assign(n, 0);
  if (col.type == RFDataType::String) col.text.resize(n);
  if (col.type == RFDataType::Integer) col.integer.resize(n);
  if (col.type == RFDataType::Double) col.number.resize(n);
  if (col.type != RFDataType::String) {
    KoltUtils::BitVector nulls;
    void* buffer = col.type == RFDataType::Integer ? static_cast<void*>(col.integer.data())
                                                   : static_cast<void*>(col.number.data());
    if (c.getNative(first, end, buffer, col.type == RFDataType::Integer ? sizeof(std::int32_t) : sizeof(double),
                    nulls)) {
      if (nulls.any())
        for (std::size_t r = 0; r < n; ++r) col.null[r] = nulls.test(r) ? 1 : 0;
      return;
    }
  }
  for (std::size_t r = 0; r < n; ++r) {
    if (c.isNull(first + r)) {
      col.null[r] = 1;
      continue;
    }
    if (col.type == RFDataType::String) c.get(first + r, col.text[r]);
    if (col.type == RFDataType::Integer) c.get(first + r, col.integer[r]);
    if (col.type == RFDataType::Double) c.get(first + r, col.number[r]);
  }
}

// The predictor columns of rows [first, end), read side by side in host jobs.
// Once the columns match the model, the memory of the loaded rows is asked
// for first: their cells and `otherRowBytes` a row for the rest of the pass
// (`what` names the pass).
RFScoreColumns rfLoadRows(const RFParsedForest& forest, const InternalTable* data, std::uint64_t first,
                          std::uint64_t end, std::uint32_t threads, std::size_t otherRowBytes, const std::string& what,
                          qtk::allocator& allocator) {
  const std::size_t p = data->getColumnCount() - 1, q = forest.predictors.size();
  if (p != q)
    KIB_RAISE(ERR_KIB_CLASSIFY_TAB_NO_MATCH, "APPEND",
              "the training table has " + std::to_string(q) + " active attributes, but the predictive table has " +
                  std::to_string(p) + " ones!\n");
  RFScoreColumns columns = RFScoreColumns(qtk::stl_allocator<RFScoreColumn>(allocator));
  columns.reserve(p);
  long double rowBytes = static_cast<long double>(otherRowBytes);
  for (std::size_t i = 0; i < p; ++i) {
    const KoltCommonObjects::ColumnBase* c = data->getColumn(i + 1);
    const std::string expected = rfTypeText(forest.predictors[i].dataType);
    const std::string actual = rfColumnTypeText(c->getValueType());
    if (expected != actual)
      KIB_RAISE(ERR_KIB_CLASSIFY_DATA_MISMATCH, "FTYP", expected, "COL", c->getName(), "CTYP", actual);
    columns.emplace_back(allocator);
    columns[i].type = static_cast<RFDataType>(forest.predictors[i].dataType);
    rowBytes += static_cast<long double>(RFScoreColumn::rowBytes(columns[i].type));
  }
  kibRequireMemory(allocator, rowBytes * static_cast<long double>(end - first), what);
  // The copy of the scoring container: column after column on one thread,
  // else min(columns, threads) jobs of its job context claim the columns.
  const auto read = [&](std::uint32_t i) { rfReadColumn(*data->getColumn(i + 1), first, end, columns[i]); };
  if (threads < 2) {
    for (std::uint32_t i = 0; i < p; ++i) read(i);
  } else {
    kibRunItems(KibJobTexts{"KIB_KIBDataContainer_Accept", "KIB_KIBDataContainer_Accept", ""}, threads,
                static_cast<std::uint32_t>(p), allocator, read);
  }
  return columns;
}

// The copies null filling made: for each loaded row with copies (ascending)
// its copy rows (ascending), in the call's allocator.
struct RFNullRowCopies {
  explicit RFNullRowCopies(qtk::allocator& allocator)
      : origins(qtk::stl_allocator<std::uint32_t>(allocator)),
        starts(qtk::stl_allocator<std::uint32_t>(allocator)),
        rows(qtk::stl_allocator<std::uint32_t>(allocator)) {}
  qtk::vector<std::uint32_t> origins;  // the loaded rows with copies
  qtk::vector<std::uint32_t> starts;   // per origin its first copy in `rows`, then the end
  qtk::vector<std::uint32_t> rows;
  std::size_t size() const noexcept { return origins.size(); }
};

// Fills the nulls with the class fill values, adding copies of each row with
// nulls (one per class, or per combination of classes in mode 1). The
// copies are counted first and their memory asked for: their cells,
// `otherRowBytes` each for the rest of the pass, and the null marks and copy
// lists of the filling.
RFNullRowCopies rfFillInNulls(RFScoreColumns& columns, const RFParsedForest& forest, std::size_t classes, int mode,
                              std::size_t otherRowBytes, qtk::allocator& allocator) {
  RFNullRowCopies copies(allocator);
  if (columns.empty()) return copies;
  const std::size_t fields = columns.size(), loaded = columns[0].size();
  // a column without any training value stays missing
  qtk::vector<std::uint8_t> fillable(fields, 0, qtk::stl_allocator<std::uint8_t>(allocator));
  bool any = false;
  for (std::size_t j = 0; j < fields; ++j) {
    fillable[j] = forest.predictors[j].fills.size() == classes ? 1 : 0;
    if (!fillable[j]) continue;
    const qtk::vector<std::uint8_t>& null = columns[j].null;
    any = any || std::find(null.begin(), null.begin() + static_cast<std::ptrdiff_t>(loaded), 1) !=
                     null.begin() + static_cast<std::ptrdiff_t>(loaded);
  }
  if (!any) return copies;
  if (classes < 2) {  // one fill value: no copies
    for (std::size_t j = 0; j < fields; ++j)
      if (fillable[j])
        for (std::size_t r = 0; r < loaded; ++r)
          if (columns[j].null[r]) columns[j].setFill(r, forest.predictors[j].fills[0]);
    return copies;
  }
  // count the copies before making them; rows are numbered in 32 bits, so a
  // count past that (mode 1 multiplies the versions of a row by the classes
  // for every null field) is refused as a size the pass cannot hold
  constexpr std::uint64_t kRows = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t total = 0;
  for (std::uint32_t r = 0; r < loaded; ++r) {
    std::uint64_t versions = 1;
    for (std::size_t j = 0; j < fields; ++j)
      if (fillable[j] && columns[j].null[r]) {
        versions = mode != 1 ? classes : versions > kRows / classes ? kRows + 2 : versions * classes;
      }
    total = std::min<std::uint64_t>(total + versions - 1, kRows + 1);
  }
  if (loaded + total > kRows)
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL",
              std::string(total > kRows ? "more than " : "the ") + std::to_string(std::min(total, kRows)) +
                  " row copies of the null values (MISSING_REPLACEMENT " + std::to_string(mode) + ") exceed the " +
                  std::to_string(kRows) + " rows one scoring pass holds");
  // rows of the grown container; per field and row a null mark; per copy the
  // row it stands for, its (row, copy) pair and its place in the lists
  const std::size_t capacity = loaded + static_cast<std::size_t>(total);
  long double rowBytes = static_cast<long double>(otherRowBytes) + 4 * sizeof(std::uint32_t);
  for (const RFScoreColumn& c : columns) rowBytes += static_cast<long double>(RFScoreColumn::rowBytes(c.type));
  kibRequireMemory(allocator,
                   rowBytes * static_cast<long double>(total) +
                       static_cast<long double>(fields) * static_cast<long double>(capacity),
                   "the " + std::to_string(total) + " row copies of the null values");
  for (RFScoreColumn& c : columns) c.reserve(capacity);
  // field j's null rows are marks[j * capacity, + capacity)
  qtk::vector<std::uint8_t> marks(fields * capacity, 0, qtk::stl_allocator<std::uint8_t>(allocator));
  for (std::size_t j = 0; j < fields; ++j)
    if (fillable[j])
      std::copy_n(columns[j].null.begin(), loaded, marks.begin() + static_cast<std::ptrdiff_t>(j * capacity));
  qtk::vector<std::uint32_t> standsFor(static_cast<std::size_t>(total), 0,
                                       qtk::stl_allocator<std::uint32_t>(allocator));  // copy row - loaded
  std::size_t last = loaded - 1;
  for (std::size_t j = 0; j < fields; ++j) {
    if (!fillable[j]) continue;
    const auto& fills = forest.predictors[j].fills;
    // the rows the field's null set holds when its turn comes, ascending
    const std::size_t rowsNow = last + 1;
    const std::uint8_t* mine = marks.data() + j * capacity;
    for (std::size_t xs = 0; xs < rowsNow; ++xs) {
      if (!mine[xs]) continue;
      if (last + classes > capacity) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
      const auto x = static_cast<std::uint32_t>(xs);
      columns[j].setFill(x, fills[0]);
      for (std::size_t m = 1; m < classes; ++m) columns[j].appendFill(fills[m]);
      const std::uint32_t origin = x < loaded ? x : standsFor[x - loaded];
      for (std::size_t m = 1; m < classes; ++m) standsFor[last + m - loaded] = origin;
      for (std::size_t g = 0; g < fields; ++g) {
        if (g == j) continue;
        std::uint8_t* theirs = marks.data() + g * capacity;
        if (g < j || !theirs[x]) {
          for (std::size_t m = 1; m < classes; ++m) columns[g].appendFrom(x);
          continue;
        }
        const auto& gf = forest.predictors[g].fills;
        columns[g].setFill(x, gf[0]);
        for (std::size_t m = 1; m < classes; ++m) columns[g].appendFill(gf[m]);
        if (mode == 1)
          for (std::size_t m = 1; m < classes; ++m) theirs[last + m] = 1;
        else
          theirs[x] = 0;
      }
      last += classes - 1;
    }
  }
  // grouped by the loaded row they stand for, each group's copies ascending
  const std::size_t made = last + 1 - loaded;
  qtk::vector<std::pair<std::uint32_t, std::uint32_t>> pairs{
      qtk::stl_allocator<std::pair<std::uint32_t, std::uint32_t>>(allocator)};
  pairs.reserve(made);
  for (std::size_t c = 0; c < made; ++c) pairs.emplace_back(standsFor[c], static_cast<std::uint32_t>(loaded + c));
  std::sort(pairs.begin(), pairs.end());
  copies.rows.reserve(made);
  for (const auto& [origin, copy] : pairs) {
    if (copies.origins.empty() || copies.origins.back() != origin) {
      copies.origins.push_back(origin);
      copies.starts.push_back(static_cast<std::uint32_t>(copies.rows.size()));
    }
    copies.rows.push_back(copy);
  }
  copies.starts.push_back(static_cast<std::uint32_t>(copies.rows.size()));
  return copies;
}

std::string rfStdText(const qtk::string& text) { return std::string(text.data(), text.size()); }

struct RFResultPair {
  std::string text;
  double value = 0.0;
};

// The rows, copies included, one after another as the compiled trees read
// them into `values` (rows x columns): texts coded per column in order of
// first appearance.
RFFlatRows rfFlatRows(const RFScoreColumns& columns, std::size_t rows, double* values, qtk::allocator& allocator) {
  RFFlatRows flat(allocator);
  flat.fields = columns.size();
  flat.rows = rows;
  flat.values = values;
  flat.textCodes.reserve(flat.fields);
  for (std::size_t j = 0; j < flat.fields; ++j)
    flat.textCodes.emplace_back(qtk::stl_allocator<std::pair<const qtk::string, double>>(allocator));
  constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  // on the calling thread: the scoring jobs are the call's row work
  for (std::size_t j = 0; j < flat.fields; ++j) {
    const RFScoreColumn& c = columns[j];
    auto& codes = flat.textCodes[j];
    double* out = values + j;
    for (std::size_t r = 0; r < rows; ++r, out += flat.fields) {
      if (c.null[r])
        *out = kMissing;
      else if (c.type == RFDataType::String) {
        const std::string_view text(c.text[r]);
        auto it = codes.find(text);
        if (it == codes.end())
          it = codes.emplace(qtk::string(text, qtk::stl_allocator<char>(allocator)), static_cast<double>(codes.size()))
                   .first;
        *out = it->second;
      } else if (c.type == RFDataType::Integer)
        *out = static_cast<double>(c.integer[r]);
      else
        *out = c.number[r];
    }
  }
  return flat;
}

// Score texts (of the nodes of a tree, of the class labels) to their class
// index or value.
using RFTextValues = qtk_adp::hash_map<qtk::string, double, RFTextHash, std::equal_to<>>;

// What one scoring job reuses from tree to tree: the leaf of every row, per
// node of the tree its score text and value once read, the values of the
// score texts met so far, the tree's bound constants, the texts the row and
// its copies vote for, and, without parsed trees, the tree it reads and
// compiles from its text.
struct RFJobScratch {
  explicit RFJobScratch(qtk::allocator& allocator)
      : leaf(qtk::stl_allocator<std::int32_t>(allocator)),
        texts(qtk::stl_allocator<std::string>(allocator)),
        known(qtk::stl_allocator<std::uint8_t>(allocator)),
        nodeValues(qtk::stl_allocator<double>(allocator)),
        values(qtk::stl_allocator<std::pair<const qtk::string, double>>(allocator)),
        constants(qtk::stl_allocator<double>(allocator)),
        ballot(qtk::stl_allocator<const std::string*>(allocator)),
        compiled(allocator),
        read(allocator),
        lists(allocator) {}
  qtk::vector<std::int32_t> leaf;
  qtk::vector<std::string> texts;
  qtk::vector<std::uint8_t> known;
  qtk::vector<double> nodeValues;
  RFTextValues values;
  qtk::vector<double> constants;
  qtk::vector<const std::string*> ballot;
  RFFlatTree compiled;
  RFNodeScores read;
  RFTreeReadLists lists;
};

// The forest's pairs for rows [first, end) of the data table. The pass
// works in the call's allocator: the loaded columns, the flat rows, each
// job's leaves, the votes and the pairs, asked for before they are taken.
qtk::vector<RFResultPair> rfScoreRows(const RFScoreArgs& args, const RFParsedForest& forest, const InternalTable* data,
                                      std::uint64_t first, std::uint64_t end, bool perClass,
                                      qtk::allocator& allocator) {
  const auto threads = static_cast<std::uint32_t>(args.threadNumber);
  const std::size_t loaded = static_cast<std::size_t>(end - first);
  const std::size_t classes = forest.classification() ? forest.classLabels.size() : 1;
  const std::size_t trees = forest.treeCount();
  const std::size_t width = perClass ? classes : 1;
  // min(threads, trees) jobs in the parallel context claim the trees one at a time.
  const std::uint64_t scoringJobs = std::min<std::uint64_t>(std::max<std::uint32_t>(threads, 1), trees);
  // a row copy's flat row and leaves; a loaded row's besides: its votes and pairs
  const std::size_t copyRowBytes =
      forest.predictors.size() * sizeof(double) + static_cast<std::size_t>(scoringJobs) * sizeof(std::int32_t);
  const std::size_t loadedRowBytes = copyRowBytes + trees * sizeof(double) + width * sizeof(RFResultPair);
  RFScoreColumns columns = rfLoadRows(forest, data, first, end, threads, loadedRowBytes,
                                      std::string(kRfScoringContainer) + ": scoring " + std::to_string(loaded) +
                                          " rows with " + std::to_string(trees) + " trees",
                                      allocator);
  const auto copies = rfFillInNulls(columns, forest, classes, args.missingReplacement, copyRowBytes, allocator);
  const std::size_t rows = columns.empty() ? loaded : columns[0].size();
  const RFScoreSource source(columns);
  const auto release = [&allocator](double* p) { allocator.deallocate(p); };
  const std::unique_ptr<double, decltype(release)> flatValues(
      static_cast<double*>(allocator.allocate(std::max<std::size_t>(1, rows * columns.size()) * sizeof(double), 64)),
      release);
  const RFFlatRows flatRows = rfFlatRows(columns, rows, flatValues.get(), allocator);
  // the class index of each label (the first of a repeated one)
  RFTextValues labelIndex{qtk::stl_allocator<std::pair<const qtk::string, double>>(allocator)};
  for (std::size_t k = 0; k < forest.classLabels.size(); ++k)
    labelIndex.emplace(qtk::string(std::string_view(forest.classLabels[k]), qtk::stl_allocator<char>(allocator)),
                       static_cast<double>(k));
  const RFTreeReadFields readFields = rfReadFields(forest, allocator);

  // per tree: the class index (classification) or value (regression) of each
  // loaded row, tree after tree (every entry is written by its tree's job
  // before it is read)
  const std::unique_ptr<double, decltype(release)> voteBuffer(
      static_cast<double*>(allocator.allocate(std::max<std::size_t>(1, trees * loaded) * sizeof(double), 64)), release);
  double* const votes = voteBuffer.get();
  // each job's scratch, made before the jobs start
  auto scratch = qtk::vector<RFJobScratch>(qtk::stl_allocator<RFJobScratch>(allocator));
  scratch.reserve(static_cast<std::size_t>(scoringJobs));
  for (std::uint64_t k = 0; k < scoringJobs; ++k) {
    scratch.emplace_back(allocator);
    scratch.back().leaf.resize(rows);
  }
  // Without parsed trees every job parses the texts of the trees it claims
  // before it scores them.
  const char* scoringJob = forest.trees.empty() ? "DeserialiseScoreJob::DeserialiseScoreJob" : "RFScoring::ScoringJob";
  runClaimedItems(trees, scoringJobs, namedJob(scoringJob), [&](std::uint64_t t, std::uint64_t job) {
    RFJobScratch& own = scratch[static_cast<std::size_t>(job)];
    std::unique_ptr<PdTreeModel> parsed;
    const PdTreeModel* tree = nullptr;
    const RFFlatTree* flatTree = &own.compiled;
    const RFNodeScores* scores = &own.read;
    if (forest.trees.empty()) {
      const qtk::string& text = (*forest.treeTexts)[t + 1];
      if (!rfReadTree(text, readFields, own.lists, own.compiled, own.read)) {
        parsed = rfParseText(text, allocator);
        rfCheckTree(forest, *parsed);
        rfFlatten(forest, readFields, *parsed, own.compiled, allocator);
        tree = parsed.get();
      }
    } else {
      tree = forest.trees[t].get();
      flatTree = &forest.flatTrees[t];
      scores = &forest.nodeScores[t];
    }
    const RFFlatTree& flat = *flatTree;
    const std::size_t nodes = tree != nullptr ? tree->m_nodes.size() : scores->size();
    // the leaf of every row (its index in m_nodes); texts and values read once per leaf
    std::int32_t* const leaf = own.leaf.data();
    if (!flat.empty()) {
      flat.bind(flatRows, own.constants);
      flat.leaves(flatRows.values, flatRows.fields, rows, own.constants.data(), leaf);
    } else {
      // only parsed trees are left uncompiled
      const qtk::vector<unsigned> positions = rfPositions(forest, *tree, allocator);
      const std::vector<unsigned> columns(positions.begin(), positions.end());
      qtk_adp::hash_map<const TreeNodeBase*, std::int32_t> index{
          qtk::stl_allocator<std::pair<const TreeNodeBase* const, std::int32_t>>(allocator)};
      for (std::size_t i = 0; i < tree->m_nodes.size(); ++i)
        index.emplace(tree->m_nodes[i], static_cast<std::int32_t>(i));
      for (std::size_t r = 0; r < rows; ++r) leaf[r] = index.at(tree->walk(source, columns, static_cast<unsigned>(r)));
    }
    qtk::vector<std::string>& texts = own.texts;
    qtk::vector<std::uint8_t>& known = own.known;
    qtk::vector<double>& nodeValues = own.nodeValues;
    texts.assign(nodes, std::string());
    known.assign(nodes, 0);
    nodeValues.assign(nodes, 0.0);
    auto textOf = [&](std::int32_t node) -> const std::string& {
      const auto i = static_cast<std::size_t>(node);
      if (!(known[i] & 1)) {
        if (tree != nullptr)
          tree->m_nodes[i]->getScore(texts[i]);
        else
          scores->text(node, texts[i]);
        known[i] |= 1;
      }
      return texts[i];
    };
    RFTextValues& values = own.values;
    values.clear();
    auto valueOf = [&](const std::string& text) {
      auto it = values.find(std::string_view(text));
      if (it != values.end()) return it->second;
      double v = 0.0;
      if (forest.classification()) {
        const auto label = labelIndex.find(std::string_view(text));
        if (label == labelIndex.end()) {
          KIB_TRACE(TRACE_KIB_RANDOMFOREST, 1)
              << "tree " << t << " scores \"" << text << "\", which is not a class label";
          KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
        }
        v = label->second;
      } else if (!rfParseDouble(text, v)) {
        KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
      }
      values.emplace(qtk::string(std::string_view(text), qtk::stl_allocator<char>(allocator)), v);
      return v;
    };
    auto nodeValue = [&](std::int32_t node) {
      const auto i = static_cast<std::size_t>(node);
      if (!(known[i] & 2)) {
        nodeValues[i] = valueOf(textOf(node));
        known[i] |= 2;
      }
      return nodeValues[i];
    };
    double* treeVotes = votes + static_cast<std::size_t>(t) * loaded;
    for (std::size_t r = 0; r < loaded; ++r) treeVotes[r] = nodeValue(leaf[r]);
    qtk::vector<const std::string*>& ballot = own.ballot;
    for (std::size_t o = 0; o < copies.size(); ++o) {
      // the row and its copies vote; the most votes win, ties go to the
      // smallest text
      const std::uint32_t origin = copies.origins[o];
      ballot.clear();
      ballot.push_back(&textOf(leaf[origin]));
      for (std::uint32_t c = copies.starts[o]; c < copies.starts[o + 1]; ++c)
        ballot.push_back(&textOf(leaf[copies.rows[c]]));
      std::sort(ballot.begin(), ballot.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      std::size_t best = 0;
      const std::string* chosen = nullptr;
      for (std::size_t i = 0; i < ballot.size();) {
        std::size_t j = i + 1;
        while (j < ballot.size() && *ballot[j] == *ballot[i]) ++j;
        if (j - i > best) {
          best = j - i;
          chosen = ballot[i];
        }
        i = j;
      }
      treeVotes[origin] = valueOf(*chosen);
    }
  });

  scratch.clear();

  // the rows' votes or means
  qtk::vector<RFResultPair> out(loaded * width, RFResultPair{}, qtk::stl_allocator<RFResultPair>(allocator));
  const double t = static_cast<double>(trees);
  {  // on the calling thread
    const std::size_t from = 0, to = loaded;
    qtk::vector<std::size_t> counts(classes, 0, qtk::stl_allocator<std::size_t>(allocator));
    for (std::size_t r = from; r < to; ++r) {
      RFResultPair* pair = out.data() + r * width;
      if (forest.classification()) {
        std::fill(counts.begin(), counts.end(), 0);
        for (std::size_t k = 0; k < trees; ++k) ++counts[static_cast<std::size_t>(votes[k * loaded + r])];
        if (perClass) {
          for (std::size_t c = 0; c < classes; ++c) pair[c] = {rfStdText(forest.classLabels[c]), counts[c] / t};
        } else {
          const std::size_t best =
              static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
          *pair = {rfStdText(forest.classLabels[best]), counts[best] / t};
        }
      } else {
        double sum = 0.0, squares = 0.0;
        for (std::size_t k = 0; k < trees; ++k) {
          const double v = votes[k * loaded + r];
          sum += v;
          squares += v * v;
        }
        const double mean = sum / t;
        const double sd = trees > 1 ? std::sqrt(std::max(0.0, (squares - t * mean * mean) / (t - 1))) : 0.0;
        *pair = {numberText(mean), sd};
      }
    }
  }
  return out;
}

}  // namespace

void scoreForest(const RFScoreArgs& args, const RFParsedForest& forest, const InternalTable* data,
                 InternalTable* result, qtk::allocator& allocator) {
  const std::uint64_t n = data->size64();
  for (std::uint64_t r = 0; r < n; ++r) impl_kib::copyCell(data->getColumn(0), r, result->getColumn(0), r);
  const bool threeColumns = result->getColumnCount() >= 3;
  const bool perClass = threeColumns && args.verbose == 1 && forest.classification();
  const std::uint64_t block = args.blockSize > 0 && static_cast<std::uint64_t>(args.blockSize) < n
                                  ? static_cast<std::uint64_t>(args.blockSize)
                                  : n;
  const std::uint64_t k = perClass ? forest.classLabels.size() : 1;
  for (std::uint64_t first = 0; first < n; first += block) {
    const std::uint64_t end = std::min(n, first + block);
    const qtk::vector<RFResultPair> pairs = rfScoreRows(args, forest, data, first, end, perClass, allocator);
    for (std::uint64_t j = 0; j < k; ++j)
      for (std::uint64_t i = 0; i < end - first; ++i) {
        const RFResultPair& p = pairs[i * k + j];
        result->getColumn(1)->set(first + j * n + i, std::string_view(p.text));
        if (threeColumns) result->getColumn(2)->set(first + j * n + i, p.value);
      }
  }
  for (std::uint64_t j = 1; j < k; ++j)
    for (std::uint64_t r = 0; r < n; ++r) impl_kib::copyCell(data->getColumn(0), r, result->getColumn(0), j * n + r);
}

}  // namespace rf

RFScoringDriverPop::RFScoringDriverPop(qtk::allocator& allocator, InternalTable* data, InternalTable* params,
                                       InternalTable* model, InternalTable* result)
    : m_allocator(allocator), m_data(data), m_params(params), m_model(model), m_result(result) {}

void RFScoringDriverPop::tableTypeChecker(const InternalTable* data, const InternalTable* model,
                                          const InternalTable* params, const InternalTable* result) {
  TableVerifier v("[IS][IdS]+");
  v.verify(data);
  if (params != nullptr) {
    v.setRegExp("SIdS");
    v.verify(params);
  }
  if (model != nullptr) {
    v.setRegExp("IIS");
    v.verify(model);
  }
  v.setRegExp(result->getColumnCount() == 3 ? "[IS][Sd]d" : "[IS][Sd]");
  v.verify(result);
}

void RFScoringDriverPop::execute() {
  if (m_data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  tableTypeChecker(m_data, m_model, m_params, m_result);
  const rf::RFScoreArgs args = rf::readScoreArgs(m_params);
  const rf::RFModelTexts texts = rf::readModelTexts(m_model, m_allocator);
  // All rows at once: each job parses, uses and drops one tree. In blocks:
  // the trees are parsed once and serve every block.
  const std::uint64_t n = m_data->size64();
  const bool blocks = args.blockSize > 0 && static_cast<std::uint64_t>(args.blockSize) < n;
  const rf::RFParsedForest forest = rf::parseForest(texts, args.threadNumber, m_allocator, blocks);
  rf::scoreForest(args, forest, m_data, m_result, m_allocator);
}

}  // namespace ZFN_KIB
