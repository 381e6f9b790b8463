/*
 * Turns a trained naive Bayes engine into model text, JSON or PMML, and rebuilds an engine from
 * such text. On the way out, both forms read the class counts, the per-attribute conditionals and
 * the code-to-value maps held by the engine's training data. On the way in, loadNaiveBayesModel
 * joins the table rows into one string, picks the parser by its first character and fills the
 * engine's valueMaps, modelTexts and predictionTypes before calling build(). Attributes take
 * positions 0 to A-1, and position A belongs to the class column. Classes and categorical values
 * are dense codes from 0, so arrays are indexed by code throughout.
 */
#include "Classification/NaiveBayes/NaiveBayesModelText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <json/json.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/PMML/PmmlNaiveBayes.h"
#include "Utilities/PMML/PmmlNaiveBayesParser.h"
#include "Utilities/PMML/PmmlReader.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Counted in chars of the std::string. Reading joins the pieces again, so a piece may end anywhere
// in the text.
constexpr std::size_t kNbPieceLength = 5000;

// Members of a model text are user data: a member of the wrong kind or out
// of range is an invalid model, never a foreign exception.
const Json::Value& nbMember(const Json::Value& object, const char* name) {
  // Has to come before find(), which jsoncpp allows only on an object or null and otherwise
  // answers with its own exception.
  if (!object.isObject()) raiseInvalidNaiveBayesModel();
  const Json::Value* v = object.find(name, name + std::char_traits<char>::length(name));
  if (v == nullptr) raiseInvalidNaiveBayesModel();
  return *v;
}

// Both bounds are inclusive. Callers pass array sizes and class counts as bounds, so that the
// narrowing casts and the indexing that follow stay in range.
std::int64_t nbIntegerMember(const Json::Value& object, const char* name, std::int64_t low, std::int64_t high) {
  const Json::Value& v = nbMember(object, name);
  if (!v.isIntegral() && !(v.isDouble() && v.isConvertibleTo(Json::intValue))) raiseInvalidNaiveBayesModel();
  // Rejects fractions and values beyond 64 bits: 3.7 is convertible to an int and gets past the
  // test above, but fails isInt64, while 3.0 passes both.
  if (!v.isInt64()) raiseInvalidNaiveBayesModel();
  const std::int64_t i = v.asInt64();
  if (i < low || i > high) raiseInvalidNaiveBayesModel();
  return i;
}

// Integers are accepted as well, since a writer may put a mean of 2.0 as 2.
double nbRealMember(const Json::Value& v) {
  if (!v.isNumeric()) raiseInvalidNaiveBayesModel();
  return v.asDouble();
}

// An array of exactly one entry per class.
const Json::Value& nbArrayMember(const Json::Value& object, const char* name, Json::ArrayIndex size) {
  const Json::Value& v = nbMember(object, name);
  // The exact size lets callers index the array with any class code below K without a further
  // check.
  if (!v.isArray() || v.size() != size) raiseInvalidNaiveBayesModel();
  return v;
}

// Seventeen significant digits bring a double back to the same bits when the text is parsed. The
// longest result, with sign, point and a three-digit exponent, has 24 characters, so the buffer is
// large enough.
std::string nbFullPrecision(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%.17g", v);
  return buffer;
}

// Upper limit for frequencies read from JSON, matching the 32-bit counts the engine hands out when
// a model is written.
constexpr std::int64_t kNbIntMax = std::numeric_limits<std::int32_t>::max();

