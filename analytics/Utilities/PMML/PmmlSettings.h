// Name settings of the PMML vocabularies. Settings version 0 selects the
// standard PMML 4.0 names; every other version the compact short names that
// the decision-tree and random-forest models use. A writer and the reader of
// one model use the same settings version.
#pragma once

#include <string>
#include <vector>

namespace ZFN_KIB {

// Names of the general elements: model attributes, data dictionary and
// field names, optype names (indexed by FieldTypes::OpType 0, 1, 2).
class PmmlSettings {
public:
  PmmlSettings();  // the short names
  PmmlSettings(const PmmlSettings&) = default;
  PmmlSettings& operator=(const PmmlSettings&) = default;
  ~PmmlSettings() = default;
  // Version 0 switches to the standard names; other versions keep the
  // short ones.
  PmmlSettings& setVersion(int version);

  std::string modelName;       // "modelName" / "model"
  std::string functionName;    // "functionName" / "func"
  std::string algorithmName;   // "algorithmName" / "alg"
  std::string value;           // "value" / "v"
  std::string numberOfFields;  // "numberOfFields" / "nfields"
  std::string targetField;     // "targetField" / "response"
  std::vector<std::string> optypes;
};

// Names of the tree model's predicates and scores.
class PDTSettings {
public:
  PDTSettings();  // the short names
  PDTSettings(const PDTSettings&) = default;
  PDTSettings& operator=(const PDTSettings&) = default;
  ~PDTSettings() = default;
  PDTSettings& setVersion(int version);

  std::string scoreDistribution;              // "ScoreDistribution" / "sd"
  std::string simplePredicate;                // "SimplePredicate" / "sp"
  std::string compoundPredicate;              // "CompoundPredicate" / "cp"
  std::string truePredicate;                  // "True" / "tp"
  std::string falsePredicate;                 // "False" / "fp"
  std::string score;                          // "score" / "sc"
  std::string recordCount;                    // "recordCount" / "n"
  std::string confidence;                     // "confidence" / "conf"
  std::string field;                          // "field" / "x"
  std::string value;                          // "value" / "v"
  std::string op;                             // "operator" / "op"
  std::string booleanOperator;                // "booleanOperator" / "bop"
  std::vector<std::string> operators;         // 0 equal, 1 lessThan, 2 greaterOrEqual, 3 in, 4 isMissing
  std::vector<std::string> booleanOperators;  // 0 or, 1 and, 2 xor, 3 surrogate
};

// The shared read-only instances, built when the library is loaded.
extern const PmmlSettings kPmmlArgs_0;  // standard names
extern const PmmlSettings kPmmlArgs_1;  // short names
extern const PDTSettings kPDTArgs_0;
extern const PDTSettings kPDTArgs_1;

// Selection rule: version 0 takes the standard set, any other the short set.
inline const PmmlSettings* pmmlSettingsOf(int version) { return version == 0 ? &kPmmlArgs_0 : &kPmmlArgs_1; }
inline const PDTSettings* pdtSettingsOf(int version) { return version == 0 ? &kPDTArgs_0 : &kPDTArgs_1; }

}  // namespace ZFN_KIB
