/*
 * Builds and evaluates the predicates of a tree model. The two factories choose a simple or a
 * compound expression, and compounds own the children added to them. Both evaluation forms of a
 * simple predicate reduce to finding a pointer to the value, after which one shared test decides;
 * compounds likewise feed both forms through one combining routine. A missing value travels upward
 * as 2 until an operator can decide without it.
 */
#include "Utilities/PMML/PdTree/PdTreeExpr.h"

#include <memory>
#include <unordered_set>

#include <qtk/containers.h>
#include <qtk/string.h>
#include <qtk/throw.h>

namespace ZFN_KIB {

namespace {

// Empty text becomes 0 for numbers instead of reaching the conversion, which would throw. This
// lets a predicate without a constant, such as a missing test, be built.
template <class K>
K parseConstant(const std::string& text) {
  if constexpr (std::is_same_v<K, std::string>) {
    return text;
  } else if constexpr (std::is_same_v<K, int>) {
    return text.empty() ? 0 : qtk::stoi(text);
  } else {
    return text.empty() ? 0.0 : qtk::stod(text);
  }
}

// V is the type the value pointer really points to and K the type the comparison is made in. They
// differ for integer fields with double constants, where a value of 3 is compared as 3.0 with a
// constant such as 2.5.
template <class V, class K>
class SimpleExpr : public ExprBase {
public:
  SimpleExpr(int version, int op, const std::string& text, unsigned variable, qtk::allocator& allocator)
      : ExprBase(version), m_variable(variable), m_op(op), m_set(qtk::stl_allocator<K>(allocator)) {
    if (op != PD_OP_IN) {
      m_constant = parseConstant<K>(text);
      return;
    }
    if (text.empty()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "empty set text");
    // A single character has no content between brackets, and size minus 2 would wrap around. The
    // set stays empty, so the predicate is false for any present value.
    if (text.size() < 2) return;
    // For "{a .~. b}" the body is "a .~. b"; the delimiter is found at 1, giving "a", and the
    // search resumes at 6, giving "b". Blanks beyond those of the delimiter stay part of a text
    // piece.
    const std::string body = text.substr(1, text.size() - 2);
    static const std::string delim = " .~. ";
    size_t start = 0;
    for (;;) {
      const size_t pos = body.find(delim, start);
      const std::string piece = body.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
      if (!piece.empty()) m_set.insert(parseConstant<K>(piece));
      if (pos == std::string::npos) break;
      start = pos + delim.size();
    }
  }

  // A variable index beyond the vector counts as a missing value, not as an error.
  int eval(const std::vector<const void*>& values) const override {
    const void* p = m_variable < values.size() ? values[m_variable] : nullptr;
    return test(p);
  }

  // The variable index goes through the column list first: with columns {4, 7}, variable 1 reads
  // column 7. An index outside the list or the source counts as missing.
  int eval(const PdTreeDataSource& data, const std::vector<unsigned>& columns, unsigned row) const override {
    const void* p = nullptr;
    if (m_variable < columns.size() && columns[m_variable] < data.columnCount()) p = data.get(columns[m_variable], row);
    return test(p);
  }

  int simpleTerm(PdSimpleTerm& out) const override {
    // Clears whatever an earlier call left, so a caller may reuse one object.
    out = PdSimpleTerm{};
    out.variable = m_variable;
    out.op = m_op;
    if constexpr (std::is_same_v<K, std::string>) {
      out.valueType = PD_TEXT;
      out.text = m_constant;
      out.texts.assign(m_set.begin(), m_set.end());
    } else {
      // Recovers the factory's value-type code from the two template types, so a new pairing in
      // createSimpleExpr needs a case here too.
      out.valueType = std::is_same_v<V, int> ? (std::is_same_v<K, int> ? PD_INT : PD_INT_AS_DOUBLE) : PD_DOUBLE;
      out.number = static_cast<double>(m_constant);
      for (const K& k : m_set) out.numbers.push_back(static_cast<double>(k));
    }
    return 1;
  }

  void print(std::ostream& os) const override {
    static const char* const symbols[5] = {"==", "<", ">=", "", "mis"};
    if (m_op == PD_OP_IN) return;
    os << m_variable << " " << symbols[m_op] << " " << m_constant;
  }

private:
  // Missing values are settled before the pointer is read. Only the missing test gives a definite
  // answer for them; all other operators give unknown.
  int test(const void* p) const {
    if (!p) return m_op == PD_OP_IS_MISSING ? PD_TRUE : PD_UNKNOWN;
    if (m_op == PD_OP_IS_MISSING) return PD_FALSE;
    const V& raw = *static_cast<const V*>(p);
    if constexpr (std::is_same_v<V, std::string>) {
      switch (m_op) {
        case PD_OP_EQUAL:
          return raw == m_constant ? 1 : 0;
        case PD_OP_LESS:
          return raw < m_constant ? 1 : 0;
        case PD_OP_GREATER_OR_EQUAL:
          return raw >= m_constant ? 1 : 0;
        default:
          return m_set.count(raw) ? 1 : 0;
      }
    } else {
      const K v = static_cast<K>(raw);
      switch (m_op) {
        case PD_OP_EQUAL:
          return v == m_constant ? 1 : 0;
        case PD_OP_LESS:
          return v < m_constant ? 1 : 0;
        case PD_OP_GREATER_OR_EQUAL:
          return v >= m_constant ? 1 : 0;
        // Only "in" arrives here: the missing test has returned above and the factory refuses
        // other indexes.
        default:
          return m_set.count(v) ? 1 : 0;
      }
    }
  }

