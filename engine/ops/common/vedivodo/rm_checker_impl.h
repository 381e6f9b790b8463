// The machinery of the declarative table checks (see rm_checker.h): the check
// objects, the runs of value checks over rows and over left-join
// combinations, the operand accessors, the where clause, the joins and the
// operands and predicates that value checks are built from.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "core_common/CoreException.h"
#include "vedivodo/rm_vedivodo.h"

namespace RMChecker {
namespace impl {

using CORE::CoreInt;
using CORE::CoreSizeType;
using CORE::CoreString;

// Both accessor classes are declared ahead because Evaluable names them in its signatures, while
// their definitions further down need the join types first.
class RowAccessor;
class TableAndColumnIndexAccessor;

// Because this never returns, the accessors below test a condition, call it, and then use the
// index or pointer without an else branch.
[[noreturn]] void fail(const std::wstring& text);
std::wstring w(const CoreString& s);

// A value with a null flag, the result type of every operand and predicate. T must be default
// constructible, since the null state still holds an m_value. The one-argument constructor is
// implicit, so a plain T converts to a non-null Nullable.
template <class T>
class Nullable {
public:
  Nullable() : m_value(), m_bIsNull(true) {}
  Nullable(const T& value) : m_value(value), m_bIsNull(false) {}
  bool isNull() const { return m_bIsNull; }
  // Ask isNull first, as Comparison does; reading a null ends in fail instead of handing out the
  // default value.
  const T& getValue() const {
    if (m_bIsNull) fail(L"Accessing null value is not possible");
    return m_value;
  }
  std::wstring toStr() const {
    if (m_bIsNull) return L"null";
    std::wostringstream os;
    // Default stream formatting applies, so this text is for messages and not for comparing: true
    // appears as 1, and the double 0.1234567 appears as 0.123457.
    os << m_value;
    return os.str();
  }

private:
  T m_value;
  bool m_bIsNull;
};

// A node of an expression tree. Leaves are columns and literals; inner nodes are comparisons, null
// tests and logical links, which pass each call on to their operands. Call initialize on the root
// once the tables are known and before evaluate, because column operands turn their names into
// indices there. After that evaluate is const and can run for one row after another.
template <class T>
class Evaluable {
public:
  virtual ~Evaluable() = default;
  virtual void initialize(const TableAndColumnIndexAccessor& accessor) = 0;
  virtual Nullable<T> evaluate(const RowAccessor& row) const = 0;
  virtual std::wstring toStr(const RowAccessor& row, const std::wstring& indent) const = 0;
};
using BoolExpr = std::shared_ptr<Evaluable<bool>>;

// A check binds to the store that is current when the object is constructed. A later change of the
// current store does not redirect it, and the store has to outlive the check.
class CheckItf {
public:
  CORE_MEMMGR_OPERATORS
  CheckItf() : m_vedivodo(RM::VedivodO::current()) {}
  virtual ~CheckItf() = default;
  virtual bool check() = 0;

protected:
  RM::VedivodO& m_vedivodo;
};

// The naming methods only raise flags and return the object, so calls can be chained; nothing is
// looked up until check runs. Flags add up: exists().isNotEmpty() leaves both set, and no method
// here lowers one again.
class TableCheck : public CheckItf {
public:
  explicit TableCheck(const CoreString& rTableName) : m_tableName(rTableName) {}
  TableCheck& exists() { return set(m_bExistsCheck); }
  TableCheck& doesNotExist() { return set(m_bDoesNotExistCheck); }
  TableCheck& isEmpty() { return set(m_bIsEmptyCheck); }
  TableCheck& isNotEmpty() { return set(m_bIsNotEmptyCheck); }
  TableCheck& doesNotExistOrIsEmpty() { return set(m_bDoesNotExistOrIsEmptyCheck); }
  bool check() override;
  bool checkWithoutFailureMsg() {
    // The setting lasts beyond this call, because nothing here raises the flag again for the same
    // object.
    m_bTraceFailure = false;
    return check();
  }
  const RM::Table& checkAndGetTable();
  void failureMsg(const std::wstring& msg) const;

private:
  TableCheck& set(bool& flag) {
    flag = true;
    return *this;
  }
  const RM::Table* m_pTable = nullptr;
  CoreString m_tableName;
  bool m_bExistsCheck = false, m_bDoesNotExistCheck = false, m_bIsEmptyCheck = false, m_bIsNotEmptyCheck = false,
       m_bDoesNotExistOrIsEmptyCheck = false;
  bool m_bTraceFailure = true;
};

class ColumnCheck : public CheckItf {
public:
  ColumnCheck(const CoreString& rTableName, const CoreString& rColumnName)
      : m_tableName(rTableName), m_columnName(rColumnName) {}
  ColumnCheck& exists() {
    m_bExistsCheck = true;
    return *this;
  }
  ColumnCheck& doesNotExist() {
    m_bDoesNotExistCheck = true;
    return *this;
  }
  bool check() override;
  CoreSizeType checkAndGetColumnIndex() {
    m_bExistsCheck = true;
    check();
    return m_colIdx;
  }

private:
  CoreString m_tableName, m_columnName;
  // Holds no usable index before a check has run, which is why checkAndGetColumnIndex calls check
  // before it reads this field.
  CoreSizeType m_colIdx = CORE::CORESIZETYPE_UNDEFINED;
  bool m_bExistsCheck = false, m_bDoesNotExistCheck = false;
};

// ---- joins ------------------------------------------------------------------------------

class JoinResult {
public:
  // One combination of rows, with one entry per joined table in the order of the appendRow calls.
  // The row pointers are borrowed from the tables, so a combination is usable only while those
  // rows stay where they are.
  class ResultRow {
  public:
    void appendRow(const RM::Row* row) { m_tableIndexToRow.push_back(row); }
    const RM::Row* getRow(CoreSizeType iTable) const {
      // With two rows appended, indices 0 and 1 are valid and 2 fails.
      if (iTable >= m_tableIndexToRow.size()) fail(L"JoinResult ResultRow: unexpected table index");
      return m_tableIndexToRow[iTable];
    }
    CoreSizeType getNumJoinedTables() const { return m_tableIndexToRow.size(); }
    const std::vector<const RM::Row*>& getTableIndexToRowVec() const { return m_tableIndexToRow; }