// Checks each member before using it and stores numbers as text in modelTexts, the same tables the
// PMML reader fills, so build() serves both forms. The engine is filled as the reading goes on, so
// after a raise it is partly loaded and must not be used.
void loadNaiveBayesJson(CNaiveBayesTandP& engine, const std::string& text) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root) || !root.isObject()) raiseInvalidNaiveBayesModel();
  // A positive smoothing value already set on the engine wins, and the model's own "Laplace" is
  // then not looked at, even when it is missing or invalid.
  if (!(engine.laplace() > 0)) {
    const double laplace = nbRealMember(nbMember(root, "Laplace"));
    // Written as a negated comparison so that NaN, for which every comparison is false, is
    // rejected too.
    if (!(laplace >= 0) || !std::isfinite(laplace)) raiseInvalidNaiveBayesModel();
    engine.setLaplace(laplace);
  }
  // A missing array counts as an empty one. The conditional yields a temporary copy, which the
  // const reference keeps alive until the function returns.
  const Json::Value& trainArray = root.isMember("Train") ? root["Train"] : Json::Value(Json::arrayValue);
  const Json::Value& classArray = root.isMember("Class") ? root["Class"] : Json::Value(Json::arrayValue);
  if (!trainArray.isArray() || !classArray.isArray()) raiseInvalidNaiveBayesModel();
  // The declared counts may be smaller than the arrays, and surplus entries are ignored, but they
  // may not be larger. ClassSize starts at 1, which also keeps the bound K - 1 below from wrapping
  // around.
  const auto A = static_cast<std::uint32_t>(nbIntegerMember(root, "ColNumb", 0, trainArray.size()));
  const auto K = static_cast<std::uint32_t>(nbIntegerMember(root, "ClassSize", 1, classArray.size()));
  // One slot per attribute plus a last one, at A, for the class column. The tables get their full
  // outer size here, so the loops below can assign by position.
  engine.valueMaps.assign(A + 1, {});
  engine.modelTexts.assign(A + 1, {});
  engine.predictionTypes.assign(A + 1, NBC_STRING_CATEGORICAL);
  // The class slot has a single row, to which the loop adds one prior count per class.
  engine.modelTexts[A].assign(1, {});
  for (std::uint32_t j = 0; j < K; ++j) {
    const Json::Value& c = classArray[j];
    const Json::Value& name = nbMember(c, "ClassName");
    if (!name.isString()) raiseInvalidNaiveBayesModel();
    const auto code = static_cast<int>(nbIntegerMember(c, "TransValue", 0, K - 1));
    engine.valueMaps[A].emplace(name.asString(), code);
    engine.modelTexts[A][0].push_back(std::to_string(nbIntegerMember(c, "PriorFreq", 0, kNbIntMax)));
  }
  for (std::uint32_t i = 0; i < A; ++i) {
    const Json::Value& attribute = trainArray[i];
    // The range check makes the cast to the enum meaningful, but a number within it can still be a
    // kind without a model form, which is rejected after the continuous branch.
    const auto type = static_cast<NBCDataType>(nbIntegerMember(attribute, "ColType", 0, 4));
    engine.predictionTypes[i] = type;
    auto& rows = engine.modelTexts[i];
    if (type == NBC_CONTINUOUS) {
      const Json::Value& means = nbArrayMember(attribute, "Mean", K);
      const Json::Value& deviations = nbArrayMember(attribute, "Devi", K);
      // A continuous attribute has two rows of K numbers: row 0 the means, row 1 the deviations.
      rows.assign(2, {});
      for (std::uint32_t k = 0; k < K; ++k) {
        // Full precision: the model predicts with the means and deviations
        // it was trained with.
        rows[0].push_back(nbFullPrecision(nbRealMember(means[k])));
        rows[1].push_back(nbFullPrecision(nbRealMember(deviations[k])));
      }
      continue;
    }
    if (type == NBC_NOT_MODELLED) raiseInvalidNaiveBayesModel();
    const Json::Value& prob = attribute.isMember("Prob") ? attribute["Prob"] : Json::Value(Json::arrayValue);
    if (!prob.isArray()) raiseInvalidNaiveBayesModel();
    // Size may be 0 for an attribute without values. The loop then does not run, and its upper
    // bound of V - 1 is not used.
    const auto V = static_cast<std::uint32_t>(nbIntegerMember(attribute, "Size", 0, prob.size()));
    rows.assign(V, {});
    for (std::uint32_t p = 0; p < V; ++p) {
      const Json::Value& entry = prob[p];
      // The entry's own code, not its place in the array, picks the row: a first entry with
      // "Trans" 2 puts its counts into rows[2]. The limit V - 1 keeps that index inside the rows.
      const auto trans =
          static_cast<std::uint32_t>(nbIntegerMember(entry, "Trans", 0, static_cast<std::int64_t>(V) - 1));
      const Json::Value& value = nbMember(entry, "Value");
      std::string valueText;
      // Integer values must be JSON numbers and string values JSON strings. The integer goes
      // through std::to_string so that its key has plain decimal form, 7 becoming "7".
      if (type == NBC_INTEGER_CATEGORICAL) {
        if (!value.isIntegral() || !value.isInt()) raiseInvalidNaiveBayesModel();
        valueText = std::to_string(value.asInt());
      } else {
        if (!value.isString()) raiseInvalidNaiveBayesModel();
        valueText = value.asString();
      }
      engine.valueMaps[i].emplace(valueText, static_cast<int>(trans));
      const Json::Value& counts = nbArrayMember(entry, "CondFreq", K);
      for (std::uint32_t k = 0; k < K; ++k) {
        const Json::Value& c = counts[k];
        if (!c.isIntegral() || !c.isInt64() || c.asInt64() < 0 || c.asInt64() > kNbIntMax)
          raiseInvalidNaiveBayesModel();
        rows[trans].push_back(std::to_string(c.asInt64()));
      }
    }
  }
  // Comes last because it works from the tables filled above.
  engine.build();
}