  unsigned m_variable;
  int m_op;
  K m_constant{};
  std::unordered_set<K, std::hash<K>, std::equal_to<K>, qtk::stl_allocator<K>> m_set;
};

class CompoundExpr : public ExprBase {
public:
  CompoundExpr(int version, int op, qtk::allocator& allocator) : ExprBase(version), m_op(op), m_children(allocator) {}

  int addExpr(ExprBase* child) override {
    // Takes ownership before the list grows, so the child is freed if push_back throws.
    std::unique_ptr<ExprBase> guard(child);
    m_children.push_back(std::move(guard));
    return 1;
  }

  int eval(const std::vector<const void*>& values) const override {
    // The last argument is the result of a surrogate whose children are all unknown: 2 in this
    // form, 0 in the data-source form. At the top both count as not true, but inside an xor with
    // one true sibling the results are 2 and 1.
    return combine([&](const ExprBase& c) { return c.eval(values); }, 2);
  }
  int eval(const PdTreeDataSource& data, const std::vector<unsigned>& columns, unsigned row) const override {
    return combine([&](const ExprBase& c) { return c.eval(data, columns, row); }, 0);
  }

  void print(std::ostream& os) const override {
    for (size_t i = 0; i < m_children.size(); ++i) {
      m_children[i]->print(os);
      if (i + 1 < m_children.size()) os << " " << m_settings->booleanOperators[static_cast<size_t>(m_op)] << " ";
    }
  }

private:
  // Children are evaluated in order and evaluation stops once the result is fixed. Without
  // children, "and" gives 1 and the other operators 0.
  template <class F>
  int combine(F&& f, int allUnknownSurrogate) const {
    switch (m_op) {
      // One true child decides even after an unknown: (2, 1) gives 1, while (0, 2) gives 2.
      case 0: {  // or
        bool unknown = false;
        for (const auto& c : m_children) {
          const int r = f(*c);
          if (r == 1) return 1;
          unknown |= r == 2;
        }
        return unknown ? 2 : 0;
      }
      // One false child decides even after an unknown: (2, 0) gives 0, while (1, 2) gives 2.
      case 1: {  // and
        bool unknown = false;
        for (const auto& c : m_children) {
          const int r = f(*c);
          if (r == 0) return 0;
          unknown |= r == 2;
        }
        return unknown ? 2 : 1;
      }
      // Parity of the true children, so three true ones give 1. Any unknown makes the parity
      // unknown, hence the immediate return.
      case 2: {  // xor
        int ones = 0;
        for (const auto& c : m_children) {
          const int r = f(*c);
          if (r == 2) return 2;
          ones += r == 1;
        }
        return ones % 2;
      }
      // The first child with a definite answer wins, so order matters: (2, 0, 1) gives 0.
      default: {  // surrogate
        if (m_children.empty()) return 0;
        for (const auto& c : m_children) {
          const int r = f(*c);
          if (r != 2) return r;
        }
        return allUnknownSurrogate;
      }
    }
  }

  int m_op;
  qtk::vector<std::unique_ptr<ExprBase>> m_children;
};

}  // namespace

ExprBase* createSimpleExpr(int version, int op, int valueType, const std::string& valueText, unsigned variable,
                           qtk::allocator& a) {
  // This range check must stay ahead of construction, because test treats unlisted operators as
  // "in" and print uses the operator as an array index.
  if (op < PD_OP_EQUAL || op > PD_OP_IS_MISSING) return nullptr;
  switch (valueType) {
    case PD_TEXT:
      return new (a) SimpleExpr<std::string, std::string>(version, op, valueText, variable, a);
    case PD_INT:
      return new (a) SimpleExpr<int, int>(version, op, valueText, variable, a);
    case PD_DOUBLE:
      return new (a) SimpleExpr<double, double>(version, op, valueText, variable, a);
    case PD_INT_AS_DOUBLE:
      return new (a) SimpleExpr<int, double>(version, op, valueText, variable, a);
    default:
      return nullptr;
  }
}

// The caller owns the result and fills it through addExpr. The index is limited to 0 to 3 because
// print looks up the operator's name with it.
ExprBase* createCompoundExpr(int version, int booleanOperator, qtk::allocator& a) {
  if (booleanOperator < 0 || booleanOperator > 3) return nullptr;
  return new (a) CompoundExpr(version, booleanOperator, a);
}

}  // namespace ZFN_KIB
