#include "Classification/KNN/KNNData.h"

#include <string>

#include <KoltTypes/KoltTypes.h>

#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace KNN {

namespace {
// What a text code takes beside its text (held twice where long): its node
// in the codes, and for a label its place in the list of names.
constexpr long double kCodeBytes = 128.0L;

std::string knnColumnName(const Utility::DataTableViewBase& view, std::uint64_t j) {
  const auto& name = view.getColumnName(j);
  return std::string(name.data(), name.size());
}
}  // namespace

bool loadsContinuous(int valueType, bool categoricalFlag) {
  if (valueType == KoltTypes::TYPE_INT) return !categoricalFlag;
  return valueType == KoltTypes::TYPE_DOUBLE;
}

AttrData loadAttrData(const Utility::DataTableViewBase& view, const std::vector<std::uint8_t>& flags,
                      const Dictionaries* seed, qtk::allocator& allocator) {
  AttrData d(allocator);
  const std::uint64_t n = view.size();
  const std::uint64_t cols = view.getNumColumns();
  std::vector<int> types(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    types[j] = view.getColumnValueType(j);
    if (loadsContinuous(types[j], j < flags.size() && flags[j] != 0))
      ++d.numContinuous;
    else
      ++d.numCategorical;
  }
  kibRequireMemory(
      allocator,
      static_cast<long double>(n) * (static_cast<long double>(d.numContinuous) * sizeof(double) +
                                     static_cast<long double>(d.numCategorical) * sizeof(int) + sizeof(Row)),
      "the attributes of " + std::to_string(n) + " rows");
  d.continuous.assign(n * d.numContinuous, 0.0);
  d.categorical.assign(n * d.numCategorical, 0);
  std::uint64_t ci = 0, ki = 0;
  for (std::uint64_t j = 0; j < cols; ++j) {
    const bool flag = j < flags.size() && flags[j] != 0;
    if (loadsContinuous(types[j], flag)) {
      for (std::uint64_t r = 0; r < n; ++r) {
        double v = 0.0;
        view.get(j, r, v);
        d.continuous[r * d.numContinuous + ci] = v;
      }
      ++ci;
      continue;
    }
    if (types[j] == KoltTypes::TYPE_INT) {
      for (std::uint64_t r = 0; r < n; ++r) {
        std::int32_t v = 0;
        view.get(j, r, v);
        d.categorical[r * d.numCategorical + ki] = v;
      }
      ++ki;
      continue;
    }
    Dictionary& dict =
        d.dictionaries.try_emplace(j, qtk::stl_allocator<Dictionary::value_type>(allocator)).first->second;
    const qtk::stl_allocator<char> texts(allocator);
    if (seed != nullptr) {
      const auto it = seed->find(j);
      if (it != seed->end())
        for (const auto& [key, code] : it->second) dict.emplace_hint(dict.end(), qtk::string(key, texts), code);
    }
    qtk::string text(texts);
    KibDistinctValuesRequest ask(allocator, "the categories of column " + knnColumnName(view, j), n);
    for (std::uint64_t r = 0; r < n; ++r) {
      text.clear();
      view.get(j, r, text);
      auto found = dict.find(text);
      if (found == dict.end()) {
        ask.adding(dict.size(), kCodeBytes + 2.0L * static_cast<long double>(text.size()));
        found = dict.emplace(text, static_cast<std::int64_t>(dict.size())).first;
      }
      d.categorical[r * d.numCategorical + ki] = static_cast<int>(found->second);
    }
    ++ki;
  }
  d.rows.resize(n);
  for (std::uint64_t r = 0; r < n; ++r)
    d.rows[r] = {d.continuous.data() + r * d.numContinuous, d.categorical.data() + r * d.numCategorical};
  return d;
}

qtk::smart_ptr<TrainingData> loadTrainingData(const Utility::DataTableViewBase& view,
                                              const std::vector<std::uint8_t>& flags, Functionality functionality,
                                              qtk::allocator& allocator) {
  Utility::DataTableColFilterView attributes(&view, 1, view.getNumColumns(), 0);
  const std::vector<std::uint8_t> attributeFlags(flags.begin() + (flags.empty() ? 0 : 1), flags.end());
  auto data =
      qtk::make_smart<TrainingData>(allocator, loadAttrData(attributes, attributeFlags, nullptr, allocator), allocator);
  const std::uint64_t n = view.size();
  kibRequireMemory(allocator,
                   static_cast<long double>(n) * (functionality == REGRESSION ? sizeof(double) : sizeof(int)),
                   "the dependent values of " + std::to_string(n) + " rows");
  if (functionality == REGRESSION) {
    data->values.resize(n);
    for (std::uint64_t r = 0; r < n; ++r) view.get(0, r, data->values[r]);
    return data;
  }
  data->classCodes.resize(n);
  if (view.getColumnValueType(0) == KoltTypes::TYPE_INT) {
    for (std::uint64_t r = 0; r < n; ++r) {
      std::int32_t v = 0;
      view.get(0, r, v);
      data->classCodes[r] = v;
    }
    return data;
  }
  data->namedClasses = true;
  const qtk::stl_allocator<char> texts(allocator);
  using ClassCodes =
      std::map<qtk::string, int, std::less<qtk::string>, qtk::stl_allocator<std::pair<const qtk::string, int>>>;
  ClassCodes codes{ClassCodes::allocator_type(allocator)};
  qtk::string text(texts);
  KibDistinctValuesRequest ask(allocator, "the classes of column " + knnColumnName(view, 0), n);
  for (std::uint64_t r = 0; r < n; ++r) {
    text.clear();
    view.get(0, r, text);
    auto it = codes.find(text);
    if (it == codes.end()) {
      ask.adding(codes.size(), kCodeBytes + 3.0L * static_cast<long double>(text.size()));
      it = codes.emplace(text, static_cast<int>(data->classNames.size())).first;
      data->classNames.push_back(text);
    }
    data->classCodes[r] = it->second;
  }
  return data;
}

}  // namespace KNN
}  // namespace ZFN_KIB
