/*
 * Gives access to the coded training columns and replaces continuous double attributes by interval
 * labels. discretizeContinuous sends a visitor over the non-label fields; the visitor learns cut
 * points from the class codes and links a derived label field to each source, and removeHeadField
 * then puts the derived fields in the sources' places. The map getters and originText lead from a
 * column's integer codes back to the original values, which the model writers depend on.
 */
#include "Classification/NaiveBayes/NaiveBayesTrainingData.h"

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

[[noreturn]] void noSuchKey() { KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "key does not exist in the map"); }

// Turns each visited continuous double field into a derived string field of
// the interval labels of an entropy discretization by the class codes.
class NaiveBayesDiscretizationVisitor final : public KIBDataContainerVisitor {
public:
  NaiveBayesDiscretizationVisitor(qtk::allocator& a, std::vector<std::shared_ptr<Discretization<double>>>& slots,
                                  int classCount, const qtk::vector<int>& labels)
      : m_alloc(&a), m_slots(&slots), m_classCount(classCount), m_labels(&labels) {}
  // Only double fields are discretized; the other visits are empty, so those columns stay as they
  // are.
  void visit(ContinuousField<int>*, void*) override {}
  // `item` points to the field's position, which selects its slot. The slot vector is not grown
  // here, so it must be sized beforehand, and each visit writes just its own element.
  void visit(ContinuousField<double>* field, void* item) override {
    const std::uint32_t i = *static_cast<const std::uint32_t*>(item);
    auto d = std::make_shared<EntropyMinimizationDiscretization<double>>(*m_alloc);
    // The class codes must be in place before doDiscretization, because the cuts are chosen by how
    // well they separate the classes. Codes and values correspond row by row.
    d->setLabels(m_labels->data(), static_cast<int>(m_labels->size()), m_classCount);
    (*m_slots)[i] = d;
    const qtk::vector<double>& values = field->values();
    d->doDiscretization(values.data(), static_cast<unsigned>(values.size()));
    // Works on a copy, so the source keeps its definition. A field "age" yields
    // "ageDerivedString".
    FieldDefinition def = field->getDefinition();
    def.name += "DerivedString";
    def.opType = FieldTypes::CATEGORICAL;
    def.dataType = FieldTypes::STRING;
    FieldBase* created = createStringCategoricalField(def, *m_alloc);
    auto* labels = dynamic_cast<CategoricalField<std::string>*>(created);
    if (labels == nullptr) {
      delete created;
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Discretization failed. Get empty categorical field.");
    }
    field->setLinkedField(labels);
    labels->reserve(values.size());
    labels->resize(values.size());
    // One label per row, from the same discretization kept in the slot, so a later lookup of a
    // value gives the label used in training.
    for (std::size_t r = 0; r < values.size(); ++r) labels->values()[r] = d->getDiscretizationStr(values[r]);
  }
  void visit(CategoricalField<int>*, void*) override {}
  void visit(CategoricalField<std::string>*, void*) override {}
  void visit(OrdinalField<int>*, void*) override {}
  void visit(OrdinalField<std::string>*, void*) override {}

private:
  // All pointers here are borrowed; what they point to must outlive the visitor.
  qtk::allocator* m_alloc;
  std::vector<std::shared_ptr<Discretization<double>>>* m_slots;
  int m_classCount;
  const qtk::vector<int>* m_labels;
};

}  // namespace

// Fields without a derived field stay. The replacement keeps position i, so column numbers,
// including the label's, remain valid.
void NaiveBayesTrainingData::removeHeadField() {
  for (std::size_t i = 0; i < m_container.size(); ++i) {
    FieldBase* f = m_container.field(i);
    // Released before the source is deleted, so that the source no longer holds the field taking
    // its place.
    FieldBase* derived = f->releaseLinkedField();
    if (derived == nullptr) continue;
    delete m_container.swap(i, derived);
  }
}

// A position past the end and a field of another value type end in the same error, as both leave
// the pointer null.
const FieldWrapper<int>& NaiveBayesTrainingData::getFieldWrapperInt(std::uint32_t i) const {
  const auto* f = i < m_container.size() ? dynamic_cast<const FieldWrapper<int>*>(m_container.field(i)) : nullptr;
  if (f == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  return *f;
}

const FieldWrapper<double>& NaiveBayesTrainingData::getFieldWrapperDouble(std::uint32_t i) const {
  const auto* f = i < m_container.size() ? dynamic_cast<const FieldWrapper<double>*>(m_container.field(i)) : nullptr;
  if (f == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  return *f;
}

const ValueMapping<int>::CodeValues& NaiveBayesTrainingData::getTarget2OriginMapInt(std::uint32_t i) const {
  const auto* m = dynamic_cast<const ValueMapping<int>*>(getFieldWrapperInt(i).getTransformation());
  if (m == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  return m->code2value();
}

const ValueMapping<std::string>::CodeValues& NaiveBayesTrainingData::getTarget2OriginMapString(std::uint32_t i) const {
  // String columns also go through the int wrapper, since it is the codes that are ints; only the
  // mapping behind them has string values.
  const auto* m = dynamic_cast<const ValueMapping<std::string>*>(getFieldWrapperInt(i).getTransformation());
  if (m == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  return m->code2value();
}

// Type 0 reads the integer mapping, and any other type the string mapping, interval labels
// included. A type that does not fit the column raises in the getter, an unknown code in
// noSuchKey.
std::string NaiveBayesTrainingData::originText(std::uint32_t i, std::int32_t dataType, int code) const {
  if (dataType == 0) {
    const auto& m = getTarget2OriginMapInt(i);
    const auto it = m.find(code);
    if (it == m.end()) noSuchKey();
    return std::to_string(it->second);
  }
  const auto& m = getTarget2OriginMapString(i);
  const auto it = m.find(code);
  if (it == m.end()) noSuchKey();
  return std::string(it->second);
}

void NaiveBayesTrainingData::discretizeContinuous(int classCount, int threads) {
  NaiveBayesDiscretizationVisitor visitor(m_container.getAllocator(), discretizations, classCount,
                                          getDataVector(labelIndex));
  std::vector<std::uint32_t> positions;
  for (std::uint32_t i = 0; i < fieldCount; ++i)
    if (i != labelIndex) positions.push_back(i);
  std::vector<KIBDataContainer::Pair> items;
  // The items keep pointers into `positions`, so that vector must be complete before this loop and
  // live until accept returns. The reference in the loop matters: a copy would leave pointers to a
  // dead variable.
  for (std::uint32_t& p : positions) items.emplace_back(p, &p);
  m_container.accept(&visitor, items, threads);
  // Has to wait until accept is done, because the visits still read the source fields deleted
  // here.
  removeHeadField();
}

}  // namespace ZFN_KIB
