// Scoring with a stored random forest: the model table read back (header
// and tree documents, checked), the trees parsed once, the rows to score
// loaded and null-filled per class, every tree's prediction, and the vote
// (classification) or the average (regression) written to the result table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Classification/RandomForests/Scoring/RFFlatTree.h"
#include "Classification/RandomForests/Scoring/RFTreeReader.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class PdTreeModel;

namespace rf {

struct RFScoreArgs {
  std::int32_t verbose = 0;             // 1: one result row per class
  std::int32_t missingReplacement = 1;  // 1: every combination of class fills; 2: one version per class
  std::int32_t threadNumber = 1;
  std::int32_t treeCount = 0;
  std::int32_t blockSize = 0;  // rows per block; 0: all rows at once
};

// The joined texts of a model table: the header, then the trees in tree
// order.
using RFModelTexts = qtk::vector<qtk::string>;

// A parsed forest: the predictors of the header (name, kind, data type, one
// fill value per class or none), the class labels and the trees. A forest
// read with its trees left unparsed keeps their texts instead: each scoring
// job then parses one tree, scores every row with it and drops it, so no
// more parsed trees live at once than there are jobs. Each parsed tree is
// also kept compiled (empty where the compiler does not cover it). A tree
// text the tree reader takes is kept compiled with its node scores only
// (its parsed tree left null). The trees' lists live in the allocator the
// forest is made with (the scoring call's, or the kept model's).
struct RFParsedForest {
  struct Predictor {
    explicit Predictor(qtk::allocator& allocator)
        : name(qtk::stl_allocator<char>(allocator)), fills(qtk::stl_allocator<qtk::string>(allocator)) {}
    qtk::string name;
    std::int32_t optype = 0;    // 0 categorical, 2 continuous
    std::int32_t dataType = 0;  // 0 string, 1 integer, 3 double
    qtk::vector<qtk::string> fills;
  };
  qtk::vector<Predictor> predictors;
  qtk::vector<qtk::string> classLabels;             // empty: regression
  qtk::vector<std::unique_ptr<PdTreeModel>> trees;  // null for a tree read by the tree reader
  qtk::vector<RFFlatTree> flatTrees;                // parallel to `trees`
  qtk::vector<RFNodeScores> nodeScores;             // parallel to `trees`: of the trees read by the tree reader
  const RFModelTexts* treeTexts = nullptr;          // header first; set when `trees` is empty

  explicit RFParsedForest(qtk::allocator& allocator);
  ~RFParsedForest();
  RFParsedForest(RFParsedForest&&) noexcept;
  RFParsedForest& operator=(RFParsedForest&&) noexcept;
  bool classification() const noexcept { return !classLabels.empty(); }
  std::size_t treeCount() const noexcept { return treeTexts != nullptr ? treeTexts->size() - 1 : trees.size(); }
};

// THREAD_RATIO, VERBOSE, MISSING_REPLACEMENT, BLOCK_SIZE (first row of each).
RFScoreArgs readScoreArgs(const KoltCommonObjects::InternalTable* params);
// The header text, then the tree texts in tree order, in `allocator` (its
// memory asked for first). Raises
// ERR_KIB_COMM_TABLE_EMPTY for fewer than two rows and
// ERR_KIB_CLASSIFY_INVALID_MODEL for a table that is not a forest
// (no header first, null cells, tree indexes missing, repeated or out of
// order, no tree).
RFModelTexts readModelTexts(const KoltCommonObjects::InternalTable* model, qtk::allocator& allocator);
// Parses the header and, with `parseTrees`, every tree (in `threads` jobs;
// otherwise the forest refers to `texts`, which must outlive it); raises
// ERR_KIB_CLASSIFY_INVALID_MODEL for a header or tree that does not describe
// this kind of forest, and the PMML reader's errors for unreadable texts.
RFParsedForest parseForest(const RFModelTexts& texts, int threads, qtk::allocator& allocator, bool parseTrees = true);
// Scores every row of `data` ([IS][IdS]+, the ID first) into `result`
// ([IS][Sd] or [IS][Sd]d): in blocks of BLOCK_SIZE rows, or all rows at once.
void scoreForest(const RFScoreArgs& args, const RFParsedForest& forest, const KoltCommonObjects::InternalTable* data,
                 KoltCommonObjects::InternalTable* result, qtk::allocator& allocator);

}  // namespace rf

// Driver of RANDOMFORESTSCORING and of RANDOMFORESTPREDICT_ANY with a model
// table. The caller's tables are only read (the result table is written).
class RFScoringDriverPop {
public:
  RFScoringDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                     KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                     KoltCommonObjects::InternalTable* result);
  void execute();
  // Column types of the tables; null tables are passed over.
  static void tableTypeChecker(const KoltCommonObjects::InternalTable* data,
                               const KoltCommonObjects::InternalTable* model,
                               const KoltCommonObjects::InternalTable* params,
                               const KoltCommonObjects::InternalTable* result);

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
