/*
 * Turns a catalogue entry into an EntryPlan: a role and a baseline layout for each parameter, plus
 * what the documentation tells of its parameters and models. planEntry drives the work: it sorts
 * the documented parameters by type, gives each catalogue parameter its role, lays out the input
 * tables, and then calls deriveOutputs and planModels, which both need the finished params list.
 * Layouts come from trying column counts against the table's rows, so no entry needs a layout
 * written by hand. A layout or type that cannot be worked out falls back to text columns instead
 * of an exception. resolveScorers stands apart and matches documented reader names against a whole
 * catalogue.
 */
#include "RobustnessPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "ZFN/ZFNCatalog.h"

namespace robustness {

using zfnhost::ColumnSpec;
using zfnhost::ColumnType;
using zfnhost::Layout;
using zfnhost::Parameter;

namespace {

// The search for a layout stops here; smallestFit answers one more than this when no count fits.
constexpr std::size_t kMaxColumnsTried = 24;

std::string upperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Smallest column count the table's rows accept (0 when none up to the cap).
std::size_t smallestFit(const Parameter& table) {
  for (std::size_t c = 0; c <= kMaxColumnsTried; ++c)
    if (zfnhost::matchRows(table, c)) return c;
  // One past the cap stands for "no fit", because 0 is itself a possible count. baselineLayout
  // tests for it before it uses the number.
  return kMaxColumnsTried + 1;
}

// Counts above the cap are refused without asking the rows, so a group that repeats without end
// still stops growing at 24 columns.
bool fits(const Parameter& table, std::size_t count) {
  return count <= kMaxColumnsTried && zfnhost::matchRows(table, count).has_value();
}

// A parameter name a parameter row can carry.
bool usableName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Strips blanks, tabs and quotes from both ends. A text of nothing else becomes empty: the first
// erase already removes it all, and the npos test keeps the second one in range.
std::string trimmed(std::string s) {
  const char* space = " \t'\"";
  s.erase(0, s.find_first_not_of(space));
  const auto end = s.find_last_not_of(space);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// A number of the documentation's ranges: "+INF" and "-INF" included.
bool readBound(const std::string& text, double& v) {
  const std::string t = upperText(trimmed(text));
  if (t == "+INF" || t == "INF") {
    v = HUGE_VAL;
    return true;
  }
  if (t == "-INF") {
    v = -HUGE_VAL;
    return true;
  }
  // The number must fill the whole text: "0.5" is read, "0.5 (default)" is not, and neither is an
  // empty text, for which strtod reports no error.
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return !t.empty() && end != nullptr && *end == '\0';
}

// Stores v in the field that fits the parameter's type, or returns false and leaves p unchanged.
// Infinity is refused, so a bound such as "+INF" can limit a range but never become a value.
bool setNumber(double v, RequiredParameter& p) {
  if (!std::isfinite(v)) return false;
  if (p.type == RequiredParameter::Type::Integer) {
    // Converting a double outside the 32-bit range to an integer is undefined, so the range is
    // checked before the cast. A fraction is cut off: 2.7 is stored as 2.
    if (v < -2147483648.0 || v > 2147483647.0) return false;
    p.intValue = static_cast<std::int32_t>(v);
  } else {
    p.doubleValue = v;
    p.text = std::to_string(v);
  }
  return true;
}

// Columns a and b are covered by the same column row.
bool sameSpan(const std::vector<zfnhost::RowSpan>& spans, std::size_t a, std::size_t b) {
  for (const auto& span : spans)
    if (a >= span.first && a < span.first + span.count) return b >= span.first && b < span.first + span.count;
  return false;
}

// Expects a non-empty list, since it falls back to front(). {"I","D","S"} gives "D", while
// {"I","S"} gives "I".
std::string outputKind(const std::vector<std::string>& kinds) {
  const bool i = std::find(kinds.begin(), kinds.end(), "I") != kinds.end();
  const bool d = std::find(kinds.begin(), kinds.end(), "D") != kinds.end();
  return i && d ? std::string("D") : kinds.front();
}

}  // namespace

bool requiredValue(const std::string& validValues, const std::string& defaultValue, RequiredParameter& p) {
  const std::string valid = trimmed(validValues);
  const bool isInt = p.type == RequiredParameter::Type::Integer;
  if (!valid.empty() && valid != "null" && valid.front() == '{') {
    // For "{1,2,3}" the first delimiter is at position 2, so substr(1, 1) yields "1". A set
    // decides the matter alone: if its first member cannot be used, the default is not tried.
    std::string first = valid.substr(1, valid.find_first_of(",}") - 1);
    first = trimmed(first);
    if (p.type == RequiredParameter::Type::Text) {
      p.text = first;
      return !first.empty();
    }
    double v = 0;
    return readBound(first, v) && setNumber(v, p);
  }
  if (!valid.empty() && (valid.front() == '[' || valid.front() == '(') && valid.find(',') != std::string::npos &&
      p.type != RequiredParameter::Type::Text) {
    // The second piece drops the closing bracket: in "[0,1)" the comma is at 2 and the size is 5,
    // so one character, "1", is read. Bounds that are not numbers fall through to the default.
    const auto comma = valid.find(',');
    double lo = 0, hi = 0;
    if (readBound(valid.substr(1, comma - 1), lo) && readBound(valid.substr(comma + 1, valid.size() - comma - 2), hi)) {
      const bool openLow = valid.front() == '(';
      // "[0,1)" gives 0 for an integer and 0.5 for a double; "(0,+INF)" gives 1 for both. With
      // only an upper bound the value is one below it, and with no finite bound it stays 1.
      double v = 1;
      if (std::isfinite(lo) && std::isfinite(hi))
        v = isInt ? lo + (openLow ? 1 : 0) : (lo + hi) / 2;
      else if (std::isfinite(lo))
        v = lo + (openLow ? 1 : 0);
      else if (std::isfinite(hi))
        v = hi - 1;
      return setNumber(v, p);
    }
  }
  double v = 0;
  if (readBound(defaultValue, v)) return setNumber(v, p);
  // A text has no neutral value to invent, so the caller is told there is none; numbers still get
  // 1 or 0.5.
  if (p.type == RequiredParameter::Type::Text) return false;
  return setNumber(isInt ? 1 : 0.5, p);
}

// Finds the smallest fitting column count, grows it by up to `extra`, and then picks a type for
// each column. kindsOut, when given, receives the allowed kinds for the same columns, so its size
// matches the layout's.
Layout baselineLayout(const Parameter& table, std::size_t extra, std::vector<std::vector<std::string>>* kindsOut) {
  std::size_t count = smallestFit(table);
  if (count > kMaxColumnsTried) {
    // Rows that fit no count: one text column, which the entry must refuse.
    if (kindsOut) *kindsOut = {{"S"}};
    return {{"C1", {zfnhost::kCodeString, 0, 0}}};
  }
  // Growth goes one column at a time and ends at the first count the rows refuse. With a smallest
  // count of 2 and any longer table accepted, extra 2 gives 4 columns; where 3 does not fit, the
  // layout stays at 2. A table that accepts 0 columns is not grown.
  if (count > 0 && fits(table, count + 1))
    while (extra > 0 && fits(table, count + 1)) {
      ++count;
      --extra;
    }
  const auto spans = *zfnhost::matchRows(table, count);
  const auto kinds = zfnhost::columnKinds(table, count);
  Layout layout(count);
  for (std::size_t k = 0; k < count; ++k) {
    ColumnSpec& spec = layout[k];
    spec.name = "C" + std::to_string(k + 1);
    // Inputs: the columns of a repeated group take its kinds in turn (so a
    // group of three of "[IDS]" is integer, double, text); outputs the first
    // kind, double where integer and double are both allowed.
    std::size_t offset = 0;
    while (offset < k && kinds[k - offset - 1] == kinds[k] && sameSpan(spans, k - offset - 1, k)) ++offset;
    const std::vector<std::string>& allowed = kinds[k];
    std::string kind = "S";
    if (!allowed.empty()) kind = table.input ? allowed[offset % allowed.size()] : outputKind(allowed);
    // A kind that has no column type of its own becomes text, so planning goes on for the rest of
    // the entry.
    try {
      spec.type = zfnhost::patternTokenType(kind);
    } catch (const zfnhost::LayoutError&) {
      spec.type = {zfnhost::kCodeString, 0, 0};
    }
    // Explicit columns keep their name and exact type.
    for (std::size_t r = 0; r < spans.size() && r < table.columns.size(); ++r) {
      const auto& row = table.columns[r];
      // Only a row that covers exactly this one column may name it; a span of several columns
      // keeps the generated names C1, C2 and so on.
      if (row.typeCode != ZFN_TYPE_COLUMN || spans[r].count != 1 || spans[r].first != k) continue;
      spec.name = row.text;
      // When the row's type cannot be turned into a column type, the one chosen from the kinds
      // above stays in place.
      try {
        spec.type = zfnhost::explicitColumnType(row.valueType, row.sqlType, row.size);
      } catch (const zfnhost::LayoutError&) {
      }
    }
  }
  if (kindsOut) *kindsOut = kinds;
  return layout;
}

bool EntryPlan::readsModel() const {
  return std::any_of(params.begin(), params.end(), [](const ParamPlan& p) { return p.role == Role::ModelTable; });
}

std::vector<std::size_t> EntryPlan::modelInputs() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].role == Role::ModelTable) out.push_back(i);
  return out;
}

