// Scoring of the older JSON tree models ("VERSION1.2").
//
// Every input column is first turned into 32-bit codes by the attribute
// coders of the model's "preProcessInformation" (a category's code, or the
// index of a continuous value's interval). The tree is a tree of TreeNode
// records: an inner node names one attribute (1-based coder position) and
// holds one child slot per code of that attribute; a leaf holds a class label
// and a confidence. A row walks from the root, taking at each inner node the
// child whose index is the row's code.
//
// Reading never trusts the text: a child index at or past "ChildNum", an
// attribute outside the coders, more child slots than the attribute has codes
// and, while scoring, a row whose code leads to no child are the library's
// invalid-model error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include <qtk/allocator.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

class Attri2IntRep;

// One node of the older tree.
class TreeNode {
public:
  // A node and its child list live in the allocator of the tree.
  struct Drop {
    qtk::allocator* allocator;
    void operator()(TreeNode* node) const;
  };
  using Ptr = std::unique_ptr<TreeNode, Drop>;
  static Ptr make(qtk::allocator& allocator);

  explicit TreeNode(qtk::allocator& allocator);
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  ~TreeNode();

  // Reads a node and its subtree; false when a member is missing or of the
  // wrong type, "child" is not an even list of (index, node) pairs, or a
  // child fails. With `childLimit` (one entry per attribute: its number of
  // codes), an attribute outside the list or a "ChildNum" above the
  // attribute's code count raises the invalid-model error; so does a child
  // index at or past "ChildNum" in every case.
  bool Deserialize(const Json::Value& node, const std::vector<std::uint32_t>* childLimit = nullptr);

  bool isLeaf() const noexcept { return nodeType == 0; }

  std::uint16_t nodeType = 0;        // 0 leaf, otherwise inner node
  std::uint32_t splitAttribute = 0;  // 1-based coder position (inner nodes)
  std::string classLabel = "NULL";
  double confidence = 0.0;
  std::vector<Ptr, qtk::stl_allocator<Ptr>> children;  // indexed by code; null slots allowed
};

// The coded column of one attribute as the walk reads it.
struct OldScoringColumn {
  const std::uint32_t* codes = nullptr;
  std::size_t size = 0;
  const void* nulls = nullptr;  // the coder's null-row set, or null
};

// A scoring strategy of the older path.
class ScoringWithTreeModelBase {
public:
  explicit ScoringWithTreeModelBase(const TreeNode* root) : m_root(root) {}
  virtual ~ScoringWithTreeModelBase();

  virtual std::pair<std::string, double> scoring(unsigned row, const Attri2IntRep& coders) const;
  virtual void scoring(unsigned row, const Attri2IntRep& coders, std::pair<std::string, double>& out) const;
  // Resizes `out` to last - first and fills entry i from row first + i.
  virtual void scoring(unsigned first, unsigned last, const Attri2IntRep& coders,
                       std::vector<std::pair<std::string, double>>& out) const;
  // Fills out[i] from row first + i for rows [first, last) (out has room).
  void scoreInto(unsigned first, unsigned last, const Attri2IntRep& coders, std::pair<std::string, double>* out) const;

protected:
  // True: a row that is null in the split attribute goes to child 0.
  virtual bool nullsToFirstChild() const noexcept = 0;

private:
  const TreeNode* leafOf(unsigned row, const std::vector<OldScoringColumn>& columns) const;
  const TreeNode* m_root;
};

// Follows the codes only (the data hold no nulls).
class ScoringNoNulls : public ScoringWithTreeModelBase {
public:
  using ScoringWithTreeModelBase::ScoringWithTreeModelBase;

protected:
  bool nullsToFirstChild() const noexcept override { return false; }
};

// A row that is null in the split attribute (or holds a value the coder does
// not know) goes to the node's first child.
class ScoringDefaultChild : public ScoringWithTreeModelBase {
public:
  using ScoringWithTreeModelBase::ScoringWithTreeModelBase;

protected:
  bool nullsToFirstChild() const noexcept override { return true; }
};

// The model of one older-path scoring call: the feature coders and the tree.
class PredictWithModel {
public:
  explicit PredictWithModel(qtk::allocator& allocator);
  ~PredictWithModel();
  PredictWithModel(const PredictWithModel&) = delete;
  PredictWithModel& operator=(const PredictWithModel&) = delete;

  // Reads "CurrentVersion", "preProcessInformation" and "TreeModel" of a
  // parsed document; feature coder i reads data column i + 1 (column 0 is
  // the row id), the last element describes the target. Raises the
  // library's errors.
  void readModel(const Json::Value& doc);

  // Number of columns the data table must have: the id and the features.
  std::size_t columnCount() const noexcept;
  // Checks the data columns' kinds against the trained attribute types.
  void checkColumnTypes(const KoltCommonObjects::InternalTable* data,
                        const KoltCommonObjects::InternalTable* params) const;
  // Codes the data table (kind 301 with nulls handled, 101 without) and
  // scores every row into pairs (label, confidence), in row order.
  void predict(const KoltCommonObjects::InternalTable* data, DcScoringPairs& pairs);
  // The strategy of handlingNullMethod over the tree (0: ScoringNoNulls,
  // otherwise ScoringDefaultChild), made in the model's allocator.
  KibInPtr<ScoringWithTreeModelBase> makeStrategy() const;

  std::int32_t threadNumber = 1;
  std::int32_t outputProbability = 0;
  std::int32_t handlingNullMethod = 1;  // 0: no nulls allowed; 1: a null goes to the first child
  std::uint32_t numClasses = 0;         // distinct values of the target's coder

  const TreeNode* root() const noexcept { return m_root.get(); }
  const Attri2IntRep* coders() const noexcept { return m_coders; }
  // Jobs the last predict ran (one per chunk of rows).
  std::size_t lastJobCount() const noexcept { return m_lastJobs; }

private:
  qtk::allocator* m_alloc;
  Attri2IntRep* m_coders = nullptr;  // features only
  Attri2IntRep* m_target = nullptr;  // the target's coder
  TreeNode::Ptr m_root{nullptr, TreeNode::Drop{nullptr}};
  std::size_t m_lastJobs = 0;
};

// Writes a progress line of the older path (level 3, decision-tree topic).
void outMessage(const char* text);

}  // namespace ZFN_KIB
