// Training data of one naive Bayes engine: the table's columns as fields of
// the tree-learning container, coded into integer codes (order of first
// appearance) with their value mappings; continuous columns either stay
// double fields or, with discretization, become interval-label fields from
// an entropy discretization supervised by the class codes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "DataPreProcessing/Discretization/Discretization.h"

namespace ZFN_KIB {

class NaiveBayesTrainingData {
public:
  NaiveBayesTrainingData(std::string name, qtk::allocator& allocator) : m_container(std::move(name), allocator) {}

  KIBDataContainer& container() { return m_container; }
  const KIBDataContainer& container() const { return m_container; }

  // Puts every field's derived field (a coded or discretized form) in its
  // place; the replaced fields are destroyed.
  void removeHeadField();

  const FieldWrapper<int>& getFieldWrapperInt(std::uint32_t i) const;
  const FieldWrapper<double>& getFieldWrapperDouble(std::uint32_t i) const;
  // The codes of a coded field.
  const qtk::vector<int>& getDataVector(std::uint32_t i) const { return getFieldWrapperInt(i).values(); }
  // Code -> origin value of a coded field (integer for integer categorical
  // attributes, text for the label, string and discretized attributes).
  const ValueMapping<int>::CodeValues& getTarget2OriginMapInt(std::uint32_t i) const;
  const ValueMapping<std::string>::CodeValues& getTarget2OriginMapString(std::uint32_t i) const;
  // The origin value of a code, or ERR_KIB_COMM_INTERNAL_ERR "key does not
  // exist in the map".
  std::string originText(std::uint32_t i, std::int32_t dataType, int code) const;

  // Discretizes the continuous double fields (all but the label) in
  // parallel; each becomes a string field of interval labels.
  void discretizeContinuous(int classCount, int threads);

  std::vector<std::int32_t> dataTypes;                                   // NBCDataType per field
  std::vector<std::shared_ptr<Discretization<double>>> discretizations;  // per non-label field
  std::uint32_t fieldCount = 0;
  std::uint32_t labelIndex = 0;

private:
  KIBDataContainer m_container;
};

}  // namespace ZFN_KIB