// The parser states write straight into the engine's valueMaps and modelTexts, and note each
// column's kind in `kinds`, which is copied over once the parse has succeeded.
void loadNaiveBayesPmml(CNaiveBayesTandP& engine, const std::string& text) {
  std::vector<BayesDataType> kinds;
  PmmlCommon common(0);
  PmmlStartState start(0, common, new PmmlNaiveBayesModelState(0, common, engine.valueMaps, engine.modelTexts, kinds));
  KoltBase::XmlParser parser(-1);
  const int rc = parser.parseXml(text, &start);
  // A document can parse without error and still contain no naive Bayes model; the empty
  // modelTexts reveals that case.
  if (rc != 0 || engine.modelTexts.empty()) {
    // Takes the best explanation there is: first the collected parse errors as path[message]; one
    // after another, then the parser's exception text, and a fixed phrase if both are empty.
    std::string reason;
    for (const auto& line : parser.error().errors()) {
      std::string path;
      line.getElementVecAsString(path);
      reason += path + "[" + line.message + "];";
    }
    if (reason.empty()) reason = parser.lastExceptionText();
    if (reason.empty()) reason = "no naive Bayes model";
    KIB_TRACE(TRACE_KIB_NBC, 1) << "PMML: can not parse the source string of model(" << text << ")";
    KIB_RAISE(ERR_KIB_COMM_PMML_ERR, "REASON", reason);
  }
  engine.predictionTypes.clear();
  // The cast carries the number over unchanged, so BayesDataType and NBCDataType must number their
  // kinds alike.
  for (const BayesDataType k : kinds) engine.predictionTypes.push_back(static_cast<NBCDataType>(k));
  engine.build();
}

// Looks up each class code in the mapping of the column after the last attribute. The result is
// indexed by class code, the order in which means, deviations and counts are stored as well.
std::vector<std::string> nbClassNamesOf(const CNaiveBayesTandP& engine) {
  std::vector<std::string> names(engine.classCount());
  for (std::uint32_t k = 0; k < names.size(); ++k)
    names[k] = engine.trainingData().originText(engine.attributeCount(), NBC_STRING_CATEGORICAL, static_cast<int>(k));
  return names;
}

}  // namespace

