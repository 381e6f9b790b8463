/*
 * Turns a trained network into JSON model text, reads such text back into a network, and scores
 * data tables with it. Writing walks the columns and layers together, so each input and output
 * neuron is described by the column or level it stands for. Reading runs in two steps: fillInf
 * checks the text and gathers neuron descriptions, layer sizes, biases and connections, then
 * buildModel makes the network from them. The neuron descriptions stay in m_info and the network
 * in m_model, and both prediction methods read these two, so a load must come first. Prediction
 * checks the tables, scores all rows at once and then appends the output rows.
 */
#include "Classification/NeuralNetwork/MLP/MLPModelText.h"

#include <algorithm>
#include <map>

#include <json/json.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextCells.h"
#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {
namespace NN_MLP {

using KoltCommonObjects::InternalTable;

namespace {

// The result and softmax rows written between two polls of the cancel:
// millions of rows (a label and a probability each) take seconds to write.
constexpr std::uint64_t kWritePollRows = 65536;

// ---- writing ----------------------------------------------------------------

Json::Value point(double orig, double norm) {
  // One support point of a linear scaling. Both numbers are stored as doubles, which matters
  // because deserializeNeuInf accepts these two members as real values and refuses integers.
  Json::Value p(Json::objectValue);
  p["orig"] = orig;
  p["norm"] = norm;
  return p;
}

// The low point goes in first and the high point second. The reader tells them apart by position
// alone, so swapping the two appends would swap origLow with origHigh on the next load.
Json::Value continuousField(const std::string& name, const NN::ScalingFunc& s) {
  Json::Value f(Json::objectValue);
  f["optype"] = "continuous";
  f["dataType"] = "double";
  Json::Value& nc = f["NormContinuous"];
  nc["field"] = name;
  nc["Norms"].append(point(s.origLow, s.normLow));
  nc["Norms"].append(point(s.origHigh, s.normHigh));
  return f;
}

// Describes one neuron of a categorical column, so a column with three levels needs three calls.
// The level keeps its JSON type, integer or string, and the reader derives the label type from it.
Json::Value discreteField(const std::string& name, const Json::Value& level) {
  Json::Value f(Json::objectValue);
  f["optype"] = "continuous";
  f["dataType"] = "double";
  f["NormDiscrete"]["field"] = name;
  f["NormDiscrete"]["value"] = level;
  return f;
}

// The levels of a categorical column in level-index order.
std::vector<Json::Value> levelsOf(const ColumnInformation& c) {
  // Each level is placed by its stored index, not by the iteration order of the map: with "a" at
  // index 1 and "b" at index 0 the result is b, a. Indexes must be below width(), since the vector
  // is sized once and not checked again.
  std::vector<Json::Value> levels(c.width());
  if (c.dataType == NN::COL_STRING) {
    for (const auto& [text, index] : c.stringLevels) levels[index] = Json::Value(text);
  } else if (c.dataType == NN::COL_INTEGER) {
    for (const auto& [value, index] : c.integerLevels) levels[index] = Json::Value(static_cast<Json::Int>(value));
  } else {
    // Callers come here for categorical columns, so this stops a column that is marked categorical
    // but holds neither strings nor integers.
    NN::throwInternalError("column type is not discrete");
  }
  return levels;
}

// An unsupported type raises instead of returning a name. serializeToJson calls this while it
// fills the dictionary, so such a column ends the export before any text is produced.
const char* dataTypeName(const ColumnInformation& c) {
  switch (c.dataType) {
    case NN::COL_INTEGER:
      return "integer";
    case NN::COL_STRING:
      return "string";
    case NN::COL_DOUBLE:
      return "double";
    default:
      KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "data type of column [" << c.name << "] is not supported";
      KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", c.name, "", std::string("data type of column ["), "", c.name,
                "", std::string("] is not supported"));
  }
}

// ---- reading ----------------------------------------------------------------

[[noreturn]] void throwErr(const char* message) { NN::throwInvalidModel(message); }

// Compares the stored type exactly, so a value held as uintValue or realValue is refused even when
// it is a whole number. A null pointer, meaning a missing member, is refused too.
bool isInteger(const Json::Value* v) { return v != nullptr && v->type() == Json::intValue; }
bool isReal(const Json::Value* v) { return v != nullptr && v->type() == Json::realValue; }
// Wider than isReal: weights and biases may be whole numbers that were parsed as integers, such as
// 1 in place of 1.0.
bool isNumeric(const Json::Value* v) {
  return v != nullptr && (v->type() == Json::intValue || v->type() == Json::uintValue || v->type() == Json::realValue);
}
bool isArray(const Json::Value* v) { return v != nullptr && v->isArray(); }
bool isString(const Json::Value* v) { return v != nullptr && v->isString(); }

// Reads the column name from a NormDiscrete or NormContinuous object. A missing, non-string or
// empty name refuses the model, because the name is needed later to match data columns or to label
// results.
std::string fieldOf(const Json::Value& norm) {
  const Json::Value* field = jsonMember(norm, "field");
  if (!isString(field)) throwErr("[field] is invalid");
  std::string name = field->asString();
  if (name.empty()) throwErr("[field] value is invalid");
  return name;
}

// Appends one NeuronInformation per array element, in array order; that order is the neuron order
// of the layer. Input neurons pass a map for their ids, output neurons pass null because their
// entries carry no id and are matched to the last layer by position.
void deserializeNeuInf(const Json::Value& array, std::vector<NeuronInformation>& neurons,
                       std::map<std::int32_t, std::uint64_t>* ids) {
  for (Json::ArrayIndex e = 0; e < array.size(); ++e) {
    const Json::Value& element = array[e];
    NeuronInformation& n = neurons.emplace_back();
    if (ids != nullptr) {
      const Json::Value* id = jsonMember(element, "id");
      if (!isInteger(id)) throwErr("[id] is invalid");
      const std::int32_t key = id->asInt();
      if (ids->count(key) != 0) throwErr("duplicated neuron id");
      // The map size before the insertion is the neuron's position: ids 7, 3 and 9 become neurons
      // 0, 1 and 2. This holds because a duplicate has been refused just before, so each element
      // adds exactly one entry.
      const std::uint64_t next = ids->size();
      ids->emplace(key, next);
    }
    const Json::Value* derived = jsonMember(element, "DerivedField");
    if (derived == nullptr) throwErr("[DerivedField] is invalid");
    // A discrete description wins when both kinds are present, since NormContinuous is looked up
    // after this branch has been passed over.
    if (const Json::Value* discrete = jsonMember(*derived, "NormDiscrete")) {
      n.isDiscrete = 1;
      n.fieldName = fieldOf(*discrete);
      const Json::Value* value = jsonMember(*discrete, "value");
      // The JSON type of the level decides valueKind, which later selects both the label written
      // by setLabel and the result table layout accepted by predictOld.
      if (isInteger(value)) {
        n.valueKind = NN::COL_INTEGER;
        n.intValue = value->asInt();
      } else if (isString(value)) {
        n.valueKind = NN::COL_STRING;
        n.textValue = value->asString();
      } else {
        throwErr("[value] data type is invalid");
      }
      continue;
    }
    const Json::Value* continuous = jsonMember(*derived, "NormContinuous");
    if (continuous == nullptr) throwErr("[DerivedField] is invalid");
    n.isDiscrete = 0;
    n.fieldName = fieldOf(*continuous);
    const Json::Value* norms = jsonMember(*continuous, "Norms");
    // Two points define the scaling line. Further points are accepted but not read.
    if (!isArray(norms) || norms->size() < 2) throwErr("[Norms] is invalid");
    if ((*norms)[0].isNull() || (*norms)[1].isNull()) throwErr("[norm] is invalid");
    n.valueKind = NN::COL_DOUBLE;
    double pts[4];
    for (int k = 0; k < 2; ++k) {
      const Json::Value* orig = jsonMember((*norms)[k], "orig");
      const Json::Value* norm = jsonMember((*norms)[k], "norm");
      if (!isReal(orig) || !isReal(norm)) throwErr("[norm] is invalid");
      // The array is filled as orig, norm, orig, norm: the second point (k = 1) lands in pts[2]
      // and pts[3], which become origHigh and normHigh below.
      pts[2 * k] = orig->asDouble();
      pts[2 * k + 1] = norm->asDouble();
    }
    n.origLow = pts[0];
    n.normLow = pts[1];
    n.origHigh = pts[2];
    n.normHigh = pts[3];
  }
}

std::string cellText(const KoltCommonObjects::ColumnBase* col, std::uint64_t row) {
  std::string s;
  // A failed read raises instead of yielding an empty string, which would otherwise drop a piece
  // of the model text without notice.
  if (!col->get(row, s)) NN::throwInternalError("get value from table failed");
  return s;
}

// Copies one ID cell (integer or text) into another column.
void copyId(const KoltCommonObjects::ColumnBase* from, std::uint64_t fromRow, KoltCommonObjects::ColumnBase* to,
            std::uint64_t toRow) {
  // The source type picks the branch for both columns, so the target must have the matching type.
  // The prediction methods make sure of that with checkIdTypes, and they rule out nulls before any
  // ID is read.
  if (from->getValueType() == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    from->get(fromRow, v);
    to->set(toRow, v);
  } else {
    std::string s;
    from->get(fromRow, s);
    to->set(toRow, std::string_view(s));
  }
}

void setLabel(KoltCommonObjects::ColumnBase* col, std::uint64_t row, const NeuronInformation& n) {
  // Writes the class label in the type the model text gave it. A neuron of kind COL_DOUBLE has no
  // label, and its cell is left untouched.
  if (n.valueKind == NN::COL_STRING)
    col->set(row, std::string_view(n.textValue));
  else if (n.valueKind == NN::COL_INTEGER)
    col->set(row, n.intValue);
}

// A column shorter than its table counts as having nulls: its last rows have no value to read,
// even if hasNulls() reports none.
bool hasAnyNull(const InternalTable* t) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (t->getColumn(c)->hasNulls() || t->getColumn(c)->size64() < t->size64()) return true;
  return false;
}

void checkIdTypes(const InternalTable* data, const InternalTable* other, const char* message) {
  // A null table means that output was not requested; predictOld relies on this for its optional
  // softmax table.
  if (other == nullptr) return;
  const auto* a = data->getColumn(0);
  const auto* b = other->getColumn(0);
  if (impl_kib::idTypeCode(a) != impl_kib::idTypeCode(b)) {
    KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << message;
    KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", std::string(a->getName().data(), a->getName().size()), "COL2",
              std::string(b->getName().data(), b->getName().size()), "", std::string(message));
  }
}

