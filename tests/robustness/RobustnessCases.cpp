#include "RobustnessCases.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <set>

#include "qtk/random.h"
#include "zfnhost/Csv.h"

namespace robustness {

using zfnhost::ColumnSpec;
using zfnhost::ColumnType;
using zfnhost::Layout;

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
// Model texts are split into rows of at most this many bytes.
constexpr std::size_t kModelChunk = 5000;
const char* const kUnknownParameter = "ZFN_SWEEP_UNKNOWN_PARAMETER";
// The long text of the parameter extremes.
constexpr std::size_t kLongText = 100000;

bool isNumber(const ColumnType& t) { return t.code != zfnhost::kCodeString; }

// The other kind of a column: numbers become text, text becomes double.
ColumnType otherKind(const ColumnType& t) {
  if (isNumber(t)) return {zfnhost::kCodeString, 0, 0};
  return {zfnhost::kCodeDouble, 0, 0};
}

bool inputTable(const ParamPlan& p) {
  return p.role == Role::DataTable || p.role == Role::ParameterTable || p.role == Role::ModelTable;
}

std::string paramName(const ParamPlan& p) { return p.param->name; }

std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t salt) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * (salt + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A draw in [0, n).
std::uint64_t below(qtk::mt19937& g, std::uint64_t n) {
  if (n == 0) return 0;
  const std::uint64_t x = (static_cast<std::uint64_t>(g()) << 32) | g();
  return x % n;
}

std::string layoutKey(const Layout& l) {
  std::string k;
  for (const auto& c : l) k += c.name + ":" + std::to_string(c.type.code) + ":" + std::to_string(c.type.length) + ",";
  return k;
}

// ---- parameter rows ----------------------------------------------------------

// One row of a parameter table: name, integer, double, text (any may be NULL).
struct ParamRowValue {
  Cell name, intValue, doubleValue, text;
};

// Cells of parameter rows placed into the table's columns: the name in the
// first text column, the integer in the first integer column, the double in
// the first double column and the text in the last text column after the
// name.
CellFn parameterCells(const Layout& layout, const std::vector<ParamRowValue>& rows) {
  std::size_t nameCol = kNone, intCol = kNone, dblCol = kNone, textCol = kNone;
  for (std::size_t c = 0; c < layout.size(); ++c) {
    const int code = layout[c].type.code;
    if (code == zfnhost::kCodeString) {
      if (nameCol == kNone)
        nameCol = c;
      else
        textCol = c;
    } else if (code == zfnhost::kCodeInt && intCol == kNone) {
      intCol = c;
    } else if (code == zfnhost::kCodeDouble && dblCol == kNone) {
      dblCol = c;
    }
  }
  return [=](std::size_t c, std::uint64_t r) -> Cell {
    const ParamRowValue& v = rows[r];
    if (c == nameCol) return v.name;
    if (c == intCol) return v.intValue;
    if (c == dblCol) return v.doubleValue;
    if (c == textCol) return v.text;
    return Cell::null();
  };
}

ParamRowValue intRow(const std::string& name, std::int32_t v) {
  return {Cell::ofText(name), Cell::ofInt(v), Cell::null(), Cell::null()};
}

ParamRowValue doubleRow(const std::string& name, double v) {
  return {Cell::ofText(name), Cell::null(), Cell::ofDouble(v), Cell::null()};
}

ParamRowValue requiredRow(const RequiredParameter& r) {
  switch (r.type) {
    case RequiredParameter::Type::Integer:
      return intRow(r.name, r.intValue);
    case RequiredParameter::Type::Double:
      return doubleRow(r.name, r.doubleValue);
    case RequiredParameter::Type::Text:
      break;
  }
  return {Cell::ofText(r.name), Cell::null(), Cell::null(), Cell::ofText(r.text)};
}

ParamRowValue textRow(const std::string& name, std::string v) {
  return {Cell::ofText(name), Cell::null(), Cell::null(), Cell::ofText(std::move(v))};
}

// The rows of the AllParameters and WrongKind cases: every documented
// parameter of the case's kind at its extreme, or every documented parameter
// in another value column (its required value, else 1, written there); the
// required rows of the other parameters stay.
std::vector<ParamRowValue> documentedRows(const EntryPlan& plan, const CaseSpec& c) {
  std::vector<ParamRowValue> rows;
  auto has = [](const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  auto replaced = [&](const std::string& name) {
    if (c.kind == CaseKind::WrongKind) return true;
    if (std::find(c.exclude.begin(), c.exclude.end(), name) != c.exclude.end()) return false;
    switch (c.valueKind) {
      case ValueKind::Integer:
        return has(plan.intParameters, name) || has(plan.doubleParameters, name);
      case ValueKind::Double:
        return has(plan.doubleParameters, name);
      case ValueKind::Text:
        return has(plan.textParameters, name);
    }
    return false;
  };
  std::set<std::string> documented(plan.intParameters.begin(), plan.intParameters.end());
  documented.insert(plan.doubleParameters.begin(), plan.doubleParameters.end());
  documented.insert(plan.textParameters.begin(), plan.textParameters.end());
  for (const RequiredParameter& r : plan.requiredParameters)
    if (!(documented.count(r.name) && replaced(r.name))) rows.push_back(requiredRow(r));
  if (c.kind == CaseKind::AllParameters) {
    auto set = [&](const std::string& n) {
      return std::find(c.exclude.begin(), c.exclude.end(), n) == c.exclude.end();
    };
    if (c.valueKind == ValueKind::Integer) {
      for (const std::string& n : plan.intParameters)
        if (set(n)) rows.push_back(intRow(n, c.intValue));
      for (const std::string& n : plan.doubleParameters)
        if (set(n)) rows.push_back(doubleRow(n, c.intValue));
    } else if (c.valueKind == ValueKind::Double) {
      for (const std::string& n : plan.doubleParameters)
        if (set(n)) rows.push_back(doubleRow(n, c.value));
    } else {
      for (const std::string& n : plan.textParameters)
        if (set(n)) rows.push_back(textRow(n, c.text));
    }
    return rows;
  }
  // WrongKind: integer -> double -> text -> integer (shift 1), or two on.
  auto required = [&](const std::string& name) -> const RequiredParameter* {
    for (const RequiredParameter& r : plan.requiredParameters)
      if (r.name == name) return &r;
    return nullptr;
  };
  auto place = [&](const std::string& name, int from) {
    const RequiredParameter* r = required(name);
    const double number = r == nullptr                                  ? 1.0
                          : r->type == RequiredParameter::Type::Integer ? r->intValue
                          : r->type == RequiredParameter::Type::Double  ? r->doubleValue
                                                                        : 1.0;
    const int to = (from + c.intValue) % 3;
    if (to == 0) return rows.push_back(intRow(name, static_cast<std::int32_t>(number)));
    if (to == 1) return rows.push_back(doubleRow(name, number));
    rows.push_back(textRow(
        name, r != nullptr && r->type == RequiredParameter::Type::Text ? r->text : zfnhost::formatDouble(number)));
  };
  for (const std::string& n : plan.intParameters) place(n, 0);
  for (const std::string& n : plan.doubleParameters) place(n, 1);
  for (const std::string& n : plan.textParameters) place(n, 2);
  return rows;
}

// A row any parameter table may hold, for the cases that change its columns.
ParamRowValue ordinaryRow(const EntryPlan& plan) {
  if (!plan.intParameters.empty()) return intRow(plan.intParameters.front(), 1);
  if (!plan.doubleParameters.empty()) return doubleRow(plan.doubleParameters.front(), 1.0);
  return doubleRow("THREAD_RATIO", 0.5);
}

// ---- random values --------------------------------------------------------------

std::int32_t randomInt(qtk::mt19937& g) {
  static const std::int32_t palette[] = {0, -1, 1, 2, 3, 10, 100, kIntMax, kIntMin, kIntMax - 1};
  if (below(g, 4) == 0) return static_cast<std::int32_t>(g());
  return palette[below(g, std::size(palette))];
}

double randomDouble(qtk::mt19937& g) {
  static const double palette[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e308,
                                   -1e308,
                                   -0.0,
                                   0.0,
                                   0.5,
                                   -1.0,
                                   1.0,
                                   2.0,
                                   1e-308,
                                   4.9e-324};
  if (below(g, 3) == 0) {
    const double m = static_cast<double>(g()) / 4294967296.0 - 0.5;
    const int e = static_cast<int>(below(g, 80)) - 40;
    return std::ldexp(m, e);
  }
  return palette[below(g, std::size(palette))];
}

std::string randomText(qtk::mt19937& g) {
  const std::uint64_t len = below(g, 10) == 0 ? 10000 : below(g, 24);
  std::string s(len, ' ');
  const bool binary = below(g, 4) == 0;
  for (char& ch : s) ch = binary ? static_cast<char>(g() & 0xff) : static_cast<char>('a' + below(g, 26));
  return s;
}

Cell randomCell(qtk::mt19937& g, const ColumnType& t) {
  if (below(g, 6) == 0) return Cell::null();
  switch (t.code) {
    case zfnhost::kCodeInt:
      return Cell::ofInt(randomInt(g));
    case zfnhost::kCodeFixed8:
    case zfnhost::kCodeLongdate:
      return Cell::ofInt64(static_cast<std::int64_t>(below(g, 1ull << 40)) - (1ll << 39));
    case zfnhost::kCodeDouble:
    case zfnhost::kCodeGeometry:
      return Cell::ofDouble(randomDouble(g));
    default:
      return Cell::ofText(randomText(g));
  }
}

// A broken version of the sample model: truncated, bytes flipped, an index
// made huge or negative, a key dropped, a list emptied, or one of the fixed
// broken texts.
std::string randomModelText(qtk::mt19937& g) {
  const std::string& model = sampleJsonModel();
  switch (below(g, 6)) {
    case 0:
      return model.substr(0, below(g, model.size() + 1));
    case 1: {
      std::string s = model;
      for (std::uint64_t k = 0, n = 1 + below(g, 8); k < n && !s.empty(); ++k)
        s[below(g, s.size())] = static_cast<char>(g() & 0xff);
      return s;
    }
    case 2: {
      std::string s = model;
      // A key's value replaced by a huge or negative index.
      const auto at = s.find(':');
      if (at != std::string::npos) s.insert(at + 1, below(g, 2) ? "-2147483648," : "99999999999999999999,");
      return s;
    }
    case 3: {
      // The member from a random key to the next comma goes (the text
      // stays JSON where the member held a plain value).
      std::string s = model;
      const auto key = s.find(",\"", below(g, s.size()));
      if (key != std::string::npos) {
        const auto next = s.find(',', key + 1);
        s.erase(key, next == std::string::npos ? std::string::npos : next - key);
      }
      return s;
    }
    case 4: {
      std::string s = model;
      const auto open = s.find('[', below(g, s.size()));
      if (open != std::string::npos) {
        const auto close = s.find(']', open);
        if (close != std::string::npos) s.erase(open + 1, close - open - 1);
      }
      return s;
    }
    default: {
      auto texts = brokenModelTexts(g());
      return texts[below(g, texts.size())].text;
    }
  }
}

// ---- tables of a case ---------------------------------------------------------------

struct TableShape {
  Layout layout;
  std::uint64_t rows = 0;
  CellFn cell;
};

// Cells of a model table holding `text`: split into rows, an ID counting in
// the first integer column, the text in the last text column.
TableShape modelShape(const Layout& layout, const std::string& text) {
  std::size_t textCol = kNone, idCol = kNone;
  for (std::size_t c = 0; c < layout.size(); ++c) {
    if (layout[c].type.code == zfnhost::kCodeString) textCol = c;
    if (layout[c].type.code == zfnhost::kCodeInt && idCol == kNone) idCol = c;
  }
  auto chunks = std::make_shared<std::vector<std::string>>();
  for (std::size_t at = 0; at < text.size(); at += kModelChunk) chunks->push_back(text.substr(at, kModelChunk));
  if (chunks->empty()) chunks->push_back("");
  TableShape s;
  s.layout = layout;
  s.rows = chunks->size();
  s.cell = [=](std::size_t c, std::uint64_t r) -> Cell {
    if (c == textCol) return Cell::ofText((*chunks)[r]);
    if (c == idCol) return Cell::ofInt(static_cast<std::int32_t>(r));
    return baselineCell(layout[c].type, c, r);
  };
  return s;
}

Layout changedLayout(const ParamPlan& p, std::size_t index, const CaseSpec& c) {
  Layout l = p.layout;
  if (c.param != index) return l;
  switch (c.kind) {
    case CaseKind::WrongType:
      if (c.column < l.size()) l[c.column].type = otherKind(l[c.column].type);
      break;
    case CaseKind::FewerColumns:
      if (!l.empty()) l.pop_back();
      break;
    case CaseKind::MoreColumns: {
      ColumnSpec extra = l.empty() ? ColumnSpec{"C1", {zfnhost::kCodeString, 0, 0}} : l.back();
      extra.name = "C" + std::to_string(l.size() + 1);
      l.push_back(extra);
      break;
    }
    default:
      break;
  }
  return l;
}

// The cells of a data table (or a data column, as a one-column layout).
CellFn dataCells(const Layout& layout, const CaseSpec& c, std::size_t columnOffset) {
  switch (c.kind) {
    case CaseKind::AllNull:
      return [](std::size_t, std::uint64_t) { return Cell::null(); };
    case CaseKind::Special: {
      const double v = c.value;
      return [layout, v, columnOffset](std::size_t col, std::uint64_t r) {
        if (layout[col].type.code == zfnhost::kCodeDouble && r % 2 == 0) return Cell::ofDouble(v);
        return baselineCell(layout[col].type, col + columnOffset, r);
      };
    }
    case CaseKind::IntExtremes:
      return [layout, columnOffset](std::size_t col, std::uint64_t r) {
        if (layout[col].type.code == zfnhost::kCodeInt && r % 2 == 0)
          return Cell::ofInt(r % 4 == 0 ? kIntMin : kIntMax);
        return baselineCell(layout[col].type, col + columnOffset, r);
      };
    default:
      return [layout, columnOffset](std::size_t col, std::uint64_t r) {
        return baselineCell(layout[col].type, col + columnOffset, r);
      };
  }
}

TableShape randomTableShape(const EntryPlan& plan, const ParamPlan& p, qtk::mt19937& g, std::uint64_t maxRows) {
  TableShape s;
  s.layout = p.layout;
  // The columns: now and then (one table in seven each) one fewer, one
  // more, or one of the other kind.
  const std::uint64_t pick = below(g, 21);
  if (pick == 0 && !s.layout.empty()) {
    s.layout.pop_back();
  } else if (pick == 1) {
    ColumnSpec extra = s.layout.empty() ? ColumnSpec{"C1", {zfnhost::kCodeDouble, 0, 0}} : s.layout.back();
    extra.name = "C" + std::to_string(s.layout.size() + 1);
    s.layout.push_back(extra);
  } else if (pick == 2 && !s.layout.empty()) {
    auto& col = s.layout[below(g, s.layout.size())];
    col.type = otherKind(col.type);
  }
  if (p.role == Role::ModelTable && below(g, 3) != 0) return modelShape(s.layout, randomModelText(g));
  if (p.role == Role::ParameterTable) {
    std::vector<ParamRowValue> rows;
    if (below(g, 4) != 0)
      for (const RequiredParameter& req : plan.requiredParameters) rows.push_back(requiredRow(req));
    for (std::uint64_t k = 0, n = below(g, 5); k < n; ++k) {
      const std::uint64_t what = below(g, 8);
      if (what < 4 && !plan.intParameters.empty())
        rows.push_back(intRow(plan.intParameters[below(g, plan.intParameters.size())], randomInt(g)));
      else if (what < 6 && !plan.doubleParameters.empty())
        rows.push_back(doubleRow(plan.doubleParameters[below(g, plan.doubleParameters.size())], randomDouble(g)));
      else if (what == 6)
        rows.push_back({Cell::ofText(randomText(g)), Cell::ofInt(randomInt(g)), Cell::ofDouble(randomDouble(g)),
                        Cell::ofText(randomText(g))});
      else
        rows.push_back({Cell::null(), Cell::null(), Cell::null(), Cell::null()});
    }
    s.rows = rows.size();
    s.cell = parameterCells(s.layout, rows);
    return s;
  }
  // Row count: mostly small, sometimes none or one, sometimes large.
  const std::uint64_t r = below(g, 10);
  s.rows = r == 0 ? 0 : r == 1 ? 1 : r < 8 ? 2 + below(g, 40) : maxRows / 2 + below(g, maxRows / 2 + 1);
  // Per column: well-formed, random, NULL, or one special value throughout.
  auto styles = std::make_shared<std::vector<std::uint64_t>>();
  auto seeds = std::make_shared<std::vector<std::uint32_t>>();
  for (std::size_t c = 0; c < s.layout.size(); ++c) {
    styles->push_back(below(g, 4));
    seeds->push_back(g());
  }
  const double special = randomDouble(g);
  const Layout layout = s.layout;
  s.cell = [layout, styles, seeds, special](std::size_t c, std::uint64_t row) {
    switch ((*styles)[c]) {
      case 0:
        return baselineCell(layout[c].type, c, row);
      case 1: {
        qtk::mt19937 cg(static_cast<std::uint32_t>(mixSeed((*seeds)[c], row)));
        return randomCell(cg, layout[c].type);
      }
      case 2:
        return row % 3 == 0 ? Cell::null() : baselineCell(layout[c].type, c, row);
      default:
        return layout[c].type.code == zfnhost::kCodeDouble ? Cell::ofDouble(special)
                                                           : baselineCell(layout[c].type, c, row);
    }
  };
  return s;
}

// The cells of `cells` with `value` in column `column` of row `row`.
CellFn withOneCell(CellFn cells, std::size_t column, std::uint64_t row, double value) {
  return [cells = std::move(cells), column, row, value](std::size_t col, std::uint64_t r) {
    if (col == column && r == row) return Cell::ofDouble(value);
    return cells(col, r);
  };
}

TableShape tableShape(const EntryPlan& plan, std::size_t index, const CaseSpec& c, const CaseOptions& options) {
  const ParamPlan& p = plan.params[index];
  TableShape s;
  s.layout = changedLayout(p, index, c);
  if (p.role == Role::ParameterTable) {
    std::vector<ParamRowValue> rows;
    if (c.kind == CaseKind::AllParameters || c.kind == CaseKind::WrongKind) {
      rows = documentedRows(plan, c);
      s.rows = rows.size();
      s.cell = parameterCells(s.layout, rows);
      return s;
    }
    auto overridden = [&](const std::string& name) {
      return std::any_of(c.intRows.begin(), c.intRows.end(), [&](const auto& r) { return r.first == name; }) ||
             std::any_of(c.doubleRows.begin(), c.doubleRows.end(), [&](const auto& r) { return r.first == name; });
    };
    const bool oneParameter = c.kind == CaseKind::IntParameter || c.kind == CaseKind::DoubleParameter;
    for (const RequiredParameter& r : plan.requiredParameters)
      if (!(oneParameter && r.name == c.text) && !overridden(r.name)) rows.push_back(requiredRow(r));
    for (const auto& [name, value] : c.intRows) rows.push_back(intRow(name, value));
    for (const auto& [name, value] : c.doubleRows) rows.push_back(doubleRow(name, value));
    switch (c.kind) {
      case CaseKind::AllNull:
        rows.push_back({Cell::null(), Cell::null(), Cell::null(), Cell::null()});
        break;
      case CaseKind::IntParameter:
        rows.push_back(intRow(c.text, c.intValue));
        break;
      case CaseKind::DoubleParameter:
        rows.push_back(doubleRow(c.text, c.value));
        break;
      case CaseKind::UnknownParameter:
        rows.push_back({Cell::ofText(kUnknownParameter), Cell::ofInt(1), Cell::ofDouble(1.0), Cell::ofText("x")});
        break;
      case CaseKind::WrongType:
      case CaseKind::FewerColumns:
      case CaseKind::MoreColumns:
        if (c.param == index && rows.empty()) rows.push_back(ordinaryRow(plan));
        break;
      default:
        break;
    }
    s.rows = rows.size();
    s.cell = parameterCells(s.layout, rows);
    return s;
  }
  if (p.role == Role::ModelTable && c.kind == CaseKind::Model) return modelShape(s.layout, c.text);
  s.rows = c.kind == CaseKind::Empty ? 0 : c.kind == CaseKind::Rows ? c.rows : options.baseRows;
  s.cell = dataCells(s.layout, c, 0);
  if (c.kind == CaseKind::OneCell && c.param == index)
    s.cell = withOneCell(std::move(s.cell), c.column, options.oneCellRow, c.value);
  if (c.kind == CaseKind::NaColumn && c.param == index && c.column < s.layout.size()) {
    // The column's well-formed numbers as text, every third row "NA".
    const Layout original = p.layout;
    const std::size_t column = c.column;
    s.layout[column].type = {zfnhost::kCodeString, 0, 0};
    s.cell = [original, column](std::size_t col, std::uint64_t r) {
      if (col == column && r % 3 == 1) return Cell::ofText("NA");
      return baselineCell(original[col].type, col, r);
    };
  }
  return s;
}

// A case that changes column `col` of table parameter `param`.
CaseSpec columnCase(CaseKind kind, const char* label, std::size_t param, const ParamPlan& p, std::size_t col) {
  CaseSpec c;
  c.kind = kind;
  c.param = param;
  c.column = col;
  c.name = label + paramName(p) + "/" + p.layout[col].name;
  return c;
}

void addCase(std::vector<CaseSpec>& out, CaseKind kind, std::string name) {
  CaseSpec c;
  c.kind = kind;
  c.name = std::move(name);
  out.push_back(std::move(c));
}

}  // namespace

// ---- the case table ------------------------------------------------------------------

namespace {

// Entries whose work grows faster than the rows by design: their large-table
// case is this long, enough to reach the chunked and parallel paths without
// making a hang of the expected cost. Every other entry takes the full sizes
// (20,000 and 100,000 rows). Measured cost of the baseline call at 10^4 and
// 10^5 rows, plain build, one process (bench/README.md, growth table):
struct SuperlinearEntry {
  const char* name;
  std::uint64_t rows;
};
constexpr SuperlinearEntry kSuperlinearEntries[] = {
    // Every candidate period up to n / 2 scored over the whole series:
    // 0.4 s at 10^4, 42 s at 10^5.
    {"SEASONALITYTEST", 8000},
    {"SEASONALITYTEST_ANY", 8000},
    {"MASSIVE_SEASONALITYTEST", 8000},
    // t-SNE's iterations over all pairs of neighbours.
    {"TSNE", 500},
    {"TSNE_ANY", 500},
    // Automatic ARIMA: the period detection tries every period up to n / 2
    // and the order search fits tens of models: 0.05 s at 10^4, 5 s at 10^5
    // (6.5 s at 20,000 rows sanitized on 2 cores, too close to the limit).
    {"AUTOARIMA", 10000},
    {"AUTOARIMA__OVERLOAD_2_2", 10000},
    {"AUTOARIMA_ANY", 10000},
    {"MASSIVE_AUTOARIMA", 10000},
    {"MASSIVE_AUTOARIMA__OVERLOAD_2_3", 10000},
    // k-medoids swaps medoids by the cost over all pairs of a cluster's rows:
    // 7.5 s at 10^4.
    {"KMEDOIDS", 4000},
    {"KMEDOIDS_ANY", 4000},
    // A polynomial model's degree is its coefficient table's length: the
    // forecast costs data rows times model rows: 0.15 s at 10^4, 14 s at 10^5.
    {"FORECASTWITHPOLYNOMIALR", 10000},
    {"FORECASTWITHPOLYNOMIALR_ANY", 10000},
    {"FORECASTWITHPOLYNOMIALRNOEXCEPTION", 10000},
    {"MASSIVE_FORECASTWITHPOLYNOMIALR", 10000},
    // Anomaly detection grows clusters by G-means: every split runs k-means
    // over its rows and tests them, up to the maximum number of clusters.
    {"ANOMALYDETECTION", 2000},
    {"ANOMALYDETECTION__OVERLOAD_2_3", 2000},
    // The exact validation silhouette measures all pairs of rows: 0.8 s at
    // 10^4, 47 s at 10^5.
    {"VALIDATEKMEANS", 10000},
    {"VALIDATEKMEANS_ANY", 10000},
    // Self-organizing maps: by default a 10 x 10 map trained for 51,000 passes
    // over all rows (500 per cell plus 1,000), each pass rows x cells.
    {"SELFORGMAP", 100},
    {"SELFORGMAP__OVERLOAD_2_3", 100},
    {"SOM_ANY", 100},
    // Classical scaling decomposes the n x n double-centred matrix (cubic in n:
    // 1,000 rows took 10-12 s of one call under the sanitizers).
    {"MDS", 500},
    {"MDS_ANY", 500},
    // Link prediction scores all pairs of nodes, PageRank iterates a dense
    // n x n transition matrix.
    {"LINKPREDICTION", 2000},
    {"LINKPREDICTION_ANY", 2000},
    {"PAGERANK", 2000},
    {"PAGERANK_ANY", 2000},
    // LDA estimation: 2,000 sweeps over all tokens by default, the likelihood
    // of the sample taken after each.
    {"LDAESTIMATE", 4000},
    {"LDAESTIMATE__OVERLOAD_2_6", 4000},
    {"LDAESTIMATE_ANY", 4000},
    // Agglomeration keeps all n (n - 1) / 2 distances; affinity propagation's
    // full form three n x n tables, passed over in every iteration.
    {"HCAGGLOMERATE", 2000},
    {"HCAGGLOMERATE_ANY", 2000},
    {"AP", 1000},
    {"AP_ANY", 1000},
    // Kernel SVM training: the solver's steps each update a gradient over all
    // rows, and random labels make most rows support vectors (20,000 rows did
    // not finish inside the per-call limit).
    {"SVMTRAIN_ANY", 1000},
    {"SVMTRAIN__OVERLOAD_2_1", 1000},
    {"SVMTRAIN", 1000},
    {"SVMTRAIN__OVERLOAD_2_3", 1000},
};

// Integer parameters that set the amount of work by design, with nothing that
// ends the work earlier (LDA samples exactly BURNIN + ITERATION sweeps): their
// large case takes this value instead of INT_MAX, a run of the expected cost.
struct WorkParameter {
  const char* entryPrefix;
  const char* name;
  std::int32_t large;
};
constexpr WorkParameter kWorkParameters[] = {
    {"LDAESTIMATE", "BURNIN", 20000},
    {"LDAESTIMATE", "ITERATION", 20000},
    {"LDAINFERENCE", "BURNIN", 20000},
    {"LDAINFERENCE", "ITERATION", 20000},
    // Without EXIT_THRESHOLD ALS sweeps exactly MAX_ITERATION times.
    {"ALS_ANY", "MAX_ITERATION", 2000},
};

std::int32_t largeParameterValue(const EntryPlan& plan, const std::string& name) {
  for (const WorkParameter& w : kWorkParameters)
    if (plan.entry->name.rfind(w.entryPrefix, 0) == 0 && name == w.name) return w.large;
  return kIntMax;
}

std::uint64_t largeRowsOf(const EntryPlan& plan) {
  for (const SuperlinearEntry& e : kSuperlinearEntries)
    if (plan.entry->name == e.name) return e.rows;
  return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

std::vector<CaseSpec> caseTable(const EntryPlan& plan, const CaseOptions& options) {
  std::vector<CaseSpec> out;
  addCase(out, CaseKind::Baseline, "baseline");
  addCase(out, CaseKind::Empty, "empty");
  addCase(out, CaseKind::AllNull, "all_null");

  std::size_t columnParams = 0;
  for (const ParamPlan& p : plan.params)
    if (p.role == Role::Column) ++columnParams;

  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role == Role::Column) {
      CaseSpec c;
      c.kind = CaseKind::WrongType;
      c.param = i;
      c.name = "wrong_type/" + paramName(p);
      out.push_back(c);
      if (columnParams > 1) {
        c.kind = CaseKind::SizeMismatch;
        c.name = "size_mismatch/" + paramName(p);
        out.push_back(c);
      }
    } else if (inputTable(p)) {
      for (std::size_t col = 0; col < p.layout.size() && col < options.wrongTypeColumns; ++col)
        out.push_back(columnCase(CaseKind::WrongType, "wrong_type/", i, p, col));
      CaseSpec c;
      c.param = i;
      c.kind = CaseKind::FewerColumns;
      c.name = "columns_minus_one/" + paramName(p);
      out.push_back(c);
      c.kind = CaseKind::MoreColumns;
      c.name = "columns_plus_one/" + paramName(p);
      out.push_back(c);
    } else if (p.role == Role::IntScalar) {
      for (std::int32_t v : {0, -1, kIntMax, kIntMin}) {
        CaseSpec c;
        c.kind = CaseKind::IntScalar;
        c.param = i;
        c.intValue = v;
        c.name = "scalar/" + paramName(p) + "/" + std::to_string(v);
        if (v == kIntMax) c.cancelAfter = options.cancelAfter;
        out.push_back(c);
      }
    }
  }
  if (std::any_of(plan.params.begin(), plan.params.end(),
                  [](const ParamPlan& p) { return p.role == Role::TextScalar; }))
    addCase(out, CaseKind::TextScalar, "text_scalars_empty");

  const std::pair<const char*, double> specials[] = {{"nan", std::numeric_limits<double>::quiet_NaN()},
                                                     {"inf", std::numeric_limits<double>::infinity()},
                                                     {"-inf", -std::numeric_limits<double>::infinity()},
                                                     {"1e308", 1e308},
                                                     {"-0.0", -0.0}};
  for (const auto& [label, v] : specials) {
    CaseSpec c;
    c.kind = CaseKind::Special;
    c.value = v;
    c.name = std::string("value/") + label;
    out.push_back(c);
  }
  addCase(out, CaseKind::IntExtremes, "value/int_extremes");

  // One value that is not finite: in one double column of a data table (or
  // a double column argument), every such column in turn.
  const std::pair<const char*, double> nonFinite[] = {{"nan", std::numeric_limits<double>::quiet_NaN()},
                                                      {"inf", std::numeric_limits<double>::infinity()},
                                                      {"-inf", -std::numeric_limits<double>::infinity()}};
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::DataTable && p.role != Role::Column) continue;
    for (std::size_t col = 0; col < p.layout.size(); ++col) {
      if (p.layout[col].type.code != zfnhost::kCodeDouble) continue;
      for (const auto& [label, v] : nonFinite) {
        CaseSpec c = columnCase(CaseKind::OneCell, "cell/", i, p, col);
        if (p.role == Role::Column) c.name = "cell/" + paramName(p);
        c.value = v;
        c.name += std::string("/") + label;
        out.push_back(std::move(c));
      }
    }
  }

  if (plan.hasParameterTable()) {
    for (const std::string& name : plan.intParameters) {
      std::vector<std::int32_t> values = {0, -1, largeParameterValue(plan, name)};
      if (values.back() != kIntMax) values.push_back(kIntMax);  // the work parameters: stopped by the cancel
      for (std::int32_t v : values) {
        CaseSpec c;
        c.kind = CaseKind::IntParameter;
        c.param = plan.parameterTable;
        c.text = name;
        c.intValue = v;
        c.name = "param/" + name + "/" + std::to_string(v);
        if (v == kIntMax) c.cancelAfter = options.cancelAfter;
        out.push_back(c);
      }
    }
    addCase(out, CaseKind::UnknownParameter, "param/unknown");
    // Each documented double parameter alone at a value that is not finite.
    for (const std::string& name : plan.doubleParameters)
      for (const auto& [label, v] : nonFinite) {
        CaseSpec c;
        c.kind = CaseKind::DoubleParameter;
        c.param = plan.parameterTable;
        c.text = name;
        c.value = v;
        c.name = "param/" + name + "/" + label;
        out.push_back(c);
      }
  }

  if (plan.hasParameterTable()) {
    // Every documented parameter at once at an extreme, and every one in
    // another value column than its type's.
    const bool anyNumber = !plan.intParameters.empty() || !plan.doubleParameters.empty();
    if (anyNumber)
      for (std::int32_t v : {kIntMax, kIntMin, -1, 0}) {
        CaseSpec c;
        c.kind = CaseKind::AllParameters;
        c.param = plan.parameterTable;
        c.valueKind = ValueKind::Integer;
        c.intValue = v;
        c.name = "all_params/" + std::to_string(v);
        if (v == kIntMax) c.cancelAfter = options.cancelAfter;
        out.push_back(c);
      }
    if (!plan.doubleParameters.empty())
      for (const auto& [label, v] : specials) {
        if (std::string(label) == "-0.0") continue;
        CaseSpec c;
        c.kind = CaseKind::AllParameters;
        c.param = plan.parameterTable;
        c.valueKind = ValueKind::Double;
        c.value = v;
        c.name = std::string("all_params/") + label;
        out.push_back(c);
      }
    if (!plan.textParameters.empty())
      for (std::size_t length : {std::size_t{0}, kLongText}) {
        CaseSpec c;
        c.kind = CaseKind::AllParameters;
        c.param = plan.parameterTable;
        c.valueKind = ValueKind::Text;
        c.text = std::string(length, 'x');
        c.name = "all_params/text_" + std::to_string(length);
        out.push_back(std::move(c));
      }
    if (anyNumber || !plan.textParameters.empty())
      for (std::int32_t shift : {1, 2}) {
        CaseSpec c;
        c.kind = CaseKind::WrongKind;
        c.param = plan.parameterTable;
        c.intValue = shift;
        c.name = "wrong_kind/" + std::to_string(shift);
        out.push_back(c);
      }
  }

  // One number column of each data table as text with "NA" cells: the last
  // number column (a response, as a rule).
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role != Role::DataTable) continue;
    for (std::size_t col = p.layout.size(); col-- > 0;) {
      if (!isNumber(p.layout[col].type)) continue;
      out.push_back(columnCase(CaseKind::NaColumn, "na_text/", i, p, col));
      break;
    }
  }

  if (plan.readsModel())
    for (auto& m : brokenModelTexts(1)) {
      CaseSpec c;
      c.kind = CaseKind::Model;
      c.text = std::move(m.text);
      c.name = std::string("model/") + m.name;
      out.push_back(std::move(c));
    }

  for (std::uint64_t rows : options.largeRows) {
    CaseSpec c;
    c.kind = CaseKind::Rows;
    c.rows = std::min(rows, largeRowsOf(plan));
    c.name = "rows/" + std::to_string(c.rows);
    out.push_back(c);
  }
  return out;
}