  private:
    std::vector<const RM::Row*> m_tableIndexToRow;
  };
  explicit JoinResult(const std::vector<CoreString>& rNamesOfJoinedTables)
      : m_namesOfJoinedTables(rNamesOfJoinedTables) {}
  void addResultRow(const ResultRow& rNewResultRow);
  void addResultRows(const std::vector<ResultRow>& rows) {
    for (const ResultRow& r : rows) addResultRow(r);
  }
  const ResultRow& getResultRow(CoreSizeType iRow) const {
    if (iRow >= m_resultRows.size()) fail(L"JoinResult: Unexpected row index");
    return m_resultRows[iRow];
  }
  const RM::Row* getRow(CoreSizeType iRow, CoreSizeType iTable) const { return getResultRow(iRow).getRow(iTable); }
  std::vector<const RM::Row*> getAllJoinedRowsOfTable(CoreSizeType iTable) const;
  CoreSizeType getTableIndex(const CoreString& rTableName) const;
  const std::vector<ResultRow>& getResultRows() const { return m_resultRows; }
  // Gives write access to the list itself, so changes made through it do not pass through
  // addResultRow.
  std::vector<ResultRow>& resultRows() { return m_resultRows; }
  // Counts the names given at construction and not the entries of a row, so the number is known
  // even while there are no result rows.
  CoreSizeType getNumJoinedTables() const { return m_namesOfJoinedTables.size(); }
  const std::vector<CoreString>& getNamesOfJoinedTables() const { return m_namesOfJoinedTables; }

private:
  std::vector<ResultRow> m_resultRows;
  std::vector<CoreString> m_namesOfJoinedTables;
};

// Numbers the tables of a check: index 0 is the left table, and joined tables follow in the order
// they are added. For ORDERS joined with ITEMS, ORDERS is 0 and ITEMS is 1. Column operands keep
// these numbers, so the order must not change once they are initialized.
class TableAndColumnIndexAccessor {
public:
  explicit TableAndColumnIndexAccessor(const RM::Table& rLeftTable) { m_tables.push_back(&rLeftTable); }
  void addJoinedTable(const RM::Table& table) { m_tables.push_back(&table); }
  // The pair holds the table index first and the column index second; ColumnOperand relies on that
  // order. The table name may be empty when the operand was given none.
  std::pair<CoreSizeType, CoreSizeType> getTableAndColumnIndex(const CoreString& rColumnName,
                                                               const CoreString& rOptionalTableName) const;
  CoreSizeType getTableIndex(const CoreString& rTableName) const;
  const RM::Table& getTable(CoreSizeType iTable) const;
  std::wstring getTableNames() const;
  std::wstring getTableNames(const std::vector<std::pair<CoreSizeType, CoreSizeType>>& indices) const;

private:
  std::vector<const RM::Table*> m_tables;
};

// What an expression sees while it is evaluated: the left row and, with joins, the combination
// chosen by setCurrentRow. It holds a reference and a pointer to objects it does not own.
// JoinExecutor::getJoinResult returns by value, so the caller must keep that result in a variable
// for as long as the accessor is used.
class RowAccessor {
public:
  explicit RowAccessor(const RM::Row& rLeftRow) : m_rLeftRow(rLeftRow) {}
  RowAccessor(const RM::Row& rLeftRow, const JoinResult& rJoinResult)
      : m_rLeftRow(rLeftRow), m_pJoinResult(&rJoinResult) {}
  void setCurrentRow(CoreSizeType iRightRow) { m_iRightRow = iRightRow; }
  const RM::Row& getLeftRow() const { return m_rLeftRow; }
  const RM::Row* getRow(CoreSizeType iTable) const;
  CoreSizeType toRightTableIndex(CoreSizeType iTable) const;
  const JoinResult& getJoinResult() const {
    // An accessor built from the left row alone has no join result, so the methods that go through
    // here work only with the two-argument constructor.
    if (!m_pJoinResult) fail(L"No join result found (required for column operations)");
    return *m_pJoinResult;
  }
  CoreSizeType getNumOfJoinedRows() const { return getJoinResult().getResultRows().size(); }
  std::vector<const RM::Row*> getAllJoinedRowsOfTable(CoreSizeType iTable) const {
    // Callers pass the table numbering in which the left table is 0; JoinResult has its own
    // numbering, so the index is converted first.
    return getJoinResult().getAllJoinedRowsOfTable(toRightTableIndex(iTable));
  }

private:
  const RM::Row& m_rLeftRow;
  const JoinResult* m_pJoinResult = nullptr;
  CoreSizeType m_iRightRow = CORE::CORESIZETYPE_UNDEFINED;
};

// Field values for operands and join keys.
template <class T>
T getValue(const RM::Row& row, CoreSizeType column);
// The general template has no body here, so an operand or join key of a type without a
// specialisation compiles but does not link.
template <>
inline CoreInt getValue<CoreInt>(const RM::Row& row, CoreSizeType column) {
  return row.getInt(column);
}
template <>
inline bool getValue<bool>(const RM::Row& row, CoreSizeType column) {
  return row.getBool(column);
}
template <>
inline double getValue<double>(const RM::Row& row, CoreSizeType column) {
  return row.getReal(column);
}
template <>
inline CoreString getValue<CoreString>(const RM::Row& row, CoreSizeType column) {
  const CORE::CoreChar* text = row.getString(column);
  // ColumnOperand tests for a missing text before it calls this and yields null. LeftJoin does
  // not, so a join key without a text ends here in both tables.
  if (!text) fail(L"A text field without a value cannot be read");
  return CoreString(text);
}

std::wstring rowToStr(const RM::Table& rTable, const RM::Row* pRow);

// One side of a join with its table and key column already resolved. The table is held by
// reference, so copies refer to the same table object, and JoinExecutor can compare sides by
// address.
struct JoinTableData {
  JoinTableData(const CoreString& rTableName, const CoreString& rJoinColumnName);
  CoreString m_tableName;
  CoreString m_joinColumnName;
  const RM::Table& m_rTable;
  CoreSizeType m_joinColumnIndex;
};

class JoinItf {
public:
  CORE_MEMMGR_OPERATORS
  JoinItf(const JoinTableData& left, const JoinTableData& right) : m_left(left), m_right(right) {}
  virtual ~JoinItf() = default;
  // The returned reference points into the join object, so it must not be kept longer than the
  // join.
  virtual const std::vector<const RM::Row*>& getJoinedRows(const RM::Row& rLeftRow) const = 0;
  virtual void join() = 0;
  const JoinTableData& getLeftData() const { return m_left; }
  const JoinTableData& getRightData() const { return m_right; }

protected:
  JoinTableData m_left, m_right;
};

// Equi-join through a sorted index of the right table, so each left row costs one map lookup
// instead of a scan. If the right keys are 7, 7 and 9, m_join holds two rows under 7 and one under
// 9; a left key 7 yields both rows in table order, and a left key 8 yields the empty vector.
template <class T>
class LeftJoin : public JoinItf {
public:
  using JoinItf::JoinItf;
  const std::vector<const RM::Row*>& getJoinedRows(const RM::Row& rLeftRow) const override {
    // The row must come from the table on the left side of this join, because the column index
    // belongs to that table. In a join that starts from a joined table, that is not the leftmost
    // row.
    auto it = m_join.find(getValue<T>(rLeftRow, m_left.m_joinColumnIndex));
    return it == m_join.end() ? m_emptyResultSet : it->second;
  }
  // Run this once and before any lookup: without it every key seems unmatched, and a second run
  // would append each right row again.
  void join() override {
    const RM::Table& t = m_right.m_rTable;
    for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i)
      m_join[getValue<T>(t.getRow(i), m_right.m_joinColumnIndex)].push_back(&t.getRow(i));
  }

private:
  // Stands in for a key without a match, so that getJoinedRows can return a reference in that case
  // too.
  std::vector<const RM::Row*> m_emptyResultSet;
  std::map<T, std::vector<const RM::Row*>> m_join;
};

class JoinExecutor {
public:
  CORE_MEMMGR_OPERATORS
  explicit JoinExecutor(const CoreString& rLeftTableName);
  ~JoinExecutor();
  // Copying is ruled out because m_leftJoins holds raw pointers, which two executors would
  // otherwise share.
  JoinExecutor(const JoinExecutor&) = delete;
  JoinExecutor& operator=(const JoinExecutor&) = delete;
  template <class T>
  void addJoin(const CoreString& rLeftTableName, const CoreString& rLeftTableColumnName,
               const CoreString& rRightTableName, const CoreString& rRightTableColumnName) {
    const JoinTableData left(rLeftTableName, rLeftTableColumnName);
    const JoinTableData right(rRightTableName, rRightTableColumnName);
    // Integer keys join INT columns, text keys STRING columns.
    const RM::FIELD_TYPE keyType = std::is_same_v<T, CoreString> ? RM::STRING : RM::INT;
    // Types are checked before any cell is read, since LeftJoin reads both key columns with
    // getValue<T>. With text keys, an INT column on either side stops here with a message that
    // names it.
    for (const JoinTableData* side : {&left, &right})
      if (side->m_rTable.getTableStructure().getColumnAt(side->m_joinColumnIndex).getType() != keyType)
        fail(L"Join column " + w(side->m_tableName) + L"." + w(side->m_joinColumnName) + L" is not of type " +
             RM::fieldTypeName(keyType));
    // The unique_ptr holds the join while its index is filled, because join() can throw on a text
    // key without a value.
    std::unique_ptr<JoinItf> join(new LeftJoin<T>(left, right));
    join->join();
    m_leftJoins.push_back(join.release());
    // Tables are registered in step with m_leftJoins: the join at position 0 brings in table index
    // 1, the next one index 2.
    m_tableAndColumnIndexAccessor.addJoinedTable(right.m_rTable);
  }
  JoinResult getJoinResult(const RM::Row& rLeftRow) const;
  std::wstring getJoinSpecifier() const;
  std::wstring toStr(const RowAccessor& rRowAccessor) const;
  const RM::Table& getLeftTable() const { return m_rLeftTable; }
  const std::vector<JoinItf*>& getJoinTableDataVec() const { return m_leftJoins; }
  const TableAndColumnIndexAccessor& getTableAndColumnIndexAccessor() const { return m_tableAndColumnIndexAccessor; }

private:
  // Compares table addresses, not names. With ORDERS as the left table, ORDERS to ITEMS is direct,
  // while a further join starting from ITEMS is transitive and needs the ITEMS row found before
  // it.
  bool isTransitiveJoin(const JoinItf& join) const { return &join.getLeftData().m_rTable != &m_rLeftTable; }
  void addNewJoinResult(JoinResult& result, const JoinItf& join, const RM::Row& leftRow) const;