// Members filled by append exist only once something is appended: with no attributes there is no
// "Train", and an attribute with no values has no "Prob". loadNaiveBayesJson reads both as empty
// arrays.
void saveModelToJSON(const CNaiveBayesTandP& engine, Json::Value& value) {
  const std::uint32_t A = engine.attributeCount();
  const std::uint32_t K = engine.classCount();
  const NaiveBayesTrainingData& data = engine.trainingData();
  value["Laplace"] = engine.laplace();
  value["ColNumb"] = A;
  value["ClassSize"] = K;
  const std::vector<std::string> names = nbClassNamesOf(engine);
  for (std::uint32_t k = 0; k < K; ++k) {
    Json::Value c;
    c["ClassName"] = names[k];
    c["TransValue"] = k;
    c["PriorFreq"] = engine.prior().getClassCount(static_cast<int>(k));
    value["Class"].append(c);
  }
  for (std::uint32_t i = 0; i < A; ++i) {
    Json::Value attribute;
    const std::int32_t type = data.dataTypes[i];
    attribute["ColType"] = type;
    if (type == NBC_CONTINUOUS) {
      // The cast is not checked at run time. The data type decides it, so dataTypes[i] must agree
      // with the class of the conditional at i.
      const auto& model = static_cast<const CCondProbContinuous&>(*engine.conditional(i));
      for (std::uint32_t k = 0; k < K; ++k) {
        attribute["Mean"].append(model.means()[k]);
        attribute["Devi"].append(model.deviations()[k]);
      }
    } else {
      const auto& model = static_cast<const CCondProbCategorical&>(*engine.conditional(i));
      attribute["Size"] = model.valueCount();
      for (std::uint32_t v = 0; v < model.valueCount(); ++v) {
        Json::Value p;
        const std::string origin = data.originText(i, type, static_cast<int>(v));
        // originText returns text for either kind. An integer is turned back into a number here
        // because the loader accepts nothing else for this kind.
        if (type == NBC_INTEGER_CATEGORICAL)
          p["Value"] = std::stoi(origin);
        else
          p["Value"] = origin;
        p["Trans"] = v;
        for (std::uint32_t k = 0; k < K; ++k)
          p["CondFreq"].append(model.getCondCount(static_cast<int>(v), static_cast<int>(k)));
        attribute["Prob"].append(p);
      }
    }
    value["Train"].append(attribute);
  }
}

// Field i of the dictionary must describe attribute i, since the position is the only link between
// them. Earlier contents of `inputs` are dropped.
void getBayesInputs(const CNaiveBayesTandP& engine, const PmmlDataDictionary& dictionary,
                    std::vector<std::shared_ptr<BayesInput>>& inputs) {
  const std::uint32_t A = engine.attributeCount();
  const std::uint32_t K = engine.classCount();
  const NaiveBayesTrainingData& data = engine.trainingData();
  const std::vector<std::string> names = nbClassNamesOf(engine);
  inputs.assign(A, nullptr);
  for (std::uint32_t i = 0; i < A; ++i) {
    const std::string field = dictionary.getField(static_cast<int>(i))->m_name;
    const std::int32_t type = data.dataTypes[i];
    if (type == NBC_CONTINUOUS) {
      const auto& model = static_cast<const CCondProbContinuous&>(*engine.conditional(i));
      inputs[i] = std::make_shared<ContinuousBayesInput>(0, field, names, model.means(), model.deviations());
      continue;
    }
    const auto& model = static_cast<const CCondProbCategorical&>(*engine.conditional(i));
    std::vector<std::string> values;
    std::vector<std::vector<std::int32_t>> counts;
    for (std::uint32_t v = 0; v < model.valueCount(); ++v) {
      // values[v] and counts[v] belong together, and counts[v] has one entry per class in code
      // order.
      values.push_back(data.originText(i, type, static_cast<int>(v)));
      counts.emplace_back();
      for (std::uint32_t k = 0; k < K; ++k)
        counts.back().push_back(model.getCondCount(static_cast<int>(v), static_cast<int>(k)));
    }
    if (type != NBC_DISCRETIZED) {
      inputs[i] = std::make_shared<CategoricalBayesInput>(0, field, names, std::move(values), std::move(counts));
      continue;
    }
    // Bins from the cut points b0 < ... < b(n-1), each named by the label of
    // a point inside it.
    const Discretization<double>& d = *data.discretizations[i];
    const qtk::vector<double>& cuts = d.cutPoints();
    // n cut points make n + 1 bins. With cuts 2 and 5, the labels are asked for at 1, 3.5 and 6:
    // below the first cut, midway between the two, and above the last. Taking labels from the
    // discretization itself makes the bin names equal the category values the counts are listed
    // under.
    PmmlDiscretize discretize(0, field);
    const std::size_t n = cuts.size();
    if (n == 0) {
      // Without cuts the one bin is open on both sides, so any point gives its label, and 0 is
      // used.
      discretize.m_bins.emplace_back(
          0, PmmlInterval(0, 0, PmmlInterval::NO_LEFT_MARGIN | PmmlInterval::NO_RIGHT_MARGIN, 0, 0),
          d.getDiscretizationStr(0));
    } else {
      discretize.m_bins.emplace_back(0, PmmlInterval(0, 1, PmmlInterval::NO_LEFT_MARGIN, 0, cuts[0]),
                                     d.getDiscretizationStr(cuts[0] - 1));
      for (std::size_t b = 1; b < n; ++b)
        discretize.m_bins.emplace_back(0, PmmlInterval(0, 1, 0, cuts[b - 1], cuts[b]),
                                       d.getDiscretizationStr((cuts[b - 1] + cuts[b]) * 0.5));
      discretize.m_bins.emplace_back(0, PmmlInterval(0, 0, PmmlInterval::NO_RIGHT_MARGIN, cuts[n - 1], 0),
                                     d.getDiscretizationStr(cuts[n - 1] + 1));
    }
    // The derived field keeps the source field's name but is a categorical string, so the input is
    // matched by bin label rather than by number.
    inputs[i] = std::make_shared<DiscretizeBayesInput>(
        0, field, names, std::move(values), std::move(counts),
        PmmlDerivedField<PmmlDiscretize>(0, field, field, FieldTypes::CATEGORICAL, FieldTypes::STRING, discretize));
  }
}