bool CaseSpec::nonFinite() const {
  switch (kind) {
    case CaseKind::DoubleParameter:
    case CaseKind::OneCell:
      return true;
    case CaseKind::AllParameters:
      return valueKind == ValueKind::Double && !std::isfinite(value);
    case CaseKind::ForeignModel:
      return name.find("/nan_cell/") != std::string::npos || name.find("/inf_cell/") != std::string::npos;
    default:
      return false;
  }
}

std::string nameAfter(const std::string& text, const std::string& lead) {
  const auto at = text.find(lead);
  if (at == std::string::npos) return {};
  std::string name;
  for (std::size_t k = at + lead.size(); k < text.size(); ++k) {
    const char ch = text[k];
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) break;
    name += ch;
  }
  return name;
}

bool nextAllParametersCase(const EntryPlan& plan, const CaseSpec& c, const std::string& error, CaseSpec& next) {
  constexpr std::size_t kSteps = 8;
  // The steps for the largest and smallest integers (what overflows size
  // arithmetic); the other extremes once.
  if (c.kind != CaseKind::AllParameters || c.exclude.size() >= kSteps) return false;
  if (c.valueKind != ValueKind::Integer || (c.intValue != kIntMax && c.intValue != kIntMin)) return false;
  const std::string name = nameAfter(error, "of parameter ");
  const std::vector<std::string>& names = c.valueKind == ValueKind::Integer  ? plan.intParameters
                                          : c.valueKind == ValueKind::Double ? plan.doubleParameters
                                                                             : plan.textParameters;
  const bool ofCase =
      std::find(names.begin(), names.end(), name) != names.end() ||
      (c.valueKind == ValueKind::Integer &&
       std::find(plan.doubleParameters.begin(), plan.doubleParameters.end(), name) != plan.doubleParameters.end());
  if (name.empty() || !ofCase || std::find(c.exclude.begin(), c.exclude.end(), name) != c.exclude.end()) return false;
  next = c;
  next.exclude.push_back(name);
  next.name = c.name + "/-" + name;
  return true;
}

