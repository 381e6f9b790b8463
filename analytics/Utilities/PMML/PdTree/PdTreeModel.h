// The in-memory form of one PMML TreeModel whose nodes are selected by
// predicates: built once by parsePmml, read-only afterwards (several
// threads may score with one model).
//
//   PdTreeModel model(1, allocator);          // 1: short names, 0: standard
//   model.parsePmml(text, -1);                // raises ERR_KIB_FUNCTION_ERROR
//   const TreeNodeBase* node = model.walk(values);
//   std::string label;  node->getScore(label);
//
// Variables: every field a predicate tests, in order of first use; the
// value vector of a record holds one pointer per variable (see PdTreeExpr.h
// for the pointee types), null for a missing value.
//
// The nodes, their predicates and distributions, the node list and the
// variable table lie in the model's allocator.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/PMML/PdTree/PdTreeExpr.h"
#include "Utilities/PMML/PmmlReader.h"

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "services/kibPlaced.h"

namespace ZFN_KIB {

struct SDValue {
  std::int32_t recordCount = 0;
  double probability = 0.0;
};

struct VariableDescription {
  explicit VariableDescription(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : categories(a), thresholds(a) {}

  std::string name;             // the predicate's field
  std::int32_t dataType = 0;    // 0 string, 1 integer, 3 double
  std::int32_t dictIndex = -1;  // position in the data dictionary
  // The field's value list, gathered from the simple predicates that test
  // it: a continuous field keeps the thresholds, each only when greater
  // than the last one kept; any other field every value text, in the order
  // met, repeats included.
  bool continuous = false;
  qtk::vector<std::string> categories;
  qtk::vector<double> thresholds;
};

struct VariableTable {
  using Index = std::map<std::string, std::int32_t, std::less<std::string>,
                         qtk::stl_allocator<std::pair<const std::string, std::int32_t>>>;
  explicit VariableTable(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : variables(a), indexByName(Index::allocator_type(a)) {}

  qtk::vector<VariableDescription> variables;
  Index indexByName;
};

class TreeNodeBase : public KibPlaced {
public:
  explicit TreeNodeBase(qtk::allocator& a = qtk::allocator::adaptor_allocator()) : m_children(a) {}
  virtual ~TreeNodeBase();
  TreeNodeBase(const TreeNodeBase&) = delete;
  TreeNodeBase& operator=(const TreeNodeBase&) = delete;

  // A node for the target's data type: 0 text, 1 integer, 3 double, made in
  // `a`; null for any other code.
  static TreeNodeBase* create(int dataType, qtk::allocator& a = qtk::allocator::adaptor_allocator());

  virtual void getScore(int& out) const = 0;
  virtual void getScore(double& out) const = 0;
  virtual void getScore(std::string& out) const = 0;
  // Copies the distribution when the key type is the node's; 0 (map
  // untouched) otherwise.
  virtual int getSD(std::map<int, SDValue>&) const { return 0; }
  virtual int getSD(std::map<double, SDValue>&) const { return 0; }
  virtual int getSD(std::map<std::string, SDValue>&) const { return 0; }
  virtual void setScore(int v) = 0;
  virtual void setScore(double v) = 0;
  virtual void setScore(const std::string& v) = 0;
  virtual void addSD(int key, SDValue v) = 0;
  virtual void addSD(double key, SDValue v) = 0;
  virtual void addSD(const std::string& key, SDValue v) = 0;
  // Expressions made in the node's allocator.
  ExprBase* createExpr(int version, int op, int valueType, const std::string& valueText, int variable) const {
    return createSimpleExpr(version, op, valueType, valueText, static_cast<unsigned>(variable), allocator());
  }
  ExprBase* createExpr(int version, int booleanOperator) const {
    return createCompoundExpr(version, booleanOperator, allocator());
  }
  qtk::allocator& allocator() const noexcept { return m_children.get_allocator().get_allocator(); }

  std::string m_id;
  std::int32_t m_recordCount = 0;
  ExprBase* m_predicate = nullptr;        // owned
  qtk::vector<TreeNodeBase*> m_children;  // not owned
};

template <class T>
class PdTreeNode : public TreeNodeBase {
public:
  using Distribution = std::map<T, SDValue, std::less<T>, qtk::stl_allocator<std::pair<const T, SDValue>>>;
  explicit PdTreeNode(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : TreeNodeBase(a), m_distribution(typename Distribution::allocator_type(a)) {}

  void getScore(int& out) const override;
  void getScore(double& out) const override;
  void getScore(std::string& out) const override;
  int getSD(std::map<T, SDValue>& out) const override {
    out = std::map<T, SDValue>(m_distribution.begin(), m_distribution.end());
    return 1;
  }
  using TreeNodeBase::getSD;
  void setScore(int v) override;
  void setScore(double v) override;
  void setScore(const std::string& v) override;
  void addSD(int key, SDValue v) override;
  void addSD(double key, SDValue v) override;
  void addSD(const std::string& key, SDValue v) override;

  T m_score{};
  Distribution m_distribution;
};
extern template class PdTreeNode<std::string>;
extern template class PdTreeNode<int>;
extern template class PdTreeNode<double>;

class PdTreeModel {
public:
  PdTreeModel(int version, qtk::allocator& allocator);
  ~PdTreeModel();
  // Copying is allowed only while the model has no nodes.
  PdTreeModel(const PdTreeModel& other);
  PdTreeModel& operator=(const PdTreeModel&) = delete;

  // Parses one PMML document (header, data dictionary, one TreeModel).
  // depthAllowance: the XML reader's (nesting up to allowance + 8 levels,
  // 128 when negative). Raises ERR_KIB_FUNCTION_ERROR with MSG "PMML: parse
  // string fails." (error lines: unknown or misplaced elements, unknown
  // operators or fields, a child node without predicate), "PMML: parse
  // string internal error." (malformed XML, DTDs, entities), "PMML: too
  // deep xml string." (a SAX exception such as too deep nesting) or
  // "PMML: parse string other errors." (bad numbers); the model then holds
  // no nodes.
  void parsePmml(std::string_view text, int depthAllowance);

  // The tree walk: from the root, enter the first child whose predicate
  // answers 1; stop at a node without such a child. Null without a root.
  const TreeNodeBase* walk(const std::vector<const void*>& values) const;
  const TreeNodeBase* walk(const PdTreeDataSource& data, const std::vector<unsigned>& columns, unsigned row) const;

  int m_version;
  TreeNodeBase* m_root = nullptr;
  VariableTable m_variables;
  qtk::vector<TreeNodeBase*> m_nodes;  // owned, document pre-order
  qtk::allocator* m_allocator;
  std::unique_ptr<PmmlCommon> m_common;

private:
  void clearNodes();
};

}  // namespace ZFN_KIB