void checkNoNulls(const InternalTable* data) {
  // Covers the ID column as well as the features, so the later loops can read cells without
  // testing each one.
  if (hasAnyNull(data)) {
    KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "null value in predict data table";
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", std::string(data->getName().data(), data->getName().size()), "",
              std::string("null value in predict data table"));
  }
}

}  // namespace

// Columns must hold the inputs first and the targets last, in the order in which the network's
// input and output neurons were laid out. A continuous column stands for one neuron and a
// categorical one for width() neurons.
std::string serializeToJson(const Model& model, const std::vector<ColumnInformation>& columns,
                            std::uint64_t targetCount, bool classification) {
  Json::Value root(Json::objectValue);
  root["CurrentVersion"] = "1.0";
  Json::Value& dict = root["DataDictionary"];
  // Made an array before the first append so that an empty list is still written as an array and
  // not as null. The same is done for each list below, and the reader insists on arrays for the
  // lists it reads.
  dict = Json::Value(Json::arrayValue);
  for (const ColumnInformation& c : columns) {
    Json::Value f(Json::objectValue);
    f["name"] = c.name;
    f["optype"] = c.isCategorical ? "categorical" : "continuous";
    f["dataType"] = dataTypeName(c);
    dict.append(f);
  }
  Json::Value& net = root["NeuralNetwork"];
  net["functionName"] = classification ? "classification" : "regression";
  net["algorithmName"] = "BP";
  const auto& layers = model.layers();
  // Needs targetCount to be no larger than the number of columns, as the subtraction is unsigned
  // and would wrap to a huge count.
  const std::uint64_t inputCount = columns.size() - targetCount;
  {
    Json::Value& inputs = net["NeuralInputs"];
    inputs = Json::Value(Json::arrayValue);
    const auto& neurons = layers.front()->neurons;
    std::uint64_t i = 0;
    for (std::uint64_t c = 0; c < inputCount; ++c) {
      const ColumnInformation& col = columns[c];
      // Checked before neurons[i] is touched: with 3 input neurons and i = 2, a column of width 2
      // is refused because 3 < 4. The test after the loop catches the opposite case, neurons left
      // without a column.
      if (neurons.size() < i + col.width()) NN::throwInternalError("input neuron number does not match");
      if (!col.isCategorical) {
        Json::Value e(Json::objectValue);
        // The neuron's index serves as its id, and the ConnectionsFrom entries below use the same
        // numbers to name their source.
        e["id"] = static_cast<Json::UInt>(neurons[i]->index);
        e["DerivedField"] = continuousField(col.name, col.norm);
        inputs.append(e);
        ++i;
      } else {
        for (const Json::Value& level : levelsOf(col)) {
          Json::Value e(Json::objectValue);
          e["id"] = static_cast<Json::UInt>(neurons[i]->index);
          e["DerivedField"] = discreteField(col.name, level);
          inputs.append(e);
          ++i;
        }
      }
    }
    if (i != neurons.size()) NN::throwInternalError("input neuron number does not match");
  }
  {
    Json::Value& out = net["NeuralLayers"];
    out = Json::Value(Json::arrayValue);
    // Starts at 1 because the input layer has no activation; the action of layer l is therefore at
    // position l - 1.
    for (std::size_t l = 1; l < layers.size(); ++l) {
      Json::Value layer(Json::objectValue);
      layer["activeFunc"] = static_cast<Json::Int>(model.actions()[l - 1].function->getFunctionType());
      Json::Value& ns = layer["Neurons"];
      ns = Json::Value(Json::arrayValue);
      for (const auto* n : layers[l]->neurons) {
        Json::Value neuron(Json::objectValue);
        neuron["id"] = static_cast<Json::UInt>(n->index);
        neuron["bias"] = n->bias;
        Json::Value& from = neuron["ConnectionsFrom"];
        from = Json::Value(Json::arrayValue);
        // Connections are stored with the neuron they lead to, so the target is implied by the
        // nesting and only the source id and the weight are written.
        for (const auto* c : n->inputs) {
          Json::Value conn(Json::objectValue);
          conn["from"] = static_cast<Json::UInt>(c->from->index);
          conn["weight"] = c->weight;
          from.append(conn);
        }
        ns.append(neuron);
      }
      out.append(layer);
    }
  }
  {
    Json::Value& outputs = net["NeuralOutputs"];
    outputs = Json::Value(Json::arrayValue);
    const std::uint64_t outCount = layers.back()->neurons.size();
    const auto& scalings = model.actions().back().scalings;
    std::uint64_t o = 0;
    for (std::uint64_t c = inputCount; c < columns.size(); ++c) {
      const ColumnInformation& col = columns[c];
      if (outCount < o + col.width()) NN::throwInternalError("output neuron number does not match");
      if (!col.isCategorical) {
        // Scalings are looked up by the column's place among the targets. Without one, the points
        // (0, 0) and (1, 1) are written, a line that leaves values unchanged, so the reader still
        // finds the two points it requires.
        const std::uint64_t position = c - inputCount;
        const NN::ScalingFunc s = position < scalings.size() ? scalings[position] : NN::ScalingFunc{0, 0, 1, 1};
        Json::Value e(Json::objectValue);
        e["DerivedField"] = continuousField(col.name, s);
        outputs.append(e);
        ++o;
      } else {
        for (const Json::Value& level : levelsOf(col)) {
          Json::Value e(Json::objectValue);
          // Output entries have no id: their order alone ties them to the neurons of the last
          // layer.
          e["DerivedField"] = discreteField(col.name, level);
          outputs.append(e);
          ++o;
        }
      }
    }
    if (o != outCount) NN::throwInternalError("output neuron number does not match");
  }
  return ModelTextWriter::writeJson(root, true);
}

