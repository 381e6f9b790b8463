// The case table: the malformed calls built from an entry's plan, and the
// call arguments of one case. The fixed table is the same for every entry
// (only its signature decides which cases apply); the randomized cases draw
// their changes from a seed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RobustnessPlan.h"
#include "RobustnessTables.h"

namespace robustness {

enum class CaseKind {
  Baseline,          // well-formed tables of a few rows
  Empty,             // every data table and column without rows
  AllNull,           // every data cell NULL, and one NULL parameter row
  WrongType,         // one input column of another kind (number <-> text)
  FewerColumns,      // an input table without its last column
  MoreColumns,       // an input table with one more column
  SizeMismatch,      // one input column a row shorter than the others
  Special,           // every other double cell NaN, +-inf, 1e308 or -0.0
  IntExtremes,       // every other integer cell INT_MIN or INT_MAX
  IntParameter,      // one documented integer parameter at 0, -1 or 2^31-1
  IntScalar,         // one integer scalar at 0, -1, 2^31-1 or INT_MIN
  TextScalar,        // every text scalar empty
  UnknownParameter,  // a parameter row of a name no entry knows
  Model,             // the model tables holding a broken model text
  AllParameters,     // every documented parameter of one kind at once at one extreme
  WrongKind,         // every documented parameter in another value column than its type's
  NaColumn,          // one number column of a data table as text, "NA" in some rows
  ForeignModel,      // given model tables (another trainer's, a broken copy of the own)
  DoubleParameter,   // one documented double parameter at NaN, inf or -inf
  OneCell,           // one double column of a data table (or a double column) holding one NaN, inf or -inf
  Rows,              // well-formed data tables of many rows
  Random,            // a seeded mix of all of the above, larger tables
};

// The value kinds of the parameter rows (AllParameters: which kind's
// parameters take the extreme; WrongKind: by how many columns each
// parameter is shifted, 1 or 2, in the order integer, double, text).
enum class ValueKind { Integer, Double, Text };

struct CaseSpec {
  CaseKind kind = CaseKind::Baseline;
  std::string name;                                  // "wrong_type/DATA/C2", "param/MAX_DEPTH/-1", ...
  std::size_t param = static_cast<std::size_t>(-1);  // the parameter it changes
  std::size_t column = 0;
  double value = 0;
  std::int32_t intValue = 0;
  std::string text;  // parameter name, model text
  std::uint64_t rows = 0;
  std::uint64_t seed = 0;
  ValueKind valueKind = ValueKind::Integer;
  // ForeignModel: the input tables that replace the baseline ones (a copy of
  // each is given to the call); any case: parameter rows that replace the
  // required rows of their names.
  std::vector<std::pair<std::size_t, TableRef>> tables;
  std::vector<std::pair<std::string, std::int32_t>> intRows;
  std::vector<std::pair<std::string, double>> doubleRows;
  // AllParameters: the documented parameters left at their required value
  // (the ones an earlier call of the case refused, so that the others reach
  // the function's arithmetic).
  std::vector<std::string> exclude;
  // Seconds after which the call is cancelled (0: never): the INT_MAX cases
  // of iteration counts and sizes must end by the cancel or be refused.
  double cancelAfter = 0;
  // A malformed call: one that succeeds runs a second time and must give
  // the same outputs.
  bool malformed() const { return kind != CaseKind::Baseline && kind != CaseKind::Rows; }
  // A case whose only change is a number that is not finite (a parameter,
  // a data cell, a model cell): a success must answer something.
  bool nonFinite() const;
};

struct CaseOptions {
  std::uint64_t baseRows = 12;
  // Row counts of the Rows cases.
  std::vector<std::uint64_t> largeRows = {20000};
  // At most this many columns of a table get a wrong-type case.
  std::size_t wrongTypeColumns = 4;
  // When the INT_MAX cases are cancelled.
  double cancelAfter = 1;
  // The row of the OneCell cases' value.
  std::uint64_t oneCellRow = 5;
};

std::vector<CaseSpec> caseTable(const EntryPlan& plan, const CaseOptions& options);
// The next AllParameters case after `c` ended with `error`: the same
// extremes without the parameter the error names as invalid; false when it
// names none of the case's parameters, after a few such steps, and for other
// extremes than INT_MAX and INT_MIN.
bool nextAllParametersCase(const EntryPlan& plan, const CaseSpec& c, const std::string& error, CaseSpec& next);
// The name (letters, digits, '_') right after `lead` in `text`, else empty.
std::string nameAfter(const std::string& text, const std::string& lead);
// `count` randomized cases from `seed`, tables of up to `maxRows` rows.
std::vector<CaseSpec> randomCases(const EntryPlan& plan, std::uint64_t seed, std::size_t count, std::uint64_t maxRows);

// The arguments of one call, by parameter index (inputs only; outputs are
// made fresh by the runner).
struct CallInputs {
  std::vector<TableRef> tables;
  std::vector<ColumnRef> columns;
  std::vector<std::int32_t> ints;
  std::vector<std::string> texts;
};

// Keeps the large tables of the Rows cases for the entries that share a
// layout; after a call that changed an input the cache is cleared.
class TableCache {
public:
  TableRef get(const std::string& key, const std::function<TableRef()>& make);
  ColumnRef getColumn(const std::string& key, const std::function<ColumnRef()>& make);
  void clear();

private:
  std::map<std::string, TableRef> m_tables;
  std::map<std::string, ColumnRef> m_columns;
};

CallInputs buildInputs(const EntryPlan& plan, const CaseSpec& c, const CaseOptions& options, TableCache& cache);

}  // namespace robustness
