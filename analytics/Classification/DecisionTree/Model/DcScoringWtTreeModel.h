// Scorers of stored decision-tree models: the JSON tree model ("VERSION1.3")
// and the PMML tree model. Both read a model text once (deserialize) and then
// score any number of data tables (predict) into (label, confidence) pairs:
// one pair per row, or, in the verbose form of a classification model, one
// pair per class per row (row-major). Rows are walked from the root to the
// first child whose predicate holds, stopping where none does; large tables
// are scored in host jobs over ranges of 5000 rows.
//
// Input columns are found by the model's field names; when some name is not
// found but the table has exactly one column more than the model has fields,
// the columns are taken by position (column k + 1 feeds field k).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace Json {
class Value;
}

namespace ZFN_KIB {

class BasicDcTreeNode;
class DecisionTreePredicateBase;
class TransformationBase;
class TransFromJsonVisitor;
class PdTreeModel;

// The pairs live in the allocator they are made with (the scoring call's;
// the host's default one when none is given).
using DcScoringPair = std::pair<std::string, double>;
using DcScoringPairs = std::vector<DcScoringPair, qtk::stl_allocator<DcScoringPair>>;

// One input field of a stored model.
struct DcScoringField {
  std::int32_t id = 0;
  std::string name;
  std::int32_t kind = 0;      // 0 categorical, 1 ordinal, 2 continuous, 3 other
  std::int32_t dataType = 0;  // 0 string, 1 integer, 3 double, 17 other
};

// The input table of one scoring call: "NewScoringInputTable" of the scoring
// table's column 0 (the row id) and, for field k, the scoring table's column
// of the same name at k + 1; when some name is missing and the scoring table
// has exactly fields + 1 columns, a copy of the scoring table (column k + 1
// feeds field k by position). The column types are checked against the
// fields' data types. The table is held until the selector ends.
class DcScoringFieldsSelector {
public:
  DcScoringFieldsSelector() = default;
  DcScoringFieldsSelector(const DcScoringFieldsSelector&) = delete;
  DcScoringFieldsSelector& operator=(const DcScoringFieldsSelector&) = delete;

  // Builds the input table for the fields; returns 0. Raises
  // ERR_KIB_FUNCTION_ERROR when no table can be made or a field has no
  // column, ERR_KIB_COMM_ERROR when the copy is no table and
  // ERR_KIB_PREPROCESS_MATCH_TRAIN_COL_TYPE for a column of the wrong type.
  long execute(const std::vector<DcScoringField>& fields, const KoltCommonObjects::InternalTable* scoringTable);
  // The column of field k (column k + 1 of the input table).
  const std::vector<const KoltCommonObjects::ColumnBase*>& columns() const { return m_columns; }
  const KoltCommonObjects::InternalTable* table() const { return m_table.get(); }

private:
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> m_table;
  std::vector<const KoltCommonObjects::ColumnBase*> m_columns;
};

// What the two scorers share: the thread count and verbose flag of the
// two-argument predict, and the allocator a scoring takes its working
// memory from (the JSON tree's per-job value columns, the PMML tree's
// scoring container, the per-node results).
class DcTreeScorer {
public:
  DcTreeScorer(const DcTreeScorer&) = delete;
  DcTreeScorer& operator=(const DcTreeScorer&) = delete;

  // Scores the data table (column 0 the id) with the scorer's verbose flag
  // and thread count; returns 1.
  int predict(const KoltCommonObjects::InternalTable* data, DcScoringPairs& pairs) const {
    return predict(data, pairs, m_verbose, m_threads);
  }
  // The same with the call's verbose flag and thread count (the model is
  // only read, so kept models may score concurrently).
  virtual int predict(const KoltCommonObjects::InternalTable* data, DcScoringPairs& pairs, int verbose,
                      int threads) const = 0;