// Parses the joined model text into info and network, refusing the model at the first problem
// found. The lists in info are cleared and network is reset first, so loading twice does not mix
// two models.
void ModelInternalTableAdapter::fillInf(const ModelTextCells& cells, PredictInf& info, ReconstructInf& network) {
  const std::string& text = cells.text();
  if (text.empty()) {
    KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "empty model table";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "MODEL", "", std::string("empty model table"));
  }
  if (text[0] != '{') throwErr("unsupported model type");
  info.inputNeurons.clear();
  info.outputNeurons.clear();
  network = ReconstructInf();
  Json::Value root;
  std::string error;
  // A text that is no complete JSON document is refused whole.
  if (!ModelTextWriter::parseJson(text, root, &error)) throwErr("model text is not valid JSON");
  const Json::Value* version = jsonMember(root, "CurrentVersion");
  if (version == nullptr) throwErr("version is invalid");
  // Must match the version string that serializeToJson writes; changing one without the other
  // makes exported models unreadable.
  if (!version->isString() || version->asString() != "1.0") throwErr("version is not supported");
  const Json::Value* net = jsonMember(root, "NeuralNetwork");
  if (net == nullptr) throwErr("[NeuralNetwork] is invalid");
  const Json::Value* function = jsonMember(*net, "functionName");
  if (!isString(function)) throwErr("[functionName] value type is invalid");
  if (function->asString() == "classification")
    info.isClassification = true;
  else if (function->asString() == "regression")
    info.isClassification = false;
  else
    throwErr("[functionName] value is invalid");
  const Json::Value* algorithm = jsonMember(*net, "algorithmName");
  if (!isString(algorithm) || algorithm->asString() != "BP") throwErr("[algorithmName] is invalid");

  // Maps the ids used in the text to neuron numbers counted from 0 over all layers. Ids need not
  // be consecutive or sorted, just unique.
  std::map<std::int32_t, std::uint64_t> ids;
  const Json::Value* inputs = jsonMember(*net, "NeuralInputs");
  if (!isArray(inputs)) throwErr("[NeuralInputs] is invalid");
  deserializeNeuInf(*inputs, info.inputNeurons, &ids);
  // Input neurons have no bias in the text but still take a slot, so that biases has one entry per
  // neuron and a neuron's number is also its bias position.
  network.biases.assign(info.inputNeurons.size(), 0.0);
  network.layerSizes.push_back(info.inputNeurons.size());

  const Json::Value* layers = jsonMember(*net, "NeuralLayers");
  if (!isArray(layers)) throwErr("[NeuralLayers] is invalid");
  // Number of the first neuron of the current layer. With 3 inputs and a hidden layer of 4, it is
  // 3 for the hidden layer and 7 for the next, whose second neuron (j = 1) is then number 8.
  std::uint64_t first = info.inputNeurons.size();
  for (Json::ArrayIndex l = 0; l < layers->size(); ++l) {
    const Json::Value& layer = (*layers)[l];
    const Json::Value* active = jsonMember(layer, "activeFunc");
    if (!isInteger(active)) throwErr("[activeFunc] is invalid");
    const Json::Value* neurons = jsonMember(layer, "Neurons");
    if (!isArray(neurons)) throwErr("[Neurons] is invalid");
    if (neurons->empty()) throwErr("layer is empty");
    network.layerSizes.push_back(neurons->size());
    network.activations.push_back(NN::toFunctionType(active->asInt()));
    for (Json::ArrayIndex j = 0; j < neurons->size(); ++j) {
      const Json::Value& neuron = (*neurons)[j];
      if (neuron.isNull()) throwErr("[neuron] is invalid");
      const Json::Value* from = jsonMember(neuron, "ConnectionsFrom");
      if (!isArray(from)) throwErr("[ConnectionsFrom] is Invalid");
      // A neuron without incoming connections would have an output that does not depend on the
      // data, so it is refused.
      if (from->empty()) throwErr("neuron connection is empty");
      for (Json::ArrayIndex c = 0; c < from->size(); ++c) {
        const Json::Value* source = jsonMember((*from)[c], "from");
        if (!isInteger(source)) throwErr("[from] is invalid");
        // The ids of the current layer are not in the map yet, so a source in the same or a later
        // layer is not found. A source in any earlier layer, not just the one directly before,
        // passes this test.
        const auto it = ids.find(source->asInt());
        if (it == ids.end()) throwErr("[from] id is not found in previous layers");
        const Json::Value* weight = jsonMember((*from)[c], "weight");
        if (!isNumeric(weight)) throwErr("[weight] is invalid");
        network.connections.push_back({it->second, first + j, weight->asDouble()});
      }
    }
    // A second pass over the same neurons, kept apart on purpose: registering the ids in the first
    // pass would let a neuron connect to an earlier neuron of its own layer.
    for (Json::ArrayIndex j = 0; j < neurons->size(); ++j) {
      const Json::Value& neuron = (*neurons)[j];
      const Json::Value* bias = jsonMember(neuron, "bias");
      if (!isNumeric(bias)) throwErr("[bias] is invalid");
      network.biases.push_back(bias->asDouble());
      const Json::Value* id = jsonMember(neuron, "id");
      if (!isInteger(id)) throwErr("[id] is invalid");
      if (ids.count(id->asInt()) != 0) throwErr("duplicated neuron [id]");
      ids.emplace(id->asInt(), first + j);
    }
    first += neurons->size();
  }
  const Json::Value* outputs = jsonMember(*net, "NeuralOutputs");
  if (!isArray(outputs)) throwErr("[NeuralOutputs] is invalid");
  deserializeNeuInf(*outputs, info.outputNeurons, nullptr);
  // layerSizes has at least the input layer's entry here, so back() is valid even when
  // NeuralLayers is empty; buildModel then refuses such a network for having too few layers.
  if (info.outputNeurons.size() != network.layerSizes.back()) throwErr("output neuron number does not match");
  // In classification the output neurons are the levels of one target column, so they must all
  // name the same field. Regression may have a different field per neuron.
  if (info.isClassification && info.outputNeurons.size() > 1)
    for (const NeuronInformation& n : info.outputNeurons)
      if (n.fieldName != info.outputNeurons.front().fieldName) throwErr("more than one output field in classification");
  // Every input passes through every weight and bias of the layers after
  // it, and through its own scaling points: one that is not finite makes
  // every output NaN or alike.
  cells.refuseNonFiniteNumbers(root, {"weight", "bias", "Norms"});
}

