/*
 * Holds a parsed decision tree and finds the node that a record falls into. Parsing fills a flat
 * list that owns all nodes, while the links between parent and child are plain pointers used for
 * walking. The first node in the list becomes the root, and a walk descends from it by evaluating
 * the children's predicates. A failed parse leaves the model empty, so no half-built tree can be
 * walked.
 */
#include "Utilities/PMML/PdTree/PdTreeModel.h"

#include <qtk/string.h>

#include "Utilities/PMML/PdTree/PmmlPdTreeParser.h"
#include "Utilities/PMML/PmmlRaise.h"

namespace ZFN_KIB {

namespace {
constexpr const char* kLoc = "Utilities/PMML/PdTree/PdTreeModel";

std::string textOf(int v) { return std::string(qtk::to_string(v)); }
std::string textOf(double v) { return std::string(qtk::to_string(v)); }
}  // namespace

namespace {
// Conversions between the node types: texts of numbers by the host's
// to_string, numbers of texts by qtk::stoi / qtk::stod (leading number).
template <class To, class From>
To convertTo(const From& v) {
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, std::string>) {
    return textOf(v);
  } else if constexpr (std::is_same_v<From, std::string>) {
    if constexpr (std::is_same_v<To, int>)
      return qtk::stoi(v);
    else
      return qtk::stod(v);
  } else {
    return static_cast<To>(v);  // double to int truncates toward zero
  }
}
}  // namespace

// The score is stored in the node's own type and converted on every read, so reading a text score
// as a number fails if the text has no leading number.
template <class T>
void PdTreeNode<T>::getScore(int& out) const {
  out = convertTo<int>(m_score);
}
template <class T>
void PdTreeNode<T>::getScore(double& out) const {
  out = convertTo<double>(m_score);
}
template <class T>
void PdTreeNode<T>::getScore(std::string& out) const {
  out = convertTo<std::string>(m_score);
}
template <class T>
void PdTreeNode<T>::setScore(int v) {
  m_score = convertTo<T>(v);
}
template <class T>
void PdTreeNode<T>::setScore(double v) {
  m_score = convertTo<T>(v);
}
template <class T>
void PdTreeNode<T>::setScore(const std::string& v) {
  m_score = convertTo<T>(v);
}
template <class T>
void PdTreeNode<T>::addSD(int key, SDValue v) {
  m_distribution[convertTo<T>(key)] = v;
}
template <class T>
void PdTreeNode<T>::addSD(double key, SDValue v) {
  m_distribution[convertTo<T>(key)] = v;
}
template <class T>
void PdTreeNode<T>::addSD(const std::string& key, SDValue v) {
  m_distribution[convertTo<T>(key)] = v;
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A new node type needs a line here and a case in create.
template class PdTreeNode<std::string>;
template class PdTreeNode<int>;
template class PdTreeNode<double>;

// Frees the predicate but not the children, which the model's flat list deletes; deleting them
// here as well would free them twice.
TreeNodeBase::~TreeNodeBase() { delete m_predicate; }

// An unknown type code gives null, which the caller must handle.
TreeNodeBase* TreeNodeBase::create(int dataType, qtk::allocator& a) {
  switch (dataType) {
    case 0:
      return new (a) PdTreeNode<std::string>(a);
    case 1:
      return new (a) PdTreeNode<int>(a);
    case 3:
      return new (a) PdTreeNode<double>(a);
    default:
      return nullptr;
  }
}

// ---- model ----------------------------------------------------------------------------------------

PdTreeModel::PdTreeModel(int version, qtk::allocator& allocator)
    : m_version(version),
      m_variables(allocator),
      m_nodes(allocator),
      m_allocator(&allocator),
      m_common(std::make_unique<PmmlCommon>(version)) {}

// The node list starts empty over the same allocator. Copying the pointers would make both
// destructors delete the same nodes.
PdTreeModel::PdTreeModel(const PdTreeModel& other)
    : m_version(other.m_version),
      m_variables(other.m_variables),
      m_nodes(*other.m_allocator),
      m_allocator(other.m_allocator),
      m_common(std::make_unique<PmmlCommon>(other.m_version)) {
  // Only models without nodes are copied (before any parse); their
  // common part holds nothing parsed yet.
}

PdTreeModel::~PdTreeModel() { clearNodes(); }

// Used before a parse, after a failed one and on destruction. The list and the root are reset
// along with the deletion so that no pointer to a freed node remains, which also makes repeated
// calls harmless.
void PdTreeModel::clearNodes() {
  for (auto* n : m_nodes) delete n;
  m_nodes.clear();
  m_root = nullptr;
  // The variables (and their value lists) belong to the nodes' document.
  m_variables.variables.clear();
  m_variables.indexByName.clear();
}

// The previous tree is dropped first, so a failed parse does not bring it back. The parser and its
// start state live in an inner block and are gone before the nodes are checked.
void PdTreeModel::parsePmml(std::string_view text, int depthAllowance) {
  clearNodes();
  int rc = 0;
  {
    KoltBase::XmlParser parser(depthAllowance);
    auto* state = new PmmlPdTreeModelState(m_version, m_common.get(), &m_nodes, &m_variables, m_allocator);
    PmmlStartState start(m_version, *m_common, state);
    rc = parser.parseXml(text, &start);
  }
  if (rc == 0) {
    // Every node but the root is entered through its predicate.
    for (size_t i = 1; i < m_nodes.size(); ++i)
      if (!m_nodes[i]->m_predicate) rc = 1;
  }
  if (rc != 0) {
    // Must come before the error is raised, so that the model is left without nodes and without a
    // root.
    clearNodes();
    const char* msg = rc == 1   ? "PMML: parse string fails."
                      : rc == 2 ? "PMML: parse string internal error."
                      : rc == 3 ? "PMML: too deep xml string."
                                : "PMML: parse string other errors.";
    PMML_RAISE(kLoc, ERR_KIB_FUNCTION_ERROR, "MSG", msg);
  }
  // A parse that succeeds without producing nodes leaves the root null, and walk then returns
  // null.
  if (!m_nodes.empty()) m_root = m_nodes.front();
}

// Goes to the first child, in list order, whose predicate gives exactly 1; unknown counts as no
// match. If the children give 2, 1 and 1, the second is taken.
const TreeNodeBase* PdTreeModel::walk(const std::vector<const void*>& values) const {
  const TreeNodeBase* node = m_root;
  while (node) {
    const TreeNodeBase* next = nullptr;
    for (const TreeNodeBase* c : node->m_children)
      if (c->m_predicate && c->m_predicate->eval(values) == 1) {
        next = c;
        break;
      }
    // With no matching child the walk ends at the present node, so the result can be an inner node
    // as well as a leaf.
    if (!next) break;
    node = next;
  }
  return node;
}

// Same descent over a row of a data source, where columns maps each variable index to a column. An
// all-unknown surrogate evaluates to 0 in this form, which matters when it is nested in another
// compound.
const TreeNodeBase* PdTreeModel::walk(const PdTreeDataSource& data, const std::vector<unsigned>& columns,
                                      unsigned row) const {
  const TreeNodeBase* node = m_root;
  while (node) {
    const TreeNodeBase* next = nullptr;
    for (const TreeNodeBase* c : node->m_children)
      if (c->m_predicate && c->m_predicate->eval(data, columns, row) == 1) {
        next = c;
        break;
      }
    if (!next) break;
    node = next;
  }
  return node;
}

}  // namespace ZFN_KIB