namespace {

// The names in a documentation text such as "DECISIONTREE, CART" or
// "COEFFICIENTS(PMML)", upper case.
std::vector<std::string> docNames(const std::string& text) {
  // The loop runs one step past the end with a blank in place of a character, so a name that ends
  // the text is still stored. "COEFFICIENTS(PMML)" yields both words; planModels later drops those
  // that match no output table.
  std::vector<std::string> out;
  std::string word;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    const char c = k < text.size() ? text[k] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      if (word != "NULL") out.push_back(word);
      word.clear();
    }
  }
  return out;
}

// Properties are looked up by their full key, "<entry>.general.<key>". The first match wins, and a
// missing one reads as empty text.
std::string docGeneral(const zfnhost::CatalogueEntry& e, const std::string& key) {
  const std::string full = e.name + ".general." + key;
  for (const auto& [k, v] : e.properties)
    if (k == full) return v;
  return {};
}

// The trainers whose catalogue rows carry no documentation: their model
// outputs and the entries that read them, as the documented trainers give
// them.
struct UndocumentedTrainer {
  const char* name;
  const char* modelTables;
  const char* scorers;
};
constexpr UndocumentedTrainer kUndocumentedTrainers[] = {
    {"CRF_ANY", "MODEL", "CRF_PREDICT_ANY"},
};