// Relies on m_info as filled by fillInf from the same text: the output neurons supply the
// scalings, and isClassification decides whether there are any.
void ModelInternalTableAdapter::buildModel(const ReconstructInf& network, qtk::allocator& allocator) {
  const auto& sizes = network.layerSizes;
  // The minimum is an input, one hidden and an output layer; a network of two layers is refused.
  if (sizes.size() < 3) throwErr("not enough layers");
  if (sizes.front() == 0) throwErr("no input neuron");
  if (sizes.back() == 0) throwErr("no output neuron");
  if (sizes.back() != m_info.outputNeurons.size()) throwErr("output neuron number does not match");
  std::vector<KibInPtr<NN::Function>> functions;
  for (const NN::FunctionType code : network.activations) {
    auto f = NN::createFunction(code, allocator);
    if (!f) {
      KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "invalide active function";
      KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL, "", std::string("invalid active function"));
    }
    functions.push_back(std::move(f));
  }
  // Left empty for classification, whose network outputs go to calculateSoftmax instead of being
  // scaled back to a target's range.
  std::vector<NN::ScalingFunc> scalings;
  if (!m_info.isClassification)
    for (const NeuronInformation& n : m_info.outputNeurons)
      scalings.push_back({n.origLow, n.normLow, n.origHigh, n.normHigh});
  // Model keeps the address of this allocator, and its neurons, connections and layers live in it,
  // so the allocator must outlive m_model. Any network loaded before is replaced here, ahead of
  // construct.
  m_model = kibMakeIn<Model>(allocator, allocator);
  m_model->construct(sizes, std::move(functions), std::move(scalings), network.biases, network.connections);
}