namespace {

// The origin text of each code 0 .. V-1 of a coded attribute, in code order
// (the order of its map), handed to `each(code, text)`.
template <class Each>
void nbEachOrigin(const NaiveBayesTrainingData& data, std::uint32_t i, std::int32_t type, std::uint32_t V,
                  Each&& each) {
  // Steps through the map alongside v, which spares a lookup per value while the keys run 0, 1, 2
  // and so on.
  const auto walk = [&](const auto& map, auto&& text) {
    auto it = map.begin();
    for (std::uint32_t v = 0; v < V; ++v, ++it) {
      // The iterator is out of step when the map has other keys. With keys -1, 0, 1 it stands at
      // -1 for v = 0, so the text is looked up and the iterator moved to 0; the loop's increment
      // then meets v = 1. originText raises for a missing code, so the find after it succeeds and
      // the increment is valid.
      if (it == map.end() || it->first != static_cast<int>(v)) {
        each(v, data.originText(i, type, static_cast<int>(v)));
        it = map.find(static_cast<int>(v));
        continue;
      }
      // For integers the text is a temporary that ends with this statement, so the callback must
      // copy what it wants to keep.
      each(v, text(it->second));
    }
  };
  if (type == NBC_INTEGER_CATEGORICAL)
    walk(data.getTarget2OriginMapInt(i), [](int value) { return std::to_string(value); });
  else
    walk(data.getTarget2OriginMapString(i), [](std::string_view value) { return value; });
}

}  // namespace

