#include "vedivodo/rm_checker.h"

#include <ostream>

#include "vedivodo/rm_messages.h"

namespace RMChecker {
namespace impl {

void fail(const std::wstring& text) { throw CORE::CoreException(text.c_str()); }
std::wstring w(const CoreString& s) { return std::wstring(s.begin(), s.end()); }

namespace {
// A failed expectation: an error message of this source at the line of its report.
void error(unsigned long line, const std::wstring& text) {
  RM::RMMessage(CORE::MSGMGR_ERROR_LEVEL, L"vedivodo/rm_checker", line) << text;
}
}  // namespace

// ---- table and column checks ----------------------------------------------------------

void TableCheck::failureMsg(const std::wstring& msg) const {
  if (m_bTraceFailure) error(__LINE__, L"Table " + w(m_tableName) + L" " + msg + L".");
}

bool TableCheck::check() {
  m_pTable = m_vedivodo.getTable(m_tableName);
  const wchar_t* reason = nullptr;
  if (!m_pTable) {
    if (m_bExistsCheck) reason = L"does not exist";
  } else if (m_bDoesNotExistCheck) {
    reason = L"exists";
  } else if (m_pTable->getNbOfRows() == 0) {
    if (m_bIsNotEmptyCheck) reason = L"is empty";
  } else if (m_bIsEmptyCheck || m_bDoesNotExistOrIsEmptyCheck) {
    reason = L"contains values";
  }
  if (!reason) return true;
  failureMsg(reason);
  return false;
}

const RM::Table& TableCheck::checkAndGetTable() {
  m_bExistsCheck = true;
  if (check()) return *m_pTable;
  std::wstring text = L"Table " + w(m_tableName) + L" could not be found";
  if (m_bIsNotEmptyCheck)
    text += L" or is empty";
  else if (m_bIsEmptyCheck)
    text += L" or is not empty";
  fail(text);
}

bool ColumnCheck::check() {
  TableCheck table(m_tableName);
  table.exists();
  if (!table.check()) return m_bDoesNotExistCheck;
  m_colIdx = m_vedivodo.getTable(m_tableName)->getIndexOf(m_columnName);
  const std::wstring name = w(m_tableName) + L"." + w(m_columnName);
  if (m_colIdx == CORE::CORESIZETYPE_UNDEFINED) {
    if (!m_bExistsCheck) return true;
    error(__LINE__, L"Column " + name + L" does not exist.");
    return false;
  }
  if (!m_bDoesNotExistCheck) return true;
  error(__LINE__, L"Column " + name + L" exists unexpectedly.");
  return false;
}

// ---- operands --------------------------------------------------------------------------

std::pair<CoreSizeType, CoreSizeType> TableAndColumnIndexAccessor::getTableAndColumnIndex(
    const CoreString& rColumnName, const CoreString& rOptionalTableName) const {
  std::vector<std::pair<CoreSizeType, CoreSizeType>> found;
  for (CoreSizeType i = 0; i < m_tables.size(); ++i) {
    if (!rOptionalTableName.empty() && m_tables[i]->getName() != rOptionalTableName) continue;
    const CoreSizeType c = m_tables[i]->getIndexOf(rColumnName);
    if (c != CORE::CORESIZETYPE_UNDEFINED) found.emplace_back(i, c);
  }
  if (found.size() == 1) return found.front();
  if (found.empty())
    fail(L"Could not find column " + w(rColumnName) + L" in " +
         (rOptionalTableName.empty() ? getTableNames() : w(rOptionalTableName)));
  error(__LINE__, L"Column " + w(rColumnName) + L" exists in multiple tables passed as operands: " +
                      getTableNames(found) + L". You must specify the table name in the operand definition.");
  fail(L"Column contained in more than one operand table");
}

CoreSizeType TableAndColumnIndexAccessor::getTableIndex(const CoreString& rTableName) const {
  for (CoreSizeType i = 0; i < m_tables.size(); ++i)
    if (m_tables[i]->getName() == rTableName) return i;
  fail(L"Unexpected error: could not find table");
}

const RM::Table& TableAndColumnIndexAccessor::getTable(CoreSizeType iTable) const {
  if (iTable >= m_tables.size()) fail(L"TableAndColumnIndexAccessor: unexpected table idx");
  return *m_tables[iTable];
}

std::wstring TableAndColumnIndexAccessor::getTableNames() const {
  std::wstring names;
  for (const RM::Table* t : m_tables) names += w(t->getName()) + L" ";
  return names;
}

std::wstring TableAndColumnIndexAccessor::getTableNames(
    const std::vector<std::pair<CoreSizeType, CoreSizeType>>& indices) const {
  std::wstring names;
  for (const auto& p : indices) names += w(getTable(p.first).getName()) + L" ";
  return names;
}

CoreSizeType RowAccessor::toRightTableIndex(CoreSizeType iTable) const {
  if (iTable < 1 || !m_pJoinResult || iTable > m_pJoinResult->getNumJoinedTables()) fail(L"Unexpected table index");
  return iTable - 1;
}

const RM::Row* RowAccessor::getRow(CoreSizeType iTable) const {
  if (iTable == 0) return &m_rLeftRow;
  if (m_iRightRow == CORE::CORESIZETYPE_UNDEFINED || !m_pJoinResult) return nullptr;
  return m_pJoinResult->getRow(m_iRightRow, toRightTableIndex(iTable));
}

Nullable<bool> Logical::evaluate(const RowAccessor& row) const {
  const Nullable<bool> a = m_a->evaluate(row);
  if (!a.isNull() && a.getValue() != m_isAnd) return a;  // false and ..., true or ...
  const Nullable<bool> b = m_b->evaluate(row);
  if (!b.isNull() && b.getValue() != m_isAnd) return b;
  if (a.isNull() || b.isNull()) return Nullable<bool>();
  return Nullable<bool>(m_isAnd);
}

std::wstring rowToStr(const RM::Table& rTable, const RM::Row* pRow) {
  std::wostringstream os;
  os << L"// " << rTable.getName() << L"\n" << rTable.getTableStructure() << L"\n";
  if (pRow) os << *pRow;
  return os.str();
}

// ---- joins -------------------------------------------------------------------------------

void JoinResult::addResultRow(const ResultRow& row) {
  if (row.getNumJoinedTables() != m_namesOfJoinedTables.size())
    fail(L"JoinResult: unexpected num of joined tables: " + std::to_wstring(row.getNumJoinedTables()) + L" != " +
         std::to_wstring(m_namesOfJoinedTables.size()));
  m_resultRows.push_back(row);
}

std::vector<const RM::Row*> JoinResult::getAllJoinedRowsOfTable(CoreSizeType iTable) const {
  if (iTable >= m_namesOfJoinedTables.size()) fail(L"JoinResult: Unexpected table index");
  std::vector<const RM::Row*> rows;
  for (const ResultRow& r : m_resultRows) rows.push_back(r.getRow(iTable));
  return rows;
}

CoreSizeType JoinResult::getTableIndex(const CoreString& rTableName) const {
  for (CoreSizeType i = 0; i < m_namesOfJoinedTables.size(); ++i)
    if (m_namesOfJoinedTables[i] == rTableName) return i;
  fail(L"Unexpected table name");
}

namespace {
const RM::Table& findTable(const CoreString& name) {
  TableCheck check(name);
  return check.checkAndGetTable();
}
}  // namespace

JoinTableData::JoinTableData(const CoreString& rTableName, const CoreString& rJoinColumnName)
    : m_tableName(rTableName), m_joinColumnName(rJoinColumnName), m_rTable(findTable(rTableName)) {
  ColumnCheck column(rTableName, rJoinColumnName);
  m_joinColumnIndex = column.checkAndGetColumnIndex();
  if (m_joinColumnIndex == CORE::CORESIZETYPE_UNDEFINED)
    fail(L"Could not find join column " + w(rTableName) + L"." + w(rJoinColumnName));
}

namespace {
const RM::Table& findFilledTable(const CoreString& name) {
  TableCheck check(name);
  check.isNotEmpty();
  return check.checkAndGetTable();
}
}  // namespace

JoinExecutor::JoinExecutor(const CoreString& rLeftTableName)
    : m_rLeftTable(findFilledTable(rLeftTableName)), m_tableAndColumnIndexAccessor(m_rLeftTable) {}

JoinExecutor::~JoinExecutor() {
  for (JoinItf* j : m_leftJoins) delete j;
}

void JoinExecutor::addNewJoinResult(JoinResult& result, const JoinItf& join, const RM::Row& leftRow) const {
  std::vector<CoreString> names = result.getNamesOfJoinedTables();
  names.push_back(join.getRightData().m_tableName);
  JoinResult next(names);
  auto extend = [&](const JoinResult::ResultRow* old, const std::vector<const RM::Row*>& matches) {
    auto make = [&](const RM::Row* added) {
      JoinResult::ResultRow row;
      if (old)
        for (const RM::Row* r : old->getTableIndexToRowVec()) row.appendRow(r);
      row.appendRow(added);
      next.addResultRow(row);
    };
    if (matches.empty()) make(nullptr);
    for (const RM::Row* m : matches) make(m);
  };
  if (result.getResultRows().empty()) {
    if (isTransitiveJoin(join)) fail(L"The first join cannot be a transitive join");
    extend(nullptr, join.getJoinedRows(leftRow));
  } else if (!isTransitiveJoin(join)) {
    const std::vector<const RM::Row*>& matches = join.getJoinedRows(leftRow);
    for (const auto& old : result.getResultRows()) extend(&old, matches);
  } else {
    const CoreSizeType at = result.getTableIndex(join.getLeftData().m_tableName);
    static const std::vector<const RM::Row*> none;
    for (const auto& old : result.getResultRows()) {
      const RM::Row* from = old.getRow(at);
      extend(&old, from ? join.getJoinedRows(*from) : none);
    }
  }
  result = next;
}

JoinResult JoinExecutor::getJoinResult(const RM::Row& rLeftRow) const {
  if (m_leftJoins.empty()) fail(L"Join has no joined tables");
  JoinResult result{std::vector<CoreString>()};
  for (const JoinItf* join : m_leftJoins) addNewJoinResult(result, *join, rLeftRow);
  auto& rows = result.resultRows();
  std::vector<JoinResult::ResultRow> kept;
  for (const auto& r : rows) {
    bool allNull = true;
    for (const RM::Row* p : r.getTableIndexToRowVec()) allNull = allNull && !p;
    if (!allNull) kept.push_back(r);
  }
  rows = kept;
  return result;
}

std::wstring JoinExecutor::getJoinSpecifier() const {
  std::wstring text = L"left join on ";
  for (std::size_t i = 0; i < m_leftJoins.size(); ++i) {
    const JoinItf& j = *m_leftJoins[i];
    if (i) text += L" and ";
    text += w(j.getLeftData().m_tableName) + L"." + w(j.getLeftData().m_joinColumnName) + L" == " +
            w(j.getRightData().m_tableName) + L"." + w(j.getRightData().m_joinColumnName);
  }
  return text;
}

std::wstring JoinExecutor::toStr(const RowAccessor& rRowAccessor) const {
  std::wstring text = getJoinSpecifier() + L" with left-row:\n" + rowToStr(m_rLeftTable, &rRowAccessor.getLeftRow()) +
                      L"\n\nand right row(s):\n";
  for (const JoinItf* j : m_leftJoins) {
    const CoreSizeType iTable = m_tableAndColumnIndexAccessor.getTableIndex(j->getRightData().m_tableName);
    text += L"\n" + rowToStr(j->getRightData().m_rTable, rRowAccessor.getRow(iTable));
  }
  return text;
}

// ---- runs ---------------------------------------------------------------------------------

void RowValuesCheckExecutor::initialize(const TableAndColumnIndexAccessor& accessor) {
  for (const BoolExpr& c : m_rChecks) c->initialize(accessor);
  m_rWhereClause.initializeFilter(accessor);
}

bool RowValuesCheckExecutor::executeChecks(const RowAccessor& rowAccessor) {
  if (m_rWhereClause.hasFilter() && !m_rWhereClause.getFilter()->evaluate(rowAccessor).getValue()) return true;
  for (const BoolExpr& c : m_rChecks) {
    if (c->evaluate(rowAccessor).getValue()) continue;
    error(__LINE__, L"Check failed:\n" + c->toStr(rowAccessor, L""));
    return false;
  }
  return true;
}

namespace {

class TableValuesCheckExecutor {
public:
  TableValuesCheckExecutor(const CoreString& tableName, std::list<BoolExpr>& checks, WhereClause& where)
      : m_tableName(tableName), m_executor(checks, where) {}
  bool check() {
    TableCheck tableCheck(m_tableName);
    tableCheck.isNotEmpty();
    const RM::Table& table = tableCheck.checkAndGetTable();
    m_executor.initialize(TableAndColumnIndexAccessor(table));
    for (CoreSizeType i = 0; i < table.getNbOfRows(); ++i) {
      const RM::Row& row = table.getRow(i);
      if (m_executor.executeChecks(RowAccessor(row))) continue;
      error(__LINE__, L"ValuesCheck on table " + w(m_tableName) + L" failed for row:\n" + rowToStr(table, &row));
      return false;
    }
    return true;
  }

private:
  CoreString m_tableName;
  RowValuesCheckExecutor m_executor;
};

class LeftJoinValuesCheckExecutor {
public:
  LeftJoinValuesCheckExecutor(std::list<BoolExpr>& checks, WhereClause& where, const JoinExecutor& join)
      : m_executor(checks, where), m_rWhereClause(where), m_rJoin(join) {}
  bool check() {
    m_executor.initialize(m_rJoin.getTableAndColumnIndexAccessor());
    const RM::Table& left = m_rJoin.getLeftTable();
    for (CoreSizeType i = 0; i < left.getNbOfRows(); ++i)
      if (!check(left.getRow(i))) return false;
    return true;
  }

private:
  bool check(const RM::Row& leftRow) {
    const JoinResult joinResult = m_rJoin.getJoinResult(leftRow);
    if (!m_rWhereClause.hasFilter()) return executeChecks(leftRow, joinResult);
    const JoinResult filtered = filter(leftRow, joinResult);
    if (!joinResult.getResultRows().empty() && filtered.getResultRows().empty()) return true;
    return executeChecks(leftRow, filtered);
  }
  JoinResult filter(const RM::Row& leftRow, const JoinResult& joinResult) const {
    if (joinResult.getResultRows().empty()) return joinResult;
    JoinResult kept(joinResult.getNamesOfJoinedTables());
    RowAccessor accessor(leftRow, joinResult);
    for (CoreSizeType r = 0; r < joinResult.getResultRows().size(); ++r) {
      accessor.setCurrentRow(r);
      if (m_rWhereClause.getFilter()->evaluate(accessor).getValue()) kept.addResultRow(joinResult.getResultRow(r));
    }
    return kept;
  }
  bool executeChecks(const RM::Row& leftRow, const JoinResult& joinResult) {
    RowAccessor accessor(leftRow, joinResult);
    if (joinResult.getResultRows().empty()) return executeChecks(accessor);
    for (CoreSizeType r = 0; r < joinResult.getResultRows().size(); ++r) {
      accessor.setCurrentRow(r);
      if (!executeChecks(accessor)) return false;
    }
    return true;
  }
  bool executeChecks(const RowAccessor& accessor) {
    if (m_executor.executeChecks(accessor)) return true;
    error(__LINE__, L"ValuesCheck failed for " + m_rJoin.toStr(accessor));
    return false;
  }