void ModelInternalTableAdapter::load(const InternalTable* model, const InternalTable* params,
                                     qtk::allocator& allocator) {
  // One verifier serves both tables, so the pattern has to be switched between the two verify
  // calls. The parameter table is optional.
  TableVerifier verifier("IS");
  verifier.verify(model);
  verifier.setRegExp("SIdS");
  if (params != nullptr) verifier.verify(params);
  // the rows in ROW_INDEX order (the host's stable sort), each keeping its place in the table
  ModelTextCells cells(*model, 1);
  // The text is split over rows, and a JSON document joined in the wrong order would not parse. An
  // empty table gives an empty text, which fillInf reports.
  for (const std::uint32_t r : model->sortedRows({{0, true}})) cells.append(r, cellText(model->getColumn(1), r));
  ReconstructInf network;
  fillInf(cells, m_info, network);
  buildModel(network, allocator);
}

// Variant for a table whose first column is text instead of a row index: with no order to sort by,
// the whole model text is taken from the first row and further rows are not read.
void ModelInternalTableAdapter::loadOld(const InternalTable* model, const InternalTable* params,
                                        qtk::allocator& allocator) {
  TableVerifier verifier("SS");
  verifier.verify(model);
  verifier.setRegExp("SIdS");
  if (params != nullptr) verifier.verify(params);
  // Tested before cell 0 is read, since there is no such cell in an empty table.
  if (model->size64() == 0) {
    KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "empty model table";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "MODEL", "", std::string("empty model table"));
  }
  ModelTextCells cells(*model, 1);
  cells.append(0, cellText(model->getColumn(1), 0));
  ReconstructInf network;
  fillInf(cells, m_info, network);
  buildModel(network, allocator);
}

