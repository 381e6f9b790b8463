// Predicate expressions of a PMML tree model, evaluated with three-valued
// logic: 1 true, 0 false, 2 unknown (callers treat only 1 as true).
//
// Two evaluation forms:
//  - over a value vector: one pointer per variable of the tree (variable
//    index = position), null for a missing value. The pointee is
//    `const std::string` for text variables, `const int` for integer
//    variables (also for integer fields compared against double constants)
//    and `const double` for double variables;
//  - over a data source (PdTreeDataSource): the column of each variable is
//    given by `columns[variable index]`, and the source hands out a pointer
//    to the row's value of that column (null for a missing value).
// Expressions are built by the parser through createSimpleExpr /
// createCompoundExpr, in the allocator node given (their sets and child
// lists too; `delete` gives the memory back to it), and are read-only
// afterwards (safe to evaluate from several threads).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/PMML/PmmlSettings.h"
#include "services/kibPlaced.h"

namespace ZFN_KIB {

// Row access of the data-source evaluation form.
class PdTreeDataSource {
public:
  virtual ~PdTreeDataSource() = default;
  // Number of columns the source holds.
  virtual unsigned columnCount() const = 0;
  // Pointer to the row's value of the column (typed as in the value-vector
  // form), or null when it is missing.
  virtual const void* get(unsigned column, unsigned row) const = 0;
};

enum PdTreeEval : std::int32_t { PD_FALSE = 0, PD_TRUE = 1, PD_UNKNOWN = 2 };

// A simple predicate laid open, for callers that compile a tree into a form
// of their own: the variable, the operator index and value-type code of
// createSimpleExpr and the parsed constant (numbers of integer and double
// predicates as double, exactly; texts of text predicates). For "in", the
// set's members in no particular order.
struct PdSimpleTerm {
  unsigned variable = 0;
  int op = 0;
  int valueType = 0;
  double number = 0.0;
  std::string text;
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

class ExprBase : public KibPlaced {
public:
  explicit ExprBase(int version) : m_version(version), m_settings(pdtSettingsOf(version)) {}
  virtual ~ExprBase() = default;
  ExprBase(const ExprBase&) = delete;
  ExprBase& operator=(const ExprBase&) = delete;

  virtual int eval(double) const { return 0; }
  virtual int eval(int) const { return 0; }
  virtual int eval(const std::string&) const { return 0; }
  virtual int eval(const std::vector<const void*>& values) const = 0;
  virtual int eval(const PdTreeDataSource& data, const std::vector<unsigned>& columns, unsigned row) const = 0;
  // Takes ownership of the child and answers 1 (compounds), or answers 0.
  virtual int addExpr(ExprBase*) { return 0; }
  // 1 with `out` filled for a simple predicate; 0 for other expressions.
  virtual int simpleTerm(PdSimpleTerm&) const { return 0; }
  // 1 for the predicate that is always true.
  virtual int alwaysTrue() const { return 0; }
  virtual void print(std::ostream&) const {}

  int m_version;
  const PDTSettings* m_settings;
};

class TrueExpr : public ExprBase {
public:
  using ExprBase::ExprBase;
  int eval(double) const override { return 1; }
  int eval(int) const override { return 1; }
  int eval(const std::string&) const override { return 1; }
  int eval(const std::vector<const void*>&) const override { return 1; }
  int eval(const PdTreeDataSource&, const std::vector<unsigned>&, unsigned) const override { return 1; }
  int alwaysTrue() const override { return 1; }
  void print(std::ostream& os) const override { os << m_settings->truePredicate; }
};

// Value-type codes of the factory: 0 text, 1 integer, 3 double, 50 integer
// field with continuous optype (compared against double constants).
enum PdValueType { PD_TEXT = 0, PD_INT = 1, PD_DOUBLE = 3, PD_INT_AS_DOUBLE = 50 };

// Operator indexes of the factory.
enum PdSimpleOp { PD_OP_EQUAL = 0, PD_OP_LESS = 1, PD_OP_GREATER_OR_EQUAL = 2, PD_OP_IN = 3, PD_OP_IS_MISSING = 4 };

// The value text gives the constant; for "in" it is "{a .~. b .~. c}" (first
// and last characters dropped, pieces cut at " .~. ", empty pieces left
// out). Conversions skip leading blanks and take the leading number; a text
// without one throws the host's invalid-argument exception, an empty "in"
// text its out-of-range exception. Null for another operator or value type.
ExprBase* createSimpleExpr(int version, int op, int valueType, const std::string& valueText, unsigned variable,
                           qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
// Boolean operator 0 or, 1 and, 2 xor, 3 surrogate; null for another index.
ExprBase* createCompoundExpr(int version, int booleanOperator,
                             qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

}  // namespace ZFN_KIB