// Needs the roles in plan.params, so it runs after they are set. The fixed list is consulted only
// when the documentation does not mark the entry as a trainer. modelOutputs follows the order of
// the documented names, not that of the parameters, and holds an index once.
void planModels(EntryPlan& plan) {
  const zfnhost::CatalogueEntry& e = *plan.entry;
  std::string modelTables;
  if (upperText(docGeneral(e, "isTrainFunction")) == "YES") {
    plan.scorers = docNames(docGeneral(e, "mappingFunction"));
    modelTables = docGeneral(e, "modelTable");
  } else {
    for (const UndocumentedTrainer& t : kUndocumentedTrainers)
      if (upperText(e.name) == t.name) {
        plan.scorers = docNames(t.scorers);
        modelTables = t.modelTables;
      }
  }
  for (const std::string& name : docNames(modelTables))
    for (std::size_t i = 0; i < plan.params.size(); ++i)
      if (plan.params[i].role == Role::OutputTable && upperText(plan.params[i].param->name) == name &&
          std::find(plan.modelOutputs.begin(), plan.modelOutputs.end(), i) == plan.modelOutputs.end())
        plan.modelOutputs.push_back(i);
}

}  // namespace

// `inputs` must be keyed by the catalogue's table names. Existing output layouts are overwritten,
// so this can be called again after an input layout changes.
void deriveOutputs(EntryPlan& plan, const std::map<std::string, Layout>& inputs) {
  // Rows that name an input group ("/ispc_...") take their columns from it;
  // other outputs get their smallest layout (each repeated group once), the
  // one a trainer's model table has.
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    ParamPlan& out = plan.params[i];
    if (out.role != Role::OutputTable) continue;
    const bool derived =
        std::any_of(out.param->columns.begin(), out.param->columns.end(),
                    [](const zfnhost::ParamRow& r) { return r.text.find("/ispc_") != std::string::npos; });
    if (!derived) {
      out.layout = baselineLayout(*out.param, 0, &out.kinds);
      continue;
    }
    try {
      // A derived layout replaces only the layout; the kinds keep what planEntry stored for the
      // table. If the derivation fails, the smallest layout is used as for any other output.
      out.layout = zfnhost::deriveOutputLayout(*plan.entry, i, inputs);
    } catch (const zfnhost::LayoutError&) {
      out.layout = baselineLayout(*out.param, 0, &out.kinds);
    }
  }
}