  RowValuesCheckExecutor m_executor;
  WhereClause& m_rWhereClause;
  const JoinExecutor& m_rJoin;
};

}  // namespace

ValuesCheck::~ValuesCheck() { delete m_pJoinExecutor; }

ValuesCheck& ValuesCheck::join(const CoreString& rLeftTableName, const CoreString& rLeftTableColumnName,
                               const CoreString& rRightTableName, const CoreString& rRightTableColumnName) {
  createJoinIfNotExists();
  m_pJoinExecutor->addJoin<CoreInt>(rLeftTableName, rLeftTableColumnName, rRightTableName, rRightTableColumnName);
  return *this;
}

ValuesCheck& ValuesCheck::joinStr(const CoreString& rLeftTableName, const CoreString& rLeftTableColumnName,
                                  const CoreString& rRightTableName, const CoreString& rRightTableColumnName) {
  createJoinIfNotExists();
  m_pJoinExecutor->addJoin<CoreString>(rLeftTableName, rLeftTableColumnName, rRightTableName, rRightTableColumnName);
  return *this;
}

bool ValuesCheck::check() {
  if (m_pJoinExecutor) return LeftJoinValuesCheckExecutor(m_checks, m_whereClause, *m_pJoinExecutor).check();
  return TableValuesCheckExecutor(m_tableName, m_checks, m_whereClause).check();
}

}  // namespace impl
}  // namespace RMChecker