// Converts THREAD_RATIO into a job count by cutting the product with the core count to a whole
// number: with 8 cores, 0.5 gives 4, while 0.1 gives 0.8, cut to 0 and raised to 1. A missing
// table or parameter gives 1.
std::uint64_t ModelInternalTableAdapter::readThreadNum(const InternalTable* params) {
  if (params == nullptr) return 1;
  KibParameters<double> doubles(params);
  if (!doubles.checkItem("THREAD_RATIO")) return 1;
  doubles.registerParameter("THREAD_RATIO", 0.0);
  const double r = doubles["THREAD_RATIO"];
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up with
  // one thread.
  if (!(r >= 0 && r <= 1)) return 1;
  const auto t = static_cast<std::uint64_t>(static_cast<double>(getSysNumsCore()) * r);
  return t == 0 ? 1 : t;
}

// Returns the network outputs row by row, outputCount() values for each data row, so output i of
// row r is at r * k + i. The input neuron descriptions tell the loader how to turn columns into
// neuron values.
std::vector<double> ModelInternalTableAdapter::score(const InternalTable* data, const InternalTable* params,
                                                     qtk::allocator& allocator) const {
  const std::uint64_t threads = readThreadNum(params);
  // The feature view is given the address of this one, so both must stay in scope until loading is
  // done.
  const Utility::DataTableAdaptView whole(data);
  const Utility::DataTableColFilterView features(&whole, 0, 1, 1);
  const RowData inputs = DataLoader(allocator).loadPredictData(features, m_info.inputNeurons);
  const std::uint64_t n = data->size64();
  return m_model->predict(inputs.data(), n, threads, allocator);
}

