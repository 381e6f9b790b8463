/*
 * Rebuilds a trained SVM in memory from the rows of its model table. process puts the text pieces
 * in index order and hands them, with the row each came from, to parse, which fills the public
 * fields and the model inside scorer. parse works in dependency order: type and counts first,
 * because they fix how long the later lists must be, then the lists, and the test for non-finite
 * numbers last, once it is known which of them scoring reads. Lists are appended to, so an object
 * is filled once, and a refusal can leave it half filled.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/svmModel.h"

#include <cmath>
#include <sstream>

#include <json/value.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/ModelTextCells.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

using KoltCommonObjects::InternalTable;

namespace {

// Counts above this are no model that training writes.
constexpr std::int64_t kMaxCount = 1LL << 31;

[[noreturn]] void jsonBadModel(const std::string& what) {
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "invalid SVM model: " + what);
}

// Makes a missing member and an explicit null look the same, so the readers below treat both as
// absent. The reference points into root or at the shared null value, so root must outlive it, and
// root must be an object.
const Json::Value& jsonMember(const Json::Value& root, const char* key) {
  static const Json::Value kNull;
  return root.isMember(key) ? root[key] : kNull;
}

// Goes through double: 9e15 lies just under 2^53 (9007199254740992), so whole numbers up to the
// limit are exact and the cast cannot overflow. A fraction is cut toward zero, 2.7 to 2, and an
// absent member reads as 0.
std::int64_t jsonIntOf(const Json::Value& v, const std::string& what) {
  if (v.isNull()) return 0;
  if (!v.isNumeric()) jsonBadModel(what + " is not a number");
  const double d = v.asDouble();
  if (!std::isfinite(d) || std::fabs(d) > 9e15) jsonBadModel(what + " is out of range");
  return static_cast<std::int64_t>(d);
}

std::int64_t jsonCountOf(const Json::Value& v, const std::string& what) {
  const std::int64_t c = jsonIntOf(v, what);
  if (c < 0 || c > kMaxCount) jsonBadModel(what + " is negative or too large");
  return c;
}

// Lets infinities and NaN pass; parse refuses them at its end, and only where scoring uses the
// number.
double jsonDoubleOf(const Json::Value& v, const std::string& what) {
  if (v.isNull()) return 0;
  if (!v.isNumeric()) jsonBadModel(what + " is not a number");
  return v.asDouble();
}

std::string jsonTextOf(const Json::Value& v, const std::string& what) {
  if (v.isNull()) return {};
  if (!v.isString()) jsonBadModel(what + " is not a text");
  return v.asString();
}

// With atLeast 0 an absent list is accepted and comes back as null, so callers test isNull or rely
// on its size being 0. A list longer than atLeast passes too, and callers that loop to their own
// count ignore the surplus.
const Json::Value& jsonArrayOf(const Json::Value& root, const char* key, std::size_t atLeast) {
  const Json::Value& v = jsonMember(root, key);
  if (atLeast == 0 && v.isNull()) return v;
  if (!v.isArray()) jsonBadModel(std::string("\"") + key + "\" is not a list");
  if (v.size() < atLeast) jsonBadModel(std::string("\"") + key + "\" holds too few entries");
  return v;
}

}  // namespace

void SVMModel::process(const KIBTableList& tables, InternalTable*) {
  if (tables.empty() || tables[0] == nullptr) jsonBadModel("no model table");
  const InternalTable* t = tables[0];
  if (t->getColumnCount() < 2) jsonBadModel("the model table needs a ROW_INDEX and a CONTENT column");
  impl_kib::checkNullsOfTable(t);
  const std::uint64_t n = t->getColumn(1)->size64();
  KIB_TRACE(TRACE_KIB_SVM, 3) << "nPiece: " << n;
  // the row of each index (the first row of a repeated one)
  std::map<std::int64_t, std::uint64_t> pieces;
  // The index column may hold numbers or text. Text that does not convert gets -1, which the
  // joining loop never asks for, so that row drops out instead of failing the load.
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int64_t index = 0;
    if (!t->getColumn(0)->get(r, index)) {
      std::string s;
      t->getColumn(0)->get(r, s);
      try {
        index = std::stoll(s);
      } catch (...) {
        index = -1;
      }
    }
    pieces.emplace(index, r);
  }
  ModelTextCells cells(*t, 1);
  std::string text;
  // Asks for the indexes 0 to n - 1 in turn, whatever order the rows have: rows indexed 2, 0, 1
  // are joined as rows 1, 2, 0. A gap is passed over without an error here.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto it = pieces.find(static_cast<std::int64_t>(i));
    if (it == pieces.end()) continue;
    text.clear();
    t->getColumn(1)->get(it->second, text);
    // The source row goes along with its text so that a refused number can later be traced to its
    // cell.
    cells.append(it->second, text);
  }
  parse(cells);
}

void SVMModel::parse(const ModelTextCells& cells) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(cells.text(), root) || !root.isObject())
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "parse json model failed.");
  // Every SVM model names its type, kernel, classes and attributes; the model
  // of another algorithm names none of them and would score every row alike.
  for (const char* key : {"svm_type", "kernel_type", "class_number", "attr_number"})
    if (!root.isMember(key)) jsonBadModel(std::string("this is not an SVM model (it has no \"") + key + "\")");
  impute_model_text = jsonTextOf(jsonMember(root, "CONTENT"), "\"CONTENT\"");
  is_prob = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "is_prob"), "\"is_prob\""));
  KIB_TRACE(TRACE_KIB_SVM, 3) << "is_prob: " << is_prob;
  categorical_attr_number = static_cast<std::int32_t>(
      jsonCountOf(jsonMember(root, "categorical_attr_number"), "\"categorical_attr_number\""));
  KIB_TRACE(TRACE_KIB_SVM, 3) << "categorical_attr_number: " << categorical_attr_number;
  scale_info = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "scale_info"), "\"scale_info\""));
  KIB_TRACE(TRACE_KIB_SVM, 3) << "scale_info: " << scale_info;
  svm_type = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "svm_type"), "\"svm_type\""));
  KIB_TRACE(TRACE_KIB_SVM, 3) << "svm_type: " << svm_type;
  if (svm_type < 0 || svm_type > 3) jsonBadModel("\"svm_type\" is not 0 to 3");
  const std::int64_t attrs = jsonCountOf(jsonMember(root, "attr_number"), "\"attr_number\"");
  // Keeps the difference below from going negative: 5 attributes with 2 categorical leave 3
  // continuous.
  if (attrs < categorical_attr_number) jsonBadModel("\"attr_number\" is below \"categorical_attr_number\"");
  continuous_attr_number = static_cast<std::int32_t>(attrs - categorical_attr_number);
  converted_attributes_number = static_cast<std::int32_t>(
      jsonCountOf(jsonMember(root, "converted_attributes_number"), "\"converted_attributes_number\""));
  const auto C = static_cast<std::size_t>(categorical_attr_number);
  const auto R = static_cast<std::size_t>(continuous_attr_number);
  if (C > 0) {
    const Json::Value& names = jsonArrayOf(root, "category_feature", C);
    for (Json::ArrayIndex i = 0; i < C; ++i) category_feature.push_back(jsonTextOf(names[i], "\"category_feature\""));
  }
  if (R > 0) {
    const Json::Value& names = jsonArrayOf(root, "continuous_feature", R);
    for (Json::ArrayIndex i = 0; i < R; ++i)
      continuous_feature.push_back(jsonTextOf(names[i], "\"continuous_feature\""));
  }
  std::int64_t expanded = 0;
  if (C > 0) {
    const Json::Value& conv = jsonArrayOf(root, "conversion", C);
    for (Json::ArrayIndex k = 0; k < C; ++k) {
      if (!conv[k].isObject()) jsonBadModel("a \"conversion\" entry is not an object");
      const std::int64_t count = jsonCountOf(jsonMember(conv[k], "count"), "\"count\"");
      category_counts.push_back(static_cast<std::uint32_t>(count));
      // One weight serves the whole model: each entry overwrites it and the last one stays.
      // Without categorical attributes it keeps its initial -1.
      category_weight = jsonDoubleOf(jsonMember(conv[k], "weight"), "\"weight\"");
      positions.push_back(static_cast<std::int32_t>(jsonIntOf(jsonMember(conv[k], "position"), "\"position\"")));
      const Json::Value& values = jsonArrayOf(conv[k], "value", static_cast<std::size_t>(count));
      const Json::Value& order = jsonArrayOf(conv[k], "order", static_cast<std::size_t>(count));
      std::map<std::string, std::uint32_t> map;
      std::ostringstream entry;
      entry << "JSON conversion string stream: "
            << "Round number (i): " << k << " | "
            << "count: " << count << " | "
            << "category_weight: " << category_weight << " | "
            << "position: " << positions.back() << " | "
            << "{";
      for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(count); ++i) {
        const std::int64_t o = jsonIntOf(order[i], "\"order\"");
        // The stored order is 1-based and the map holds it 0-based: with a count of 3, order 3
        // becomes 2. The bound keeps each place below the count; a value that occurs twice keeps
        // its first place.
        if (o < 1 || o > count) jsonBadModel("an \"order\" entry is outside 1 to \"count\"");
        const std::string value = jsonTextOf(values[i], "\"value\"");
        entry << "idnex: " << i << " | "
              << "val: " << value << " | "
              << "location: " << o << " | ";
        map.emplace(value, static_cast<std::uint32_t>(o - 1));
      }
      entry << "}";
      KIB_TRACE(TRACE_KIB_SVM, 3) << entry.str();
      category_maps.push_back(std::move(map));
      expanded += count;
    }
  }
  // A continuous attribute takes one converted column and a categorical one as many as it has
  // categories: 3 continuous ones plus categories of 4 and 2 must give 9. This number is the
  // length of every support vector below, so a mismatch is refused before any is read.
  if (static_cast<std::int64_t>(R) + expanded != converted_attributes_number)
    jsonBadModel("\"converted_attributes_number\" does not match the attributes and their categories");

  SVM::model& m = scorer.model;
  m.param.svm_type = svm_type;
  m.param.kernel_type = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "kernel_type"), "\"kernel_type\""));
  m.param.svm_c = jsonDoubleOf(jsonMember(root, "C"), "\"C\"");
  m.scale_info = scale_info;
  m.scale_label = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "scale_label"), "\"scale_label\""));
  // regressRow undoes the label scaling under this same condition, and the finite test at the end
  // repeats it; the three have to change together.
  if (svm_type == SVM_REGRESSION && m.scale_info == 1 && m.scale_label == 1) {
    m.label_mean = jsonDoubleOf(jsonMember(root, "Ymeans"), "\"Ymeans\"");
    m.label_deviation = jsonDoubleOf(jsonMember(root, "Ydeviation"), "\"Ydeviation\"");
  }
  // Reads just the numbers of the chosen kernel; the others keep their defaults. A kernel type
  // with no case here is accepted and reads none.
  switch (m.param.kernel_type) {
    case KERNEL_POLY:
      m.param.poly_degree = static_cast<std::int32_t>(jsonIntOf(jsonMember(root, "poly_degree"), "\"poly_degree\""));
      m.param.coef_lin = jsonDoubleOf(jsonMember(root, "coef1"), "\"coef1\"");
      m.param.coef_const = jsonDoubleOf(jsonMember(root, "coef2"), "\"coef2\"");
      break;
    case KERNEL_RBF:
      m.param.rbf_gamma = jsonDoubleOf(jsonMember(root, "rbf_gamma"), "\"rbf_gamma\"");
      break;
    case KERNEL_SIGMOID:
      m.param.coef_lin = jsonDoubleOf(jsonMember(root, "coef1"), "\"coef1\"");
      m.param.coef_const = jsonDoubleOf(jsonMember(root, "coef2"), "\"coef2\"");
      break;
    default:
      break;
  }
  const std::int64_t k = jsonCountOf(jsonMember(root, "class_number"), "\"class_number\"");
  // At this limit the pairs of classes number 65536 * 65535 / 2 = 2147450880, which still fits the
  // 32-bit list index used below.
  if (k > 65536) jsonBadModel("\"class_number\" is too large");
  if (svm_type != SVM_CLASSIFICATION && k != 2) jsonBadModel("\"class_number\" is not 2");
  m.class_number = static_cast<std::int32_t>(k);
  if (jsonIntOf(jsonMember(root, "is_literal_label"), "\"is_literal_label\"") != 0 && k > 0) {
    const Json::Value& texts = jsonArrayOf(root, "literal_label", 0);
    const Json::Value& codes = jsonArrayOf(root, "transformed_integer_label", texts.size());
    for (Json::ArrayIndex i = 0; i < texts.size(); ++i)
      m.literal_labels.emplace(jsonTextOf(texts[i], "\"literal_label\""),
                               static_cast<std::int32_t>(jsonIntOf(codes[i], "\"transformed_integer_label\"")));
  }
  const auto K = static_cast<std::size_t>(k);
  // Classification has one bias per pair of classes, 6 for 4 classes; the other types have one.
  // The test for K > 0 keeps the unsigned subtraction from wrapping.
  const std::size_t pairs = svm_type == SVM_CLASSIFICATION ? K * (K > 0 ? K - 1 : 0) / 2 : 1;
  {
    const Json::Value& bias = jsonArrayOf(root, "bias", pairs);
    for (Json::ArrayIndex i = 0; i < pairs; ++i) m.bias.push_back(jsonDoubleOf(bias[i], "\"bias\""));
  }
  // For regression and one-class models probA stays empty even with is_prob set, and regressRow
  // takes an empty probA as having no probabilities.
  if (is_prob != 0 && (svm_type == SVM_CLASSIFICATION || svm_type == SVM_RANKING)) {
    const Json::Value& a = jsonArrayOf(root, "probA", pairs);
    const Json::Value& b = jsonArrayOf(root, "probB", pairs);
    for (Json::ArrayIndex i = 0; i < pairs; ++i) {
      m.probA.push_back(jsonDoubleOf(a[i], "\"probA\""));
      m.probB.push_back(jsonDoubleOf(b[i], "\"probB\""));
    }
  }
  const Json::Value& svs = jsonArrayOf(root, "svs", 0);
  // The number of support vectors: the sum of the classes' counts for classification and ranking,
  // otherwise the number of entries, as there is a single coefficient set then.
  std::int64_t l = 0;
  if (svm_type == SVM_CLASSIFICATION || svm_type == SVM_RANKING) {
    const Json::Value& labels = jsonArrayOf(root, "labels", K);
    const Json::Value& counts = jsonArrayOf(root, "sv_number", K);
    for (Json::ArrayIndex c = 0; c < K; ++c) {
      m.labels.push_back(jsonDoubleOf(labels[c], "\"labels\""));
      const std::int64_t s = jsonCountOf(counts[c], "\"sv_number\"");
      m.sv_number.push_back(static_cast<std::int32_t>(s));
      l += s;
      if (l > kMaxCount) jsonBadModel("\"sv_number\" is too large");
    }
  } else {
    l = svs.isNull() ? 0 : static_cast<std::int64_t>(svs.size());
  }
  // A classifier stores k - 1 coefficients per vector, one for each other class, as k - 1
  // consecutive runs over all vectors. With 3 classes and 10 vectors that is 20 entries, and entry
  // 13 is set 1, vector 3.
  const std::size_t sets = svm_type == SVM_CLASSIFICATION ? (K > 0 ? K - 1 : 0) : 1;
  const auto L = static_cast<std::size_t>(l);
  if ((svs.isNull() ? 0 : svs.size()) != sets * L)
    jsonBadModel("\"svs\" does not hold one entry per coefficient and vector");
  const auto D = static_cast<std::size_t>(converted_attributes_number);
  m.svs.assign(L, std::vector<double>(D, 0.0));
  m.sv_coef.assign(sets, std::vector<double>(L, 0.0));
  // With no vectors the loop does not run, so L is not zero where it divides. Each set repeats the
  // vectors' coordinates, so they are written once per set and the last copy stays.
  for (std::size_t e = 0; e < sets * L; ++e) {
    const Json::Value& entry = svs[static_cast<Json::ArrayIndex>(e)];
    if (!entry.isObject()) jsonBadModel("an \"svs\" entry is not an object");
    // The first number is the coefficient and the D values follow, hence D + 1. The exact length
    // is tested as well because jsonArrayOf accepts longer lists.
    const Json::Value& sv = jsonArrayOf(entry, "sv", D + 1);
    if (sv.size() != D + 1) jsonBadModel("a support vector does not have \"converted_attributes_number\" values");
    m.sv_coef[e / L][e % L] = jsonDoubleOf(sv[0], "\"sv\"");
    for (std::size_t j = 0; j < D; ++j)
      m.svs[e % L][j] = jsonDoubleOf(sv[static_cast<Json::ArrayIndex>(j + 1)], "\"sv\"");
  }
  KIB_TRACE(TRACE_KIB_SVM, 3) << "attributeNumber: " << converted_attributes_number;
  // The scaling of the continuous attributes: both pairs are read, one value
  // per continuous attribute; the pair the model was trained with must be
  // complete, an entry of the other pair that the model lacks reads as 0.
  const auto readPair = [&](const char* firstKey, std::vector<double>& first, const char* secondKey,
                            std::vector<double>& second, bool used) {
    const Json::Value& a = used ? jsonArrayOf(root, firstKey, R) : jsonMember(root, firstKey);
    const Json::Value& b = used ? jsonArrayOf(root, secondKey, R) : jsonMember(root, secondKey);
    const auto at = [](const Json::Value& v, Json::ArrayIndex j, const char* key) {
      return v.isArray() && j < v.size() ? jsonDoubleOf(v[j], std::string("\"") + key + "\"") : 0.0;
    };
    // Both vectors get exactly R entries in either case, so a reader may index them by continuous
    // attribute without checking which scaling applies.
    for (Json::ArrayIndex j = 0; j < R; ++j) {
      first.push_back(at(a, j, firstKey));
      second.push_back(at(b, j, secondKey));
    }
  };
  readPair("maximums", maximums, "minimums", minimums, scale_info == 2);
  readPair("means", means, "deviations", deviations, scale_info == 1);
  // Per continuous attribute j: "i: " j, then the two values with their names.
  const auto tracePairs = [](const char* title, const char* first, const std::vector<double>& a, const char* second,
                             const std::vector<double>& b) {
    std::ostringstream line;
    line << title;
    for (std::size_t j = 0; j < a.size(); ++j)
      line << "i: " << j << " | " << first << a[j] << " | " << second << b[j] << " | ";
    KIB_TRACE(TRACE_KIB_SVM, 3) << line.str();
  };
  tracePairs("Max and min range: ", "max: ", maximums, "min: ", minimums);
  tracePairs("Means and deviations: ", "means: ", means, "deviations: ", deviations);
  // Every score passes through the kernel's numbers, the support vectors and
  // their coefficients, the biases, the scaling and the category weight, the
  // probabilities through probA and probB: one that is not finite scored
  // every row alike (the same class, probability 0.5). A number the scoring
  // does not read (another kernel's, the scaling pair the model was not
  // trained with, the label scaling of a model without it, the probability
  // numbers of a model without probabilities) passes.
  cells.refuseNonFiniteNumbers(root, {"svs", "bias", "weight"});
  if (is_prob != 0 && (svm_type == SVM_CLASSIFICATION || svm_type == SVM_RANKING))
    cells.refuseNonFiniteNumbers(root, {"probA", "probB"});
  if (scale_info == 1) cells.refuseNonFiniteNumbers(root, {"means", "deviations"});
  if (scale_info == 2) cells.refuseNonFiniteNumbers(root, {"maximums", "minimums"});
  if (svm_type == SVM_REGRESSION && m.scale_info == 1 && m.scale_label == 1)
    cells.refuseNonFiniteNumbers(root, {"Ymeans", "Ydeviation"});
  // The kernel types tested here match the cases of the switch above; a kernel added there with
  // numbers of its own needs its test here too.
  if (m.param.kernel_type == KERNEL_RBF) cells.refuseNonFiniteNumbers(root, {"rbf_gamma"});
  if (m.param.kernel_type == KERNEL_POLY || m.param.kernel_type == KERNEL_SIGMOID)
    cells.refuseNonFiniteNumbers(root, {"coef1", "coef2"});
}

}  // namespace SVM
}  // namespace ZFN_KIB
