// The whole catalogue as the host reads it: totals, row rules and the
// documentation pair count of every documented entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/KIBIspc.h"
#include "frame/KIBObj.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"

namespace catalog_data_test {

namespace {

struct ParamRow {
  std::string direction;
  int16_t typeCode, scalarTag, valueType, sqlType, spare1, size;
  int32_t spare2, spare3, spare4;
  uint8_t spareFlag;
  std::string text;
};

struct Entry {
  uint16_t index = 0;
  std::string name;
  int32_t hostAttr = 0, signatureKind = 0;
  std::string functionTag;
  std::vector<ParamRow> rows;
  std::vector<std::pair<std::string, std::string>> props;
};

std::vector<Entry> readCatalogue() {
  std::vector<Entry> all;
  for (uint16_t i = 1; i <= 381; ++i) {
    Entry e;
    const char* name = nullptr;
    uint16_t rowCount = 0, propCount = 0;
    ZFNParamFn pf = nullptr;
    ZFNPropFn qf = nullptr;
    const char* tag = nullptr;
    IntrospectAppFunc(1, &name, i, &e.index, &rowCount, &pf, &e.hostAttr, &e.signatureKind, &propCount, &qf, &tag);
    if (pf == nullptr) return all;
    e.name = name;
    e.functionTag = tag;
    for (uint16_t p = 1; p <= rowCount; ++p) {
      ParamRow r;
      const char* d = nullptr;
      const char* t = nullptr;
      pf(p, &d, &r.typeCode, &r.scalarTag, &r.valueType, &r.sqlType, &r.spare1, &r.size, &r.spare2, &r.spare3,
         &r.spare4, &r.spareFlag, &t);
      r.direction = d ? d : "<null>";
      r.text = t ? t : "<null>";
      e.rows.push_back(r);
    }
    for (uint16_t p = 1; p <= propCount; ++p) {
      const char* k = nullptr;
      const char* v = nullptr;
      qf(p, &k, &v);
      e.props.emplace_back(k ? k : "<null>", v ? v : "<null>");
    }
    all.push_back(std::move(e));
  }
  return all;
}

const std::vector<Entry>& catalogue() {
  static const std::vector<Entry> all = readCatalogue();
  return all;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(CatalogData, Totals) {
  const auto& all = catalogue();
  ASSERT_EQ(all.size(), 381u);
  size_t rows = 0, tables = 0, scalars = 0;
  std::set<std::string> names;
  for (size_t k = 0; k < all.size(); ++k) {
    const Entry& e = all[k];
    EXPECT_EQ(e.index, k + 1);
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_LE(e.name.size(), 52u);
    EXPECT_EQ(e.hostAttr, 1);
    EXPECT_GE(e.rows.size(), 6u);
    EXPECT_LE(e.rows.size(), 45u);
    EXPECT_LE(e.props.size(), 129u);
    rows += e.rows.size();
    for (const ParamRow& r : e.rows) {
      tables += r.typeCode == 225;
      scalars += r.typeCode == 26;
    }
  }
  EXPECT_EQ(rows, 4442u);
  EXPECT_EQ(scalars, 6u);
  EXPECT_EQ(all[2].name, "PAGERANK");
  EXPECT_EQ(all[149].name, "ALGORITHMINTERFACEFIXED");
  EXPECT_EQ(all[380].name, "LOGISTIC_REGRESSION_WORKER");
}

TEST(CatalogData, RowRules) {
  for (const Entry& e : catalogue()) {
    SCOPED_TRACE(e.name);
    bool sawPattern = false;
    bool sawOutput = false;
    size_t k = 0;
    while (k < e.rows.size()) {
      const ParamRow& p = e.rows[k];
      ASSERT_TRUE(p.direction == "IN" || p.direction == "OUT") << k;
      EXPECT_EQ(p.spare1 | p.spare2 | p.spare3 | p.spare4 | p.spareFlag, 0);
      if (p.typeCode == 26) {
        EXPECT_EQ(e.index, 360);
        EXPECT_EQ(p.scalarTag, 223);
        EXPECT_EQ(p.sqlType, 2009);
        EXPECT_EQ(p.size, 100);
        ++k;
        continue;
      }
      ASSERT_EQ(p.typeCode, 225);
      EXPECT_EQ(p.scalarTag | p.valueType | p.sqlType, 0);
      // All inputs come before all outputs.
      if (p.direction == "OUT") sawOutput = true;
      if (e.index != 360) {
        EXPECT_FALSE(sawOutput && p.direction == "IN");
      }
      ASSERT_LE(k + 1 + p.size, e.rows.size());
      for (int c = 1; c <= p.size; ++c) {
        const ParamRow& col = e.rows[k + c];
        EXPECT_EQ(col.direction, "I/O");
        switch (col.typeCode) {
          case 226:
            sawPattern = true;
            EXPECT_EQ(col.valueType | col.sqlType | col.size, 0);
            break;
          case 230:
            EXPECT_EQ(p.direction, "OUT");
            EXPECT_EQ(col.text.rfind("/ispc_", 0), 0u);
            break;
          case 224: {
            const std::pair<int, int> kind(col.valueType, col.sqlType);
            const bool known = kind == std::make_pair(1073, 2003) || kind == std::make_pair(1100, 2007) ||
                               kind == std::make_pair(1083, 2011) || kind == std::make_pair(1083, 2009) ||
                               kind == std::make_pair(1083, 2026);
            EXPECT_TRUE(known) << col.text;
            if (col.sqlType == 2009) {
              EXPECT_TRUE(e.index == 150 || e.index == 380) << col.text;
            }
            if (col.sqlType == 2011 || col.sqlType == 2009) {
              EXPECT_GT(col.size, 0);
            } else {
              EXPECT_EQ(col.size, 0);
            }
            if (p.direction == "IN") {
              EXPECT_EQ(e.index, 369);
            }
            break;
          }
          default:
            ADD_FAILURE() << "column row type " << col.typeCode;
        }
      }
      k += 1 + p.size;
    }
    // Kind 1 exactly where no pattern row describes a table.
    EXPECT_EQ(e.signatureKind, sawPattern ? 4 : 1);
    const bool tagged = e.index == 376 || e.index == 378 || e.index == 380;
    EXPECT_EQ(e.functionTag, tagged ? "tideStore_write_function" : "");
  }
}

TEST(CatalogData, PropertyPairsAndDocumentationCounts) {
  size_t partition = 0, procedure = 0, documented = 0, withoutPairs = 0, withRows = 0;
  for (const Entry& e : catalogue()) {
    SCOPED_TRACE(e.name);
    size_t k = 0;
    if (e.props.empty()) ++withoutPairs;
    if (k < e.props.size() && e.props[k].first == "PARALLEL_BY_PARTITION_ENABLED_INTAB1") {
      ++partition;
      // The value names the first input table.
      const auto first =
          std::find_if(e.rows.begin(), e.rows.end(), [](const ParamRow& r) { return r.direction == "IN"; });
      ASSERT_NE(first, e.rows.end());
      EXPECT_EQ(e.props[k].second, first->text);
      ++k;
    }
    const bool anyForm = endsWith(e.name, "_ANY") || e.index == 326 || e.index == 328;
    if (k < e.props.size() && e.props[k].first == "ANY_PROCEDURE_NAME") {
      ++procedure;
      EXPECT_TRUE(anyForm);
      EXPECT_EQ(e.props[k].second.rfind("KIB_", 0), 0u);
      ++k;
    } else {
      EXPECT_FALSE(anyForm);
    }
    if (k == e.props.size()) continue;
    ++documented;
    const size_t docPairs = e.props.size() - k;
    ASSERT_GE(docPairs, 18u);
    EXPECT_EQ(e.props[k].first, "_MACRO_.table.keys");
    EXPECT_EQ(e.props[k + 5].first, "_MACRO_.functionParam.keys");
    std::map<std::string, std::string> doc(e.props.begin() + static_cast<long>(k), e.props.end());
    ASSERT_EQ(doc.size(), docPairs) << "repeated documentation key";
    const std::string f = e.name + ".";
    for (size_t j = k + 6; j < e.props.size(); ++j) EXPECT_EQ(e.props[j].first.rfind(f, 0), 0u);
    EXPECT_EQ(doc[f + "general.area"], "ZFNKIB");
    EXPECT_EQ(doc[f + "general.category"], "var_column");

    // 18, plus 1 where tables are documented, plus for each table 2 and one
    // per description item, plus for the parameter table 1 and 2 per
    // documented parameter with a record.
    size_t expect = 18;
    if (doc.count(f + "tableParam.sections")) {
      EXPECT_EQ(doc[f + "sections"], "general,tableParam");
      expect += 1;
      for (const std::string& t : split(doc[f + "tableParam.sections"])) {
        const std::string tk = f + "tableParam." + t + ".";
        ASSERT_TRUE(doc.count(tk + "descriptions.sections")) << t;
        const auto items = split(doc[tk + "descriptions.sections"]);
        expect += 2 + items.size();
        for (const std::string& item : items) EXPECT_TRUE(doc.count(tk + "descriptions." + item)) << item;
        if (doc.count(tk + "rows.sections")) {
          ++withRows;
          EXPECT_EQ(t, "PARAMETERS");
          EXPECT_EQ(doc[tk + "sections"], "descriptions,rows");
          expect += 1;
          for (const std::string& p : split(doc[tk + "rows.sections"])) {
            const std::string rec = tk + "rows." + p + ".${_MACRO_.functionParam.keys}";
            if (doc.count(rec)) {
              expect += 2;
              EXPECT_EQ(doc[rec].rfind("{|attributeName=" + p + "|,|optional=", 0), 0u) << doc[rec];
            } else {
              // Only one documented name goes without a record.
              EXPECT_EQ(e.index, 226);
              EXPECT_EQ(p, "CATEGORY_COL");
            }
          }
        } else {
          EXPECT_EQ(doc[tk + "sections"], "descriptions");
        }
      }
    } else {
      EXPECT_EQ(doc[f + "sections"], "general");
      EXPECT_TRUE(e.index == 372 || e.index == 373);
    }
    EXPECT_EQ(docPairs, expect);
  }
  EXPECT_EQ(partition, 98u);
  EXPECT_EQ(procedure, 148u);
  EXPECT_EQ(documented, 288u);
  EXPECT_EQ(withoutPairs, 30u);
  EXPECT_EQ(withRows, 267u);
}

// ---- the library's self-description (ALGORITHMINTERFACE) ----------------------------

namespace {

using kibtest::Col;
using kibtest::makeTable;
using kibtest::TableHandle;
using kibtest::textAt;

struct Described {
  TableHandle t[6];
};

Described fixedTables() {
  Described d;
  d.t[0] = makeTable(
      "category",
      {{"CATEGORY_ID", 73, {}}, {"NAME", 83, {}}, {"DESCRIPTION", 83, {}}, {"LEVEL", 73, {}}, {"PARENT_ID", 73, {}}});
  d.t[1] = makeTable("function", {{"FUNC_ID", 73, {}},
                                  {"NAME", 83, {}},
                                  {"LEGACY_NAME", 83, {}},
                                  {"DESCRIPTION", 83, {}},
                                  {"CATEGORY_ID", 73, {}},
                                  {"BUILT_IN_FUNCTION", 83, {}},
                                  {"IS_FINAL", 73, {}},
                                  {"BUILT_IN_PROCEDURE", 83, {}}});
  d.t[2] =
      makeTable("tableType",
                {{"TAB_ID", 73, {}}, {"NAME", 83, {}}, {"DESCRIPTION", 83, {}}, {"TYPE", 73, {}}, {"REGEX", 83, {}}});
  d.t[3] = makeTable("funTableType", {{"FUNC_ID", 73, {}}, {"TAB_ID", 73, {}}, {"SEQUENCE", 73, {}}});
  d.t[4] = makeTable("argsRow", {{"ROW_ID", 73, {}},
                                 {"NAME", 83, {}},
                                 {"DESCRIPTION", 83, {}},
                                 {"INTVALUE", 73, {}},
                                 {"DOUBLEVALUE", 100, {}},
                                 {"STRINGVALUE", 83, {}},
                                 {"FUNC_ID", 73, {}}});
  d.t[5] = makeTable("tableColumn", {{"COLUMN_ID", 73, {}},
                                     {"COLUMN_NAME", 83, {}},
                                     {"DATA_TYPE", 83, {}},
                                     {"DATA_LENGTH", 73, {}},
                                     {"POSITION", 73, {}},
                                     {"TAB_ID", 73, {}}});
  return d;
}

int intAt(const TableHandle& t, std::size_t c, std::uint64_t r) {
  std::int32_t v = -999;
  return t->getColumn(c)->get(r, v) ? v : -999;
}
bool nullAt(const TableHandle& t, std::size_t c, std::uint64_t r) { return t->getColumn(c)->isNull(r); }

// Every cell as text ("<null>" for null), row by row.
std::vector<std::string> cellsOf(const Described& d) {
  std::vector<std::string> out;
  for (const auto& t : d.t)
    for (std::uint64_t r = 0; r < t->size64(); ++r)
      for (std::size_t c = 0; c < t->getColumnCount(); ++c) out.push_back(textAt(t.get(), c, r));
  return out;
}

}  // namespace

// The documentation pairs are handed out as the catalogue lists them, the
// names as written there (MIN_RECORDS_OF_PARANT, KRUTOSIS_TYPE, RAMDOM_SEED,
// FORECAST_METHO), also where the function reads other names (zfncall's
// describe tells those beside them): the record of a parameter, the names a
// parameter table documents and the entry's pair count.
TEST(CatalogData, DocumentationRecordsAsListed) {
  const auto docOf = [](const std::string& name) {
    for (const Entry& e : catalogue())
      if (e.name == name)
        return std::pair{std::map<std::string, std::string>(e.props.begin(), e.props.end()), e.props.size()};
    ADD_FAILURE() << name;
    return std::pair{std::map<std::string, std::string>{}, size_t{0}};
  };
  const std::string keys = ".${_MACRO_.functionParam.keys}";
  struct Record {
    const char* entry;
    const char* parameter;
    const char* record;
  };
  const Record records[] = {
      {"CREATEDTWITHCHAID", "MIN_RECORDS_OF_PARANT",
       "|attributeName=MIN_RECORDS_OF_PARANT|,|optional=Yes|,|dataType=Integer|,|validValues=[0,+INF)|"},
      {"UNIVARSTAT", "KRUTOSIS_TYPE",
       "|attributeName=KRUTOSIS_TYPE|,|optional=Yes|,|dataType=Integer|,|validValues={0,1,2}|"},
      {"SOM_ANY", "RAMDOM_SEED",
       "|attributeName=RAMDOM_SEED|,|optional=Yes|,|dataType=Integer|,|validValues=[-1,+INF)|"},
      {"ARIMAFORECAST", "FORECAST_METHO",
       "|attributeName=FORECAST_METHO|,|optional=Yes|,|dataType=Integer|,|validValues={0,1}|"},
      {"ARIMATRAIN", "METHOD", "|attributeName=METHOD|,|optional=Yes|,|dataType=Integer|,|validValues={0,1}|"},
      {"LOGISTICREGRESSION", "METHOD",
       "|attributeName=METHOD|,|optional=Yes|,|dataType=Integer|,|validValues={0,2,3,4,6}|"},
      {"RANDOMFOREST_ANY", "SPLIT_THREASHOLD", "|attributeName=SPLIT_THREASHOLD|,|optional=Yes|,|dataType=Double|"},
      {"DECISIONTREE_ANY", "SPLIT_THRES_HOLD_RANGE",
       "|attributeName=SPLIT_THRES_HOLD_RANGE|,|optional=Yes|,|dataType=Varchar|"},
      {"CART", "ALLOW_MISSING_LABEL", "|attributeName=ALLOW_MISSING_LABEL|,|optional=Yes|,|dataType=Integer|"},
  };
  for (const Record& r : records) {
    const auto [doc, pairs] = docOf(r.entry);
    const auto tables = split(doc.count(std::string(r.entry) + ".tableParam.sections")
                                  ? doc.at(std::string(r.entry) + ".tableParam.sections")
                                  : std::string());
    std::string found;
    for (const std::string& t : tables) {
      const std::string key = std::string(r.entry) + ".tableParam." + t + ".rows." + r.parameter + keys;
      if (doc.count(key)) found = doc.at(key);
    }
    EXPECT_EQ(found.rfind(std::string("{") + r.record, 0), 0u) << r.entry << " " << r.parameter << ": " << found;
  }
  // names the documentation lists, in its order, where the function reads others
  struct Names {
    const char* entry;
    const char* names;
  };
  for (const Names& n :
       {Names{"CREATEDTWITHC45",
              "PERCENTAGE,MIN_RECORDS_OF_PARENT,MIN_RECORDS_OF_LEAF,MAX_DEPTH,THREAD_NUMBER,"
              "CONTINUOUS_COL,SPLIT_THRESHOLD,[name of target value],SELECTED_FEATURES,IS_OUTPUT_RULES,"
              "PMML_EXPORT,ALLOW_MISSING_LABEL"},
        Names{"PREDICTWITHDT", "THREAD_NUMBER,VERBOSE"}}) {
    const auto [doc, pairs] = docOf(n.entry);
    std::string listed;
    for (const auto& [key, value] : doc)
      if (endsWith(key, ".rows.sections")) listed = value;
    EXPECT_EQ(listed, n.names) << n.entry;
  }
  // the pair counts of the entries whose documentation lists fewer parameters than their functions read
  for (const auto& [entry, count] : {std::pair{"PREDICTWITHDT", size_t{41}}, std::pair{"LRREGRESSION_ANY", size_t{103}},
                                     std::pair{"POLYNOMIALREGRESSION_ANY", size_t{79}}})
    EXPECT_EQ(docOf(entry).second, count) << entry;
}

TEST(AlgorithmInterface, CountsLinksAndSampleRows) {
  CKIB kib;
  Described d = fixedTables();
  kib.ALGORITHMINTERFACEFIXED(d.t[0], d.t[1], d.t[2], d.t[3], d.t[4], d.t[5]);
  const std::uint64_t rows[] = {16, 107, 475, 523, 196, 389};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(d.t[t]->size64(), rows[t]) << t;
  // categories: no id 3, the two libraries at level 2 with parent -1 (not null)
  std::set<int> categories;
  for (std::uint64_t r = 0; r < 16; ++r) categories.insert(intAt(d.t[0], 0, r));
  EXPECT_EQ(categories.count(3), 0u);
  EXPECT_EQ(textAt(d.t[0].get(), 1, 1), "DOQ");
  EXPECT_EQ(intAt(d.t[0], 4, 1), -1);
  EXPECT_EQ(intAt(d.t[0], 3, 2), 2);
  // functions: FUNC_ID = row + 2; row 0 is binning; an analytics row's IS_FINAL is null
  for (std::uint64_t r = 0; r < 107; ++r) EXPECT_EQ(intAt(d.t[1], 0, r), static_cast<int>(r) + 2);
  EXPECT_EQ(textAt(d.t[1].get(), 1, 0), "binning");
  EXPECT_EQ(textAt(d.t[1].get(), 2, 0), "binning");
  EXPECT_EQ(textAt(d.t[1].get(), 3, 0), "Preprocesses the data.");
  EXPECT_EQ(intAt(d.t[1], 4, 0), 0);
  EXPECT_EQ(textAt(d.t[1].get(), 5, 0), "BINNING");
  EXPECT_TRUE(nullAt(d.t[1], 6, 0));
  EXPECT_TRUE(nullAt(d.t[1], 7, 0));
  EXPECT_EQ(textAt(d.t[1].get(), 7, 30), "ZFNDOQ_DBDEPRECIATION_PROC");  // FUNC_ID 32
  EXPECT_EQ(intAt(d.t[1], 6, 30), 1);
  EXPECT_EQ(textAt(d.t[1].get(), 7, 33), "ZFNDOQ_CUMULATE_DECUMULATE_PROC");  // 35 Cumulate
  EXPECT_EQ(textAt(d.t[1].get(), 5, 38), "DELAY");                            // 40 Delay
  EXPECT_EQ(intAt(d.t[1], 6, 38), 0);
  EXPECT_EQ(textAt(d.t[1].get(), 2, 10), "forecastWithGeo");  // 12
  EXPECT_TRUE(nullAt(d.t[1], 2, 89));                         // 91 DBSCAN
  // table types and links: type 0 shared by 49 functions, 1 .. 474 once each
  std::map<int, int> uses;
  for (std::uint64_t r = 0; r < 523; ++r) ++uses[intAt(d.t[3], 1, r)];
  EXPECT_EQ(uses[0], 49);
  for (int tab = 1; tab < 475; ++tab) EXPECT_EQ(uses[tab], 1) << tab;
  int outputs = 0;
  for (std::uint64_t r = 0; r < 475; ++r) {
    EXPECT_EQ(intAt(d.t[2], 0, r), static_cast<int>(r));
    outputs += intAt(d.t[2], 3, r) == 1 ? 1 : 0;
  }
  EXPECT_EQ(outputs, 137);
  EXPECT_EQ(textAt(d.t[2].get(), 1, 0), "Args");
  EXPECT_EQ(textAt(d.t[2].get(), 4, 0), "SIDS");
  EXPECT_EQ(intAt(d.t[2], 3, 448), 0);  // SVMPredict's model tables are inputs
  EXPECT_EQ(textAt(d.t[2].get(), 1, 448), "ModelPartOneResult");
  // parameter rows: ids with gaps, two defaults at once, empty and zero defaults written
  std::set<int> ids;
  for (std::uint64_t r = 0; r < 196; ++r) ids.insert(intAt(d.t[4], 0, r));
  for (int gap : {49, 50, 56, 57, 71}) EXPECT_EQ(ids.count(gap), 0u) << gap;
  EXPECT_EQ(intAt(d.t[4], 0, 195), 200);
  EXPECT_EQ(intAt(d.t[4], 6, 195), 108);
  for (std::uint64_t r = 0; r < 196; ++r) {
    const std::string name = textAt(d.t[4].get(), 1, r);
    if (name == "NEW_MIN") {
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(d.t[4], 4, r), 0.0);
    }
    if (name == "CLASS_MAP0") {
      EXPECT_FALSE(nullAt(d.t[4], 5, r));
      EXPECT_EQ(textAt(d.t[4].get(), 5, r), "");
    }
    if (name == "OPTIMIZATION_TYPE") {
      EXPECT_EQ(intAt(d.t[4], 3, r), 0);
      EXPECT_DOUBLE_EQ(kibtest::doubleAt(d.t[4], 4, r), 0.7);
    }
    if (name == "MULTIPLIER") {
      EXPECT_TRUE(nullAt(d.t[4], 3, r));
    }
  }
  // columns: the last seven rows belong to TAB_ID 188 and 194, ids 392 .. 398
  EXPECT_EQ(intAt(d.t[5], 0, 378), 378);
  EXPECT_EQ(intAt(d.t[5], 0, 379), 389);
  EXPECT_EQ(intAt(d.t[5], 0, 388), 398);
  EXPECT_EQ(intAt(d.t[5], 5, 382), 188);
  EXPECT_EQ(intAt(d.t[5], 5, 388), 194);
  EXPECT_EQ(textAt(d.t[5].get(), 1, 1), "INTARGS");
  EXPECT_EQ(intAt(d.t[5], 3, 0), 50);
}

TEST(AlgorithmInterface, BothEntriesAgreeAndNarrowTablesAreRefused) {
  CKIB kib;
  Described a = fixedTables(), b = fixedTables(), c = fixedTables();
  kib.ALGORITHMINTERFACEFIXED(a.t[0], a.t[1], a.t[2], a.t[3], a.t[4], a.t[5]);
  kib.ALGORITHMINTERFACE(b.t[0], b.t[1], b.t[2], b.t[3], b.t[4], b.t[5]);
  kib.ALGORITHMINTERFACE(c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5]);
  EXPECT_EQ(cellsOf(a), cellsOf(b));
  EXPECT_EQ(cellsOf(b), cellsOf(c));
  Described n = fixedTables();
  n.t[5]->removeColumn(5);
  EXPECT_EQ(kibtest::nonFatal([&] { kib.ALGORITHMINTERFACE(n.t[0], n.t[1], n.t[2], n.t[3], n.t[4], n.t[5]); }),
            "KIB error[73001022]:Data types of input table tableColumn do not match KIB specification");
  for (const auto& t : n.t) EXPECT_EQ(t->size64(), 0u);
}

TEST(AlgorithmInterface, GeneratedDataIsCurrent) {
  const std::filesystem::path gen =
      std::filesystem::path(ZFN_SOURCE_DIR) / "analytics/catalogue/AlgorithmInterface/gen_algorithm_interface.py";
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string cmd = python + " \"" + gen.string() + "\" --check";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The parameter records of the documented ANOVA entries describe each
// comparison method by its code.
TEST(CatalogData, MultipleComparisonMethodsDocumented) {
  size_t records = 0;
  for (const Entry& e : catalogue())
    for (const auto& [key, value] : e.props)
      if (value.rfind("{|attributeName=MULTCOMP_METHOD|", 0) == 0) {
        ++records;
        EXPECT_NE(value.find("|description=0: Tukey-Kramer method 1: Bonferroni method 2: Dunn-Sidak method 3: "
                             "Scheffe method 4: Fisher's LSD method|"),
                  std::string::npos)
            << e.name << ": " << value;
      }
  EXPECT_EQ(records, 4u);
}

}  // namespace catalog_data_test