// Works in two passes: the first estimates the size and requests the memory, the second writes.
// Member names and nesting must stay in line with saveModelToJSON and with what loadNaiveBayesJson
// reads.
std::string naiveBayesJsonText(const CNaiveBayesTandP& engine, qtk::allocator& allocator) {
  using ModelTextWriter::formatDouble;
  using ModelTextWriter::quoteString;
  const std::uint32_t A = engine.attributeCount();
  const std::uint32_t K = engine.classCount();
  const NaiveBayesTrainingData& data = engine.trainingData();
  // The text is written member by member, in the form of
  // ModelTextWriter::writeJson, without a document of every value first
  // (millions of values took gigabytes outside the call's allocator, and
  // seconds to build and to free); asked for before it is written, from the
  // values' texts: their bytes and about 30 more and 11 a class each.
  KibCancelCounter poll(std::uint64_t{1} << 16);
  // Summed in floating point, so that a huge product of values and classes cannot wrap around as
  // an integer would. The 11 per class is a ten-digit count such as 2147483647 and its comma: 1000
  // string values with 3 classes come to (32 + 33) * 1000 = 65000, plus their texts.
  long double bytes = 256.0L + 64.0L * K;
  std::uint64_t values = 0;
  for (std::uint32_t i = 0; i < A; ++i) {
    const std::int32_t type = data.dataTypes[i];
    if (type == NBC_CONTINUOUS) {
      bytes += 64.0L + 48.0L * K;
      continue;
    }
    const auto V = static_cast<const CCondProbCategorical&>(*engine.conditional(i)).valueCount();
    values += V;
    if (type == NBC_INTEGER_CATEGORICAL) {
      bytes += (40.0L + 11.0L * K) * V;
      continue;
    }
    bytes += (32.0L + 11.0L * K) * V;
    for (const auto& [code, text] : data.getTarget2OriginMapString(i)) {
      poll.add(1);
      bytes += static_cast<long double>(text.size());
    }
  }
  // the text, and its copy in the model table's rows
  kibRequireMemory(
      allocator, 2.0L * bytes,
      "the model text of " + std::to_string(values) + " attribute values and " + std::to_string(K) + " classes");
  std::string out;
  // Avoids repeated regrowth. It is no limit: the string still grows if escaping makes the values
  // longer than estimated.
  out.reserve(static_cast<std::size_t>(bytes));
  out += '{';
  // The trailing comma is written inside this block because "ClassSize" follows in any case, so
  // leaving out an empty "Class" still gives valid JSON.
  if (K > 0) {
    out += "\"Class\":[";
    for (std::uint32_t k = 0; k < K; ++k) {
      if (k > 0) out += ',';
      out += "{\"ClassName\":";
      out += quoteString(data.originText(A, NBC_STRING_CATEGORICAL, static_cast<int>(k)));
      out += ",\"PriorFreq\":" + std::to_string(engine.prior().getClassCount(static_cast<int>(k)));
      out += ",\"TransValue\":" + std::to_string(k) + '}';
    }
    out += "],";
  }
  out += "\"ClassSize\":" + std::to_string(K) + ",\"ColNumb\":" + std::to_string(A) +
         ",\"Laplace\":" + formatDouble(engine.laplace());
  if (A > 0) {
    out += ",\"Train\":[";
    for (std::uint32_t i = 0; i < A; ++i) {
      if (i > 0) out += ',';
      const std::int32_t type = data.dataTypes[i];
      out += "{\"ColType\":" + std::to_string(type);
      if (type == NBC_CONTINUOUS) {
        const auto& model = static_cast<const CCondProbContinuous&>(*engine.conditional(i));
        // Deviations go first to keep the names ascending, "Devi" before "Mean". With no classes
        // both arrays are left out.
        for (const auto* member : {&model.deviations(), &model.means()}) {
          if (K == 0) break;
          out += member == &model.deviations() ? ",\"Devi\":[" : ",\"Mean\":[";
          for (std::uint32_t k = 0; k < K; ++k) {
            if (k > 0) out += ',';
            out += formatDouble((*member)[k]);
          }
          out += ']';
        }
        out += '}';
        continue;
      }
      const auto& model = static_cast<const CCondProbCategorical&>(*engine.conditional(i));
      const std::uint32_t V = model.valueCount();
      // The opening bracket here and the closing one after the loop hang on the same condition, so
      // they must be changed together.
      if (V > 0) out += ",\"Prob\":[";
      nbEachOrigin(data, i, type, V, [&](std::uint32_t v, std::string_view origin) {
        poll.add(1);
        if (v > 0) out += ',';
        out += '{';
        if (K > 0) {
          out += "\"CondFreq\":[";
          for (std::uint32_t k = 0; k < K; ++k) {
            if (k > 0) out += ',';
            out += std::to_string(model.getCondCount(static_cast<int>(v), static_cast<int>(k)));
          }
          out += "],";
        }
        out += "\"Trans\":" + std::to_string(v) + ",\"Value\":";
        // Passing through stoi makes the number equal to the one saveModelToJSON stores. Strings
        // are quoted, since they are arbitrary data.
        out += type == NBC_INTEGER_CATEGORICAL ? std::to_string(std::stoi(std::string(origin))) : quoteString(origin);
        out += '}';
      });
      if (V > 0) out += ']';
      out += ",\"Size\":" + std::to_string(V) + '}';
    }
    out += ']';
  }
  out += "}\n";
  return out;
}