// Writes one result row per data row for classification and one per data row and output for
// regression. Classification also fills the softmax table without testing it for null, so it has
// to be supplied, unlike in predictOld.
void ModelInternalTableAdapter::predict(const InternalTable* data, const InternalTable* params, InternalTable* result,
                                        InternalTable* softmax, qtk::allocator& allocator) const {
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(data);
  verifier.setRegExp("[IS]Sd");
  verifier.verify(result);
  verifier.verify(softmax);
  checkNoNulls(data);
  checkIdTypes(data, result, "ID column data types of record table and result table do not match");
  checkIdTypes(data, softmax, "ID column data types of record table and softmax table do not match");
  const std::vector<double> outputs = score(data, params, allocator);
  const std::uint64_t n = data->size64(), k = m_model->outputCount();
  // The test for k == 0 must come first, as it guards the division.
  if (k == 0 || outputs.size() / k != n) NN::throwInternalError("output row number does not match input");
  const auto* ids = data->getColumn(0);
  if (m_info.isClassification) {
    std::vector<double> p(k);
    // Both tables are appended to: writing starts after the rows they already hold.
    std::uint64_t srow = softmax->size64();
    std::uint64_t rrow = result->size64();
    KibCancelCounter written(kWritePollRows);
    for (std::uint64_t r = 0; r < n; ++r) {
      // Counts written rows rather than data rows, so many classes do not delay the cancel poll:
      // with k = 3 each data row adds 4, and 65536 is reached after 16384 data rows.
      written.add(1 + k);
      // The returned index selects both the label and the probability of the predicted class,
      // which works because outputNeurons has the same order as the outputs.
      const std::uint64_t w = calculateSoftmax(&outputs[r * k], k, p.data());
      copyId(ids, r, result->getColumn(0), rrow);
      setLabel(result->getColumn(1), rrow, m_info.outputNeurons[w]);
      result->getColumn(2)->set(rrow, p[w]);
      // The cells are set at index rrow first and the resize then counts the new row in; the same
      // order is used for every table written here.
      result->resize(++rrow);
      for (std::uint64_t i = 0; i < k; ++i) {
        copyId(ids, r, softmax->getColumn(0), srow);
        setLabel(softmax->getColumn(1), srow, m_info.outputNeurons[i]);
        softmax->getColumn(2)->set(srow, p[i]);
        softmax->resize(++srow);
      }
    }
  } else {
    std::uint64_t rrow = result->size64();
    KibCancelCounter written(kWritePollRows);
    for (std::uint64_t r = 0; r < n; ++r) {
      written.add(k);
      // Regression puts each output on its own row under its field name: 2 data rows and 3 outputs
      // give 6 rows, and the second output of the second row comes from outputs[4].
      for (std::uint64_t i = 0; i < k; ++i) {
        copyId(ids, r, result->getColumn(0), rrow);
        result->getColumn(1)->set(rrow, std::string_view(m_info.outputNeurons[i].fieldName));
        result->getColumn(2)->set(rrow, outputs[r * k + i]);
        result->resize(++rrow);
      }
    }
  }
}