  void setVerbose(int verbose) { m_verbose = verbose; }
  void setThreads(int threads) { m_threads = threads; }
  qtk::allocator& allocator() const { return *m_allocator; }

protected:
  DcTreeScorer(int threads, int verbose, qtk::allocator& allocator)
      : m_threads(threads), m_verbose(verbose), m_allocator(&allocator) {}
  virtual ~DcTreeScorer() = default;

  int m_threads;
  int m_verbose;
  qtk::allocator* m_allocator;
};

class DcScoringWtTreeModel final : public DcTreeScorer {
public:
  DcScoringWtTreeModel(int threads, int verbose, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
  ~DcScoringWtTreeModel() override;

  // Reads a "VERSION1.3" text; raises ERR_KIB_FUNCTION_ERROR / ERR_KIB_COMM_ERROR
  // / ERR_KIB_CLASSIFY_INVALID_MODEL when it cannot.
  void deserialize(std::string_view text);
  void deserialize(const std::string& text) { deserialize(std::string_view(text)); }
  // The same from a parsed text.
  void deserialize(const Json::Value& doc);
  using DcTreeScorer::predict;
  int predict(const KoltCommonObjects::InternalTable* data, DcScoringPairs& pairs, int verbose,
              int threads) const override;

  bool isClassification() const { return m_classification; }
  const std::vector<std::string>& classLabels() const { return m_classLabels; }
  const std::vector<DcScoringField>& fields() const { return m_fields; }
  const BasicDcTreeNode* root() const { return m_root.get(); }

  // The node each row of the data table ends in, as an index of node() (the
  // walk of predict without its pairs).
  void predictNodes(const KoltCommonObjects::InternalTable* data, std::vector<std::uint32_t>& nodes, int threads) const;
  // The same into nodes[0 .. rows of data), sized by the caller.
  void predictNodes(const KoltCommonObjects::InternalTable* data, std::uint32_t* nodes, int threads) const;
  std::size_t nodeCount() const { return m_flatNodes.size(); }
  const BasicDcTreeNode* node(std::uint32_t i) const { return m_flatNodes[i].node; }

  // Scores prepared value columns (cols[i]: field i as doubles, codes for
  // coded fields, NaN missing) over rows [0, n).
  void scoreColumns(const std::vector<const double*>& cols, std::size_t n, DcScoringPairs& pairs, int verbose,
                    int threads) const;

private:
  // What both deserialize forms read from the parsed text.
  void readDocument(const Json::Value& doc);
  // Walks rows [first, end) into their pair slots (L labels per row, or one
  // pair); row r's values are at cols[k][r - valueOffset].
  void walkRows(const std::vector<const double*>& cols, std::size_t first, std::size_t end, std::size_t L,
                DcScoringPairs& pairs, std::size_t valueOffset) const;

  // The tree as arrays for the walk, made once by deserialize: node i's
  // children that can match are children[nodes[i].first, + nodes[i].count),
  // in the tree's order; threshold and always-true predicates are tested
  // inline, any other through the predicate.
  struct FlatChild {
    enum Kind : std::uint8_t { Other, Below, AtOrAbove, Always } kind = Other;
    std::int32_t field = -1;
    double threshold = 0.0;
    std::uint32_t next = 0;
    const DecisionTreePredicateBase* predicate = nullptr;
  };
  // A node whose children are exactly "field < t" and "field >= t" is a
  // split: left, right and its threshold held in the node.
  struct FlatNode {
    std::uint32_t first = 0, count = 0;
    const BasicDcTreeNode* node = nullptr;
    bool split = false;
    std::int32_t field = -1;
    double threshold = 0.0;
    std::uint32_t left = 0, right = 0;
  };
  // The splits once more, as small as the walk needs them: node i steps to
  // left + (x >= threshold) for its field's value x; any other node steps to
  // itself (its threshold NaN, field 0), and a NaN value stays.
  struct WalkNode {
    double threshold = 0.0;
    std::uint32_t field = 0;
    std::uint32_t left = 0;
  };
  void flatten();
  // The node row `row` of the value columns ends in, from node `at` on.
  std::uint32_t walkRow(const std::vector<const double*>& cols, std::size_t row, std::uint32_t at = 0) const;
  // The nodes rows [first, end) end in (nodes[r - first]): blocks of rows
  // step through the splits level by level together, then any row resting on
  // a node that is not a split walks on alone.
  void walkRange(const std::vector<const double*>& cols, std::size_t first, std::size_t end,
                 std::uint32_t* nodes) const;
  // The transformation of every field fits its kind: a value mapping of its
  // value type for a categorical or ordinal field, none or intervals for a
  // continuous one. Fields are visited as the data container visits them:
  // from two threads on in "KIB_KIBDataContainer_Accept" jobs.
  void checkTransformations(const std::vector<const KoltCommonObjects::ColumnBase*>& columns, int threads) const;
  void checkTransformation(const std::vector<const KoltCommonObjects::ColumnBase*>& columns, std::size_t k) const;
  // Selects the input columns, checks the transformations, runs prepare()
  // (after the trace that scoring begins), then loads the rows of the data table range by range on the jobs into
  // value columns and runs body(cols, first, end) on each range.
  template <class P, class F>
  void forRanges(const KoltCommonObjects::InternalTable* data, int threads, P&& prepare, F&& body) const;

  // The tree (its nodes, predicates and distributions), the walk's arrays
  // and the value mappings' maps lie in the scorer's allocator.
  qtk::vector<FlatNode> m_flatNodes;
  qtk::vector<FlatChild> m_flatChildren;
  qtk::vector<WalkNode> m_walk;
  // The fields the tree tests (every field when a predicate of another kind
  // may read any): the only ones loaded.
  qtk::vector<bool> m_usedFields;
  bool m_classification = false;
  std::vector<std::string> m_classLabels;
  std::vector<DcScoringField> m_fields;
  std::unique_ptr<TransFromJsonVisitor> m_reader;  // transformation and null indicator per field
  std::unique_ptr<BasicDcTreeNode> m_root;
};

class DcScoringWtPMMLTreeModel final : public DcTreeScorer {
public:
  DcScoringWtPMMLTreeModel(int threads, int verbose, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
  ~DcScoringWtPMMLTreeModel() override;

  // Parses the text on the first call only; false when the model has no
  // tree node. Parse errors raise the PMML reader's errors.
  bool deserialize(std::string_view text);
  // Loads every input field into a scoring container ("ScoringData"),
  // null cells recorded, through the container's visit (from two threads on
  // in its jobs), then scores the rows in ranges.
  using DcTreeScorer::predict;
  int predict(const KoltCommonObjects::InternalTable* data, DcScoringPairs& pairs, int verbose,
              int threads) const override;

  const PdTreeModel* model() const { return m_model.get(); }

private:
  std::unique_ptr<PdTreeModel> m_model;
  std::vector<DcScoringField> m_fields;
};

namespace DT {
// (naming version, tree depth) from a PMML tree model text: the digit after
// "1." in the application version and the depth attribute that follows it;
// (-1, -1) parts when absent. Never reads outside the text.
std::pair<int, int> getPmmlInfo(std::string_view text);
}  // namespace DT

// Sizes the pairs to `count` empty pairs, asking their allocator for the
// memory first.
void dcSizeScoringPairs(DcScoringPairs& pairs, std::size_t count);

// Runs fn(first, end) over [0, n) in ranges of 5000 rows: on the calling
// thread below 5000 rows, else in min(n / 5000, threads) host jobs claiming
// ranges from a shared counter.
void dcScoreInRanges(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& fn);
// The same with the index of the job running the range (0 on the calling
// thread), for scratch space per job.
void dcScoreInRanges(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t, std::size_t)>& fn);
// Jobs dcScoreInRanges starts for n rows (0: the calling thread scores them).
std::size_t dcScoringJobCount(std::size_t n, int threads);

}  // namespace ZFN_KIB
