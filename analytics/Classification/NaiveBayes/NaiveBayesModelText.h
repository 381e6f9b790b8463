// Naive Bayes model tables: a trained engine as JSON text or as a PMML 4.0
// document, laid into (ROW_INDEX, CONTENT) rows; and the reading of either
// form back into an engine (JSON when the text begins with "{").
//
// JSON form (members in ascending order of their names):
//   {"Class":[{"ClassName":..,"PriorFreq":..,"TransValue":k},..],"ClassSize":K,
//    "ColNumb":A,"Laplace":L,"Train":[attribute,..]}
//   attribute: {"ColType":3,"Devi":[K],"Mean":[K]} or
//              {"ColType":0|1|4,"Prob":[{"CondFreq":[K],"Trans":v,"Value":..},..],"Size":V}
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class CNaiveBayesTandP;
class BayesInput;
class PmmlDataDictionary;

// The JSON model of a trained engine.
void saveModelToJSON(const CNaiveBayesTandP& engine, Json::Value& value);
// One Bayes input per attribute; the dictionary holds the training table's
// fields in column order.
void getBayesInputs(const CNaiveBayesTandP& engine, const PmmlDataDictionary& dictionary,
                    std::vector<std::shared_ptr<BayesInput>>& inputs);

// The model text of a trained engine: JSON in the model-text form (16
// significant digits, a final line feed; asked for from `allocator` first,
// naming the attributes' values) or the PMML document.
std::string naiveBayesJsonText(const CNaiveBayesTandP& engine, qtk::allocator& allocator);
std::string naiveBayesPmmlText(const CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* data,
                               const std::vector<bool>& categorical, qtk::allocator& allocator);

// Clears the model table and writes the text: in pieces of 5000 characters
// (rows 0, 1, ...) when split, else in one row 0.
void writeNaiveBayesModelRows(KoltCommonObjects::InternalTable* model, const std::string& text, bool split);

// The model text of a model table: the contents of the rows with index 0 ..
// R-1 in index order (R the row count; a repeated index keeps its first
// content).
std::string readNaiveBayesModelText(const KoltCommonObjects::InternalTable* model);

// Fills a fresh engine from a model table and builds it. A text that is no
// valid model raises ERR_KIB_CLASSIFY_INVALID_MODEL (JSON) or
// ERR_KIB_COMM_PMML_ERR (PMML).
void loadNaiveBayesModel(CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* model);

}  // namespace ZFN_KIB