// Builds the dictionary from the training table's columns, then the model from the engine, and
// lets PmmlDoc produce the text from both.
std::string naiveBayesPmmlText(const CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* data,
                               const std::vector<bool>& categorical, qtk::allocator& allocator) {
  PmmlHeader header(0, -1);
  PmmlTransformation transformation(0);
  PmmlDataDictionary dictionary(0);
  std::vector<FieldTypes::OpType> optypes;
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const int code = data->getColumn(c)->getValueType();
    // Doubles are continuous whatever the flags say, and other non-integer types are categorical.
    // Only integers consult `categorical`, and a column beyond its end counts as continuous.
    if (KoltTypes::isDoubleCode(code))
      optypes.push_back(FieldTypes::CONTINUOUS);
    else if (KoltTypes::isIntegerCode(code))
      optypes.push_back(c < categorical.size() && categorical[c] ? FieldTypes::CATEGORICAL : FieldTypes::CONTINUOUS);
    else
      optypes.push_back(FieldTypes::CATEGORICAL);
  }
  dictionary.fillFields(data, optypes, 0, false);
  NaiveBayesModel model(0, &allocator, dictionary.fieldCount(), "Instance for NaiveBayes", "classification",
                        "NaiveBayes", 0.001, &dictionary);
  getBayesInputs(engine, dictionary, model.m_inputs);
  // The last dictionary field is taken as the predicted one, so the class column must come after
  // all attribute columns.
  model.m_output = BayesOutput(0, dictionary.getField(dictionary.fieldCount() - 1)->m_name, nbClassNamesOf(engine),
                               engine.prior().counts());
  // The document is given the addresses of local objects, so its text has to be produced before
  // this function returns.
  PmmlDoc doc(0, &header, &dictionary, &transformation, &model);
  return doc.text();
}

void writeNaiveBayesModelRows(KoltCommonObjects::InternalTable* model, const std::string& text, bool split) {
  model->resize(0);
  const std::size_t columns = model->getColumnCount();
  // Grows the table by one row per piece. Columns the table lacks are skipped, so a table with one
  // column receives just the indexes.
  auto put = [&](std::uint64_t row, std::string_view piece) {
    model->resize(row + 1);
    if (columns >= 1) model->getColumn(0)->set(row, static_cast<std::int32_t>(row));
    if (columns >= 2) model->getColumn(1)->set(row, piece);
  };
  if (!split) {
    put(0, text);
    return;
  }
  // 12000 characters give rows of 5000, 5000 and 2000, and 10000 give exactly two. An empty text
  // writes no row here, while the unsplit form above writes one empty row.
  for (std::size_t t = 0; t * kNbPieceLength < text.size(); ++t)
    put(t, std::string_view(text).substr(t * kNbPieceLength, kNbPieceLength));
}

std::string readNaiveBayesModelText(const KoltCommonObjects::InternalTable* model) {
  if (model->getColumnCount() == 0) return {};
  const std::uint64_t R = model->getColumn(0)->size64();
  // The ordered map sorts the pieces, so the table's rows may come in any order. emplace leaves an
  // index already present untouched.
  std::map<std::int64_t, std::string> pieces;
  for (std::uint64_t r = 0; r < R; ++r) {
    std::int64_t index = 0;
    // A row whose index cannot be read is skipped, though it still counts in R.
    if (!model->getColumn(0)->get(r, index)) continue;
    std::string content;
    if (model->getColumnCount() >= 2) model->getColumn(1)->get(r, content);
    pieces.emplace(index, std::move(content));
  }
  std::string text;
  // With R = 3 an index of 7 or -1 is ignored, while a gap, such as a missing index 1, is passed
  // over silently and the remaining pieces are joined.
  for (const auto& [index, content] : pieces)
    if (index >= 0 && static_cast<std::uint64_t>(index) < R) text += content;
  return text;
}

void loadNaiveBayesModel(CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* model) {
  const std::string text = readNaiveBayesModelText(model);
  // The brace must be the very first character, as naiveBayesJsonText writes it. Anything else
  // goes to the PMML reader, including an empty text, for which the error is therefore the PMML
  // one.
  if (!text.empty() && text[0] == '{')
    loadNaiveBayesJson(engine, text);
  else
    loadNaiveBayesPmml(engine, text);
}

}  // namespace ZFN_KIB