  const RM::Table& m_rLeftTable;
  std::vector<JoinItf*> m_leftJoins;
  TableAndColumnIndexAccessor m_tableAndColumnIndexAccessor;
};

// ---- value checks ------------------------------------------------------------------------

class WhereClause {
public:
  virtual ~WhereClause() = default;
  bool hasFilter() const { return static_cast<bool>(m_filter); }
  const BoolExpr& getFilter() const {
    // A where clause is optional, so ask hasFilter before calling this.
    if (!m_filter) fail(L"unexpected case: no filter exists");
    return m_filter;
  }
  void setFilter(const BoolExpr& filter) { m_filter = filter; }
  void initializeFilter(const TableAndColumnIndexAccessor& accessor) {
    if (m_filter) m_filter->initialize(accessor);
  }

private:
  BoolExpr m_filter;
};

// Works on the list and where clause of its creator by reference, so it must not outlive them.
// Call initialize before executeChecks, as column operands have no resolved index earlier.
class RowValuesCheckExecutor {
public:
  RowValuesCheckExecutor(std::list<BoolExpr>& checks, WhereClause& where) : m_rChecks(checks), m_rWhereClause(where) {}
  void initialize(const TableAndColumnIndexAccessor& accessor);
  bool executeChecks(const RowAccessor& rowAccessor);

private:
  std::list<BoolExpr>& m_rChecks;
  WhereClause& m_rWhereClause;
};

// Collects joins, a filter and value checks, and evaluates them in check. The short join forms
// start from the checked table; the long forms name the left table, so a join can also start from
// a table joined earlier.
class ValuesCheck : public CheckItf {
public:
  explicit ValuesCheck(const CoreString& rTableName) : m_tableName(rTableName) {}
  ~ValuesCheck() override;
  ValuesCheck& join(const CoreString& rLeftTableColumnName, const CoreString& rRightTableName,
                    const CoreString& rRightTableColumnName) {
    return join(m_tableName, rLeftTableColumnName, rRightTableName, rRightTableColumnName);
  }
  ValuesCheck& join(const CoreString& rLeftTableName, const CoreString& rLeftTableColumnName,
                    const CoreString& rRightTableName, const CoreString& rRightTableColumnName);
  ValuesCheck& joinStr(const CoreString& rLeftTableColumnName, const CoreString& rRightTableName,
                       const CoreString& rRightTableColumnName) {
    return joinStr(m_tableName, rLeftTableColumnName, rRightTableName, rRightTableColumnName);
  }
  ValuesCheck& joinStr(const CoreString& rLeftTableName, const CoreString& rLeftTableColumnName,
                       const CoreString& rRightTableName, const CoreString& rRightTableColumnName);
  // Appends a value check; every row (combination) must make it true.
  ValuesCheck& require(const BoolExpr& check) {
    m_checks.push_back(check);
    return *this;
  }
  // The where clause: rows (combinations) for which it is false are not checked.
  ValuesCheck& where(const BoolExpr& filter) {
    // A second call replaces the first filter instead of adding to it; link conditions with both()
    // to apply them together.
    m_whereClause.setFilter(filter);
    return *this;
  }
  bool check() override;
  // Null as long as no join executor has been created, so callers must test it.
  const JoinExecutor* getJoinExecutor() const { return m_pJoinExecutor; }

private:
  void createJoinIfNotExists() {
    if (!m_pJoinExecutor) m_pJoinExecutor = new JoinExecutor(m_tableName);
  }
  CoreString m_tableName;
  std::list<BoolExpr> m_checks;
  WhereClause m_whereClause;
  JoinExecutor* m_pJoinExecutor = nullptr;
};

// ---- operands and predicates -----------------------------------------------------------------

// A column of one of the operand tables (named, or the one table that has it);
// null when that table has no row in the combination or a text cell is empty.
template <class T>
class ColumnOperand : public Evaluable<T> {
public:
  ColumnOperand(const CoreString& column, const CoreString& table) : m_column(column), m_table(table) {}
  void initialize(const TableAndColumnIndexAccessor& accessor) override {
    m_index = accessor.getTableAndColumnIndex(m_column, m_table);
  }
  Nullable<T> evaluate(const RowAccessor& row) const override {
    const RM::Row* r = row.getRow(m_index.first);
    if (!r) return Nullable<T>();
    // Only text cells can be null in themselves; for other types null arises solely from a missing
    // row. The test has to precede getValue, which fails on a missing text.
    if constexpr (std::is_same_v<T, CoreString>) {
      if (!r->getString(m_index.second)) return Nullable<T>();
    }
    return Nullable<T>(getValue<T>(*r, m_index.second));
  }
  std::wstring toStr(const RowAccessor& row, const std::wstring&) const override {
    // Gives the name with the current value for messages, such as ITEMS.QTY(5), or QTY(null) when
    // no table was named.
    return (m_table.empty() ? std::wstring() : w(m_table) + L".") + w(m_column) + L"(" + evaluate(row).toStr() + L")";
  }

private:
  CoreString m_column, m_table;
  // Meaningless until initialize has run: the starting pair would address the first column of the
  // left table.
  std::pair<CoreSizeType, CoreSizeType> m_index{0, 0};
};

template <class T>
class Literal : public Evaluable<T> {
public:
  explicit Literal(const T& value) : m_value(value) {}
  void initialize(const TableAndColumnIndexAccessor&) override {}
  Nullable<T> evaluate(const RowAccessor&) const override { return Nullable<T>(m_value); }
  std::wstring toStr(const RowAccessor&, const std::wstring&) const override { return Nullable<T>(m_value).toStr(); }

private:
  T m_value;
};

// A comparison of two operands; null when either is null.
template <class T>
class Comparison : public Evaluable<bool> {
public:
  // The order matters, because toStr uses the enumerator as an index into its operator texts.
  enum Op { EQ, NE, LT, GT };
  Comparison(Op op, std::shared_ptr<Evaluable<T>> a, std::shared_ptr<Evaluable<T>> b) : m_op(op), m_a(a), m_b(b) {}
  void initialize(const TableAndColumnIndexAccessor& accessor) override {
    m_a->initialize(accessor);
    m_b->initialize(accessor);
  }
  Nullable<bool> evaluate(const RowAccessor& row) const override {
    const Nullable<T> a = m_a->evaluate(row), b = m_b->evaluate(row);
    // Null is not a value to compare with: notEqual of a null and 3 gives null and not true. Use
    // NullTest to ask for null.
    if (a.isNull() || b.isNull()) return Nullable<bool>();
    switch (m_op) {
      case EQ:
        return Nullable<bool>(a.getValue() == b.getValue());
      case NE:
        // All four operators are built from == and <, so T needs no others; GT swaps the operands
        // in the default branch.
        return Nullable<bool>(!(a.getValue() == b.getValue()));
      case LT:
        return Nullable<bool>(a.getValue() < b.getValue());
      default:
        return Nullable<bool>(b.getValue() < a.getValue());
    }
  }
  std::wstring toStr(const RowAccessor& row, const std::wstring& indent) const override {
    static const wchar_t* const ops[] = {L" == ", L" != ", L" < ", L" > "};
    return indent + m_a->toStr(row, L"") + ops[m_op] + m_b->toStr(row, L"");
  }

private:
  Op m_op;
  std::shared_ptr<Evaluable<T>> m_a, m_b;
};

template <class T>
class NullTest : public Evaluable<bool> {
public:
  NullTest(std::shared_ptr<Evaluable<T>> a, bool wantNull) : m_a(a), m_wantNull(wantNull) {}
  void initialize(const TableAndColumnIndexAccessor& accessor) override { m_a->initialize(accessor); }
  Nullable<bool> evaluate(const RowAccessor& row) const override {
    // The result is itself never null. A null operand gives true when wantNull is set and false
    // otherwise; a present value gives the reverse.
    return Nullable<bool>(m_a->evaluate(row).isNull() == m_wantNull);
  }
  std::wstring toStr(const RowAccessor& row, const std::wstring& indent) const override {
    return indent + m_a->toStr(row, L"") + (m_wantNull ? L" is null" : L" is not null");
  }

private:
  std::shared_ptr<Evaluable<T>> m_a;
  bool m_wantNull;
};

// "and" / "or" in three-valued logic.
class Logical : public Evaluable<bool> {
public:
  Logical(bool isAnd, BoolExpr a, BoolExpr b) : m_isAnd(isAnd), m_a(std::move(a)), m_b(std::move(b)) {}
  void initialize(const TableAndColumnIndexAccessor& accessor) override {
    m_a->initialize(accessor);
    m_b->initialize(accessor);
  }
  Nullable<bool> evaluate(const RowAccessor& row) const override;
  std::wstring toStr(const RowAccessor& row, const std::wstring& indent) const override {
    // The parentheses keep nested links unambiguous, as in ((a or b) and c). Operands get an empty
    // indent, so only the start of the whole text is indented.
    return indent + L"(" + m_a->toStr(row, L"") + (m_isAnd ? L" and " : L" or ") + m_b->toStr(row, L"") + L")";
  }

private:
  bool m_isAnd;
  BoolExpr m_a, m_b;
};

}  // namespace impl
}  // namespace RMChecker
