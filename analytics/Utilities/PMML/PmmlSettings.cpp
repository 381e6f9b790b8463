/*
 * Supplies the element and attribute names for PMML text in two vocabularies: the constructors set
 * short names, and setVersion(0) replaces them with the long standard ones. The constants at the
 * end hold one ready-made object of each kind per vocabulary.
 */
#include "Utilities/PMML/PmmlSettings.h"

namespace ZFN_KIB {

PmmlSettings::PmmlSettings()
    : modelName("model"),
      functionName("func"),
      algorithmName("alg"),
      value("v"),
      numberOfFields("nfields"),
      targetField("response"),
      optypes{"cat", "ordinal", "cont"} {}

// Any version other than 0 changes nothing, so a call with 1 after a call with 0 does not bring
// the short names back. optypes[1] is left alone because "ordinal" is spelled the same in both.
PmmlSettings& PmmlSettings::setVersion(int version) {
  if (version == 0) {
    modelName = "modelName";
    functionName = "functionName";
    algorithmName = "algorithmName";
    value = "value";
    numberOfFields = "numberOfFields";
    targetField = "targetField";
    optypes[0] = "categorical";
    optypes[2] = "continuous";
  }
  return *this;
}

PDTSettings::PDTSettings()
    : scoreDistribution("sd"),
      simplePredicate("sp"),
      compoundPredicate("cp"),
      truePredicate("tp"),
      falsePredicate("fp"),
      score("sc"),
      recordCount("n"),
      confidence("conf"),
      field("x"),
      value("v"),
      op("op"),
      booleanOperator("bop"),
      operators{"eq", "lt", "ge", "in", "mis"},
      booleanOperators{"or", "and", "xor", "sg"} {}

PDTSettings& PDTSettings::setVersion(int version) {
  if (version == 0) {
    scoreDistribution = "ScoreDistribution";
    simplePredicate = "SimplePredicate";
    compoundPredicate = "CompoundPredicate";
    truePredicate = "True";
    falsePredicate = "False";
    score = "score";
    recordCount = "recordCount";
    confidence = "confidence";
    field = "field";
    value = "value";
    op = "operator";
    booleanOperator = "booleanOperator";
    // Each position must mean the same as in the constructor's list, for example index 2 is "ge"
    // there and "greaterOrEqual" here.
    operators = {"equal", "lessThan", "greaterOrEqual", "in", "isMissing"};
    booleanOperators[3] = "surrogate";
  }
  return *this;
}

// setVersion returns a reference to the temporary, which is copied into the constant before the
// temporary is destroyed.
const PmmlSettings kPmmlArgs_0 = PmmlSettings().setVersion(0);
const PmmlSettings kPmmlArgs_1;
const PDTSettings kPDTArgs_0 = PDTSettings().setVersion(0);
const PDTSettings kPDTArgs_1;

}  // namespace ZFN_KIB