// Differs from predict in its table layouts: regression puts all outputs of a data row side by
// side in one result row, the classification result has no probability column, and softmax may be
// null.
void ModelInternalTableAdapter::predictOld(const InternalTable* data, const InternalTable* params,
                                           InternalTable* result, InternalTable* softmax,
                                           qtk::allocator& allocator) const {
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(data);
  const std::uint64_t k = m_info.outputNeurons.size();
  auto outputTypeMismatch = [] { throwErr("output type does not match"); };
  if (!m_info.isClassification) {
    for (const NeuronInformation& o : m_info.outputNeurons)
      if (o.valueKind != NN::COL_DOUBLE) outputTypeMismatch();
    verifier.setRegExp("[IS][d]+");
    verifier.verify(result);
    // One column is the ID, the rest are outputs: a model with two outputs needs a result table of
    // exactly three columns.
    if (result->getColumnCount() - 1 != k) throwErr("output column number does not match");
  } else {
    // front() needs at least one output neuron, which buildModel has ensured. The kind of this
    // neuron decides whether the label columns must hold text or integers.
    const std::int32_t kind = m_info.outputNeurons.front().valueKind;
    if (kind == NN::COL_DOUBLE) outputTypeMismatch();
    verifier.setRegExp(kind == NN::COL_STRING ? "[IS]S" : "[IS]I");
    verifier.verify(result);
    if (softmax != nullptr) {
      verifier.setRegExp(kind == NN::COL_STRING ? "[IS]Sd" : "[IS]Id");
      verifier.verify(softmax);
    }
  }
  checkNoNulls(data);
  checkIdTypes(data, result, "ID column data types of record table and result table do not match");
  checkIdTypes(data, softmax, "ID column data types of record table and softmax table do not match");
  const std::vector<double> outputs = score(data, params, allocator);
  const std::uint64_t n = data->size64();
  // The network writes k outputs per data row; anything else would pair
  // outputs with the wrong identifiers.
  if (k == 0 || outputs.size() != n * k) {
    KIB_TRACE(TRACE_KIB_NEURALNETWORK, 1) << "internal error";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("Row number doesn't match ID size. Check trace for details."));
  }
  const auto* ids = data->getColumn(0);
  std::uint64_t rrow = result->size64();
  if (m_info.isClassification) {
    std::vector<double> p(k);
    // The 0 is a filler for a null softmax table; the loop skips the softmax part in that case, so
    // it is not used.
    std::uint64_t srow = softmax != nullptr ? softmax->size64() : 0;
    KibCancelCounter written(kWritePollRows);
    for (std::uint64_t r = 0; r < n; ++r) {
      written.add(softmax != nullptr ? 1 + k : 1);
      const std::uint64_t w = calculateSoftmax(&outputs[r * k], k, p.data());
      copyId(ids, r, result->getColumn(0), rrow);
      setLabel(result->getColumn(1), rrow, m_info.outputNeurons[w]);
      result->resize(++rrow);
      if (softmax == nullptr) continue;
      for (std::uint64_t i = 0; i < k; ++i) {
        copyId(ids, r, softmax->getColumn(0), srow);
        setLabel(softmax->getColumn(1), srow, m_info.outputNeurons[i]);
        softmax->getColumn(2)->set(srow, p[i]);
        softmax->resize(++srow);
      }
    }
  } else {
    KibCancelCounter written(kWritePollRows);
    for (std::uint64_t r = 0; r < n; ++r) {
      written.add(1);
      copyId(ids, r, result->getColumn(0), rrow);
      // Output i goes to column i + 1 because column 0 holds the ID.
      for (std::uint64_t i = 0; i < k; ++i) result->getColumn(i + 1)->set(rrow, outputs[r * k + i]);
      result->resize(++rrow);
    }
  }
}

}  // namespace NN_MLP
}  // namespace ZFN_KIB