// Names in docNames must already be upper case, as only the catalogue's side is converted here.
// The result keeps the order of discovery and has no duplicates.
std::vector<std::string> resolveScorers(const std::vector<std::string>& docNames,
                                        const std::vector<zfnhost::CatalogueEntry>& catalogue) {
  const std::string any = "_ANY";
  auto split = [&](const std::string& n) {
    const bool isAny = n.size() > any.size() && n.compare(n.size() - any.size(), any.size(), any) == 0;
    return std::make_pair(isAny ? n.substr(0, n.size() - any.size()) : n, isAny);
  };
  std::vector<std::string> out;
  for (const std::string& doc : docNames) {
    std::vector<std::string> found;
    for (const auto& e : catalogue)
      if (upperText(e.name) == doc) found.push_back(doc);
    // Longer names are considered only without an exact match. "CLUSTERASSIGN_ANY" splits into
    // CLUSTERASSIGN and true, so CLUSTERASSIGNMENT_ANY matches, while CLUSTERASSIGNMENT does not
    // because its suffix flag differs.
    if (found.empty()) {
      const auto [base, isAny] = split(doc);
      for (const auto& e : catalogue) {
        const auto [eBase, eAny] = split(upperText(e.name));
        if (eAny == isAny && eBase.size() > base.size() && eBase.compare(0, base.size(), base) == 0 &&
            eBase.find("__OVERLOAD") == std::string::npos)
          found.push_back(upperText(e.name));
      }
    }
    for (const std::string& f : found)
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  return out;
}

// The plan points into `e` and its parameters instead of copying them, so the catalogue entry must
// outlive the plan and must not move.
EntryPlan planEntry(const zfnhost::CatalogueEntry& e) {
  EntryPlan plan;
  plan.entry = &e;

  // The documented parameters and the table that holds them.
  std::string docTable;
  for (const auto& d : zfnhost::documentedParameters(e)) {
    // Taken before the name filter below, so an unusable parameter name can still tell which table
    // holds the parameters.
    if (docTable.empty()) docTable = d.table;
    std::map<std::string, std::string> items(d.items.begin(), d.items.end());
    const std::string type = upperText(items["dataType"]);
    if (!usableName(d.name)) continue;
    RequiredParameter req;
    req.name = d.name;
    if (type == "INTEGER") {
      plan.intParameters.push_back(d.name);
    } else if (type == "DOUBLE") {
      plan.doubleParameters.push_back(d.name);
      req.type = RequiredParameter::Type::Double;
    } else {
      if (!type.empty()) plan.textParameters.push_back(d.name);
      req.type = RequiredParameter::Type::Text;
    }
    // A mandatory parameter for which no value can be found is left out of the required rows,
    // though it stays in the list of its type.
    if (items["optional"] == "No" && requiredValue(items["validValues"], items["defaultValue"], req))
      plan.requiredParameters.push_back(req);
  }

  // The parameter table: the one the documentation names, else a "SIDS" table.
  const bool docTableExists = std::any_of(e.parameters.begin(), e.parameters.end(),
                                          [&](const Parameter& p) { return p.table && p.input && p.name == docTable; });
  // Once the documented table is found among the inputs, a "SIDS" table with another name is no
  // longer taken for it.
  auto isParameterTable = [&](const Parameter& p) {
    if (docTableExists) return p.name == docTable;
    return p.columns.size() == 1 && p.columns[0].text == "SIDS";
  };

  for (const Parameter& p : e.parameters) {
    ParamPlan pp;
    pp.param = &p;
    if (p.column) {
      pp.role = Role::Column;
      zfnhost::ColumnType type{zfnhost::kCodeString, 0, 0};
      try {
        type = zfnhost::explicitColumnType(p.valueType, p.sqlType, p.size);
      } catch (const zfnhost::LayoutError&) {
      }
      // Column parameters may carry a path-like name; the part after the last slash becomes the
      // column name.
      const auto slash = p.name.rfind('/');
      pp.layout = {{slash == std::string::npos ? p.name : p.name.substr(slash + 1), type}};
    } else if (p.scalar()) {
      pp.role = p.sqlType == ZFN_SQL_INT ? Role::IntScalar : Role::TextScalar;
    } else {
      // Two columns beyond the minimum let a repeated group show several of its kinds. Output
      // tables get this layout only for now: deriveOutputs replaces it at the end.
      pp.layout = baselineLayout(p, 2, &pp.kinds);
      if (!p.input) {
        pp.role = Role::OutputTable;
      } else {
        const std::string upper = upperText(p.name);
        const bool hasText = std::any_of(pp.layout.begin(), pp.layout.end(),
                                         [](const ColumnSpec& c) { return c.type.code == zfnhost::kCodeString; });
        // The parameter table is tested first, so a table with MODEL in its name can still be one.
        // A MODEL table without a text column counts as data.
        if (isParameterTable(p))
          pp.role = Role::ParameterTable;
        else if (upper.find("MODEL") != std::string::npos && hasText) {
          // A model table: its smallest layout (ID and text, as the
          // trainers write it).
          pp.role = Role::ModelTable;
          pp.layout = baselineLayout(p, 0, &pp.kinds);
        } else
          pp.role = Role::DataTable;
        pp.growable = fits(p, pp.layout.size() + 1);
      }
    }
    // The index is read before the push_back, when size() is the place this parameter is about to
    // take. The first parameter table wins.
    if (pp.role == Role::ParameterTable && !plan.hasParameterTable()) plan.parameterTable = plan.params.size();
    plan.params.push_back(std::move(pp));
  }

  // Output layouts as a user would declare them for the baseline inputs.
  std::map<std::string, Layout> inputs;
  // Single columns and scalars are not part of this map; output layouts derive from input tables
  // alone.
  for (const ParamPlan& pp : plan.params)
    if (pp.isTable() && pp.role != Role::OutputTable) inputs[pp.param->name] = pp.layout;
  deriveOutputs(plan, inputs);
  planModels(plan);
  return plan;
}

}  // namespace robustness