std::vector<CaseSpec> randomCases(const EntryPlan&, std::uint64_t seed, std::size_t count, std::uint64_t maxRows) {
  std::vector<CaseSpec> out;
  for (std::size_t k = 0; k < count; ++k) {
    CaseSpec c;
    c.kind = CaseKind::Random;
    c.seed = mixSeed(seed, k);
    c.rows = maxRows;
    c.name = "random/" + std::to_string(seed) + "/" + std::to_string(k);
    out.push_back(c);
  }
  return out;
}

// ---- the arguments of a case ----------------------------------------------------------

TableRef TableCache::get(const std::string& key, const std::function<TableRef()>& make) {
  auto it = m_tables.find(key);
  if (it == m_tables.end()) it = m_tables.emplace(key, make()).first;
  return it->second;
}

ColumnRef TableCache::getColumn(const std::string& key, const std::function<ColumnRef()>& make) {
  auto it = m_columns.find(key);
  if (it == m_columns.end()) it = m_columns.emplace(key, make()).first;
  return it->second;
}

void TableCache::clear() {
  m_tables.clear();
  m_columns.clear();
}

CallInputs buildInputs(const EntryPlan& plan, const CaseSpec& c, const CaseOptions& options, TableCache& cache) {
  CallInputs in;
  const std::size_t n = plan.params.size();
  in.tables.resize(n);
  in.columns.resize(n);
  in.ints.assign(n, 1);
  in.texts.assign(n, "ZFN_SWEEP");
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = plan.params[i];
    qtk::mt19937 g(static_cast<std::uint32_t>(mixSeed(c.seed, i)));
    const bool random = c.kind == CaseKind::Random;
    switch (p.role) {
      case Role::DataTable:
      case Role::ParameterTable:
      case Role::ModelTable: {
        const auto given = std::find_if(c.tables.begin(), c.tables.end(), [i](const auto& t) { return t.first == i; });
        if (given != c.tables.end()) {
          // A copy: a call may consume what it is given.
          in.tables[i] = TableRef(given->second.get()->clone());
          in.tables[i].get()->setName(p.param->name);
          break;
        }
        TableShape s = random ? randomTableShape(plan, p, g, c.rows) : tableShape(plan, i, c, options);
        auto make = [&] { return makeTable(p.param->name, s.layout, s.rows, s.cell); };
        if (c.kind == CaseKind::Rows && p.role == Role::DataTable)
          in.tables[i] = cache.get(p.param->name + "|" + layoutKey(s.layout) + "|" + std::to_string(s.rows), make);
        else
          in.tables[i] = make();
        break;
      }
      case Role::Column: {
        ColumnSpec spec = p.layout.front();
        std::uint64_t rows = options.baseRows;
        CellFn cell = dataCells({spec}, c, i + 1);
        if (random) {
          if (below(g, 8) == 0) spec.type = otherKind(spec.type);
          const std::uint64_t r = below(g, 10);
          rows = r == 0 ? 0 : r < 8 ? 1 + below(g, 40) : c.rows / 2 + below(g, c.rows / 2 + 1);
          const std::uint32_t colSeed = g();
          const bool wild = below(g, 2) == 0;
          cell = [spec, colSeed, wild, i](std::size_t, std::uint64_t row) {
            if (!wild) return baselineCell(spec.type, i + 1, row);
            qtk::mt19937 cg(static_cast<std::uint32_t>(mixSeed(colSeed, row)));
            return randomCell(cg, spec.type);
          };
        } else if (c.param == i && c.kind == CaseKind::WrongType) {
          spec.type = otherKind(spec.type);
          cell = dataCells({spec}, c, i + 1);
        } else if (c.kind == CaseKind::Empty) {
          rows = 0;
        } else if (c.kind == CaseKind::Rows) {
          rows = c.rows;
        } else if (c.kind == CaseKind::SizeMismatch && c.param == i) {
          rows = options.baseRows - 1;
        } else if (c.kind == CaseKind::OneCell && c.param == i) {
          cell = withOneCell(std::move(cell), 0, options.oneCellRow, c.value);
        }
        auto make = [&] { return makeColumn(spec, rows, [&](std::uint64_t r) { return cell(0, r); }); };
        if (c.kind == CaseKind::Rows)
          in.columns[i] = cache.getColumn(p.param->name + "|" + layoutKey({spec}) + "|" + std::to_string(rows), make);
        else
          in.columns[i] = make();
        break;
      }
      case Role::IntScalar:
        if (random)
          in.ints[i] = randomInt(g);
        else if (c.kind == CaseKind::IntScalar && c.param == i)
          in.ints[i] = c.intValue;
        break;
      case Role::TextScalar:
        if (random)
          in.texts[i] = randomText(g);
        else if (c.kind == CaseKind::TextScalar)
          in.texts[i].clear();
        break;
      case Role::OutputTable:
        break;
    }
  }
  return in;
}

}  // namespace robustness
