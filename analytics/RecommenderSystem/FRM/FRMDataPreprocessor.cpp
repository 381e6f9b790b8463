/*
 * Numbers the users, items, features and categories of a factorized regression and builds the
 * sparse design from that numbering. In training processMetadataTrain derives the numbering from
 * the tables; in prediction processMetadataPredict restores it from a stored model. Either result
 * goes to processData, which takes its column layout from the metadata and not from the tables at
 * hand, so a column number means the same in both uses. The interaction block is built before the
 * side blocks, since these depend on which side rows the samples use.
 */
#include "RecommenderSystem/FRM/FRMDataPreprocessor.h"

#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/FRM/FRMColumnEncoders.h"
#include "RecommenderSystem/FRM/FRMModelParameter.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using NameList = std::vector<std::string>;

bool listed(const NameList& l, const std::string& name) { return std::find(l.begin(), l.end(), name) != l.end(); }

// The names of a categorical parameter: the texts of `byName`, or else the
// columns at the positions of `byPosition` (less `shift`); kept only where
// the view has a column of that name at `lowest` or later.
NameList categoricalList(const DataTableViewBase* view, const KoltCommonObjects::InternalTable* parameters,
                         const char* byName, const char* byPosition, int shift, std::uint64_t lowest) {
  NameList out;
  if (!view) return out;
  const std::uint64_t cols = view->getNumColumns();
  KibParameters<qtk::string> sp(parameters);
  // Positions are consulted only when registering the name parameter returns false, so names win
  // where both are given.
  if (sp.registerParameterVec(byName)) {
    for (const auto& s : sp.getParameterVec(byName)) out.emplace_back(s.data(), s.size());
  } else {
    KibParameters<int> ip(parameters);
    if (ip.registerParameterVec(byPosition))
      for (int p : ip.getParameterVec(byPosition)) {
        // Widened first, so that the smallest int less a shift of 1 does not overflow. With HAS_ID
        // 1, a given position 3 means column 2 of the view; a given 0 becomes -1 and is dropped
        // before the cast to unsigned could make it huge.
        const long long q = static_cast<long long>(p) - shift;
        if (q >= 0 && static_cast<std::uint64_t>(q) < cols)
          out.push_back(FRMColumn{view, static_cast<std::uint64_t>(q)}.name());
      }
  }
  NameList kept;
  for (const auto& name : out) {
    bool present = false;
    for (std::uint64_t c = lowest; c < cols && !present; ++c) present = FRMColumn{view, c}.name() == name;
    if (present) kept.push_back(name);
  }
  return kept;
}

struct ExcludedFeature {
  NameList interaction, user, item;
};

// Raises an error when a name to exclude is that of an ID or rating column; a name that matches no
// column is kept and has no effect. `data` must not be null, while a null side table just skips
// its check.
ExcludedFeature readExcludedFeature(const DataTableViewBase* data, const DataTableViewBase* userInfo,
                                    const DataTableViewBase* itemInfo,
                                    const KoltCommonObjects::InternalTable* parameters) {
  ExcludedFeature ex;
  KibParameters<qtk::string> sp(parameters);
  auto read = [&](const char* key, NameList& out) {
    if (sp.registerParameterVec(key))
      for (const auto& s : sp.getParameterVec(key)) out.emplace_back(s.data(), s.size());
  };
  read("EXCLUDED_FEATURE", ex.interaction);
  read("USER_EXCLUDED_FEATURE", ex.user);
  read("ITEM_EXCLUDED_FEATURE", ex.item);
  auto protect = [](const DataTableViewBase* v, std::uint64_t col, const std::string& name, const char* what) {
    if (v && col < v->getNumColumns() && FRMColumn{v, col}.name() == name)
      frmFail("cannot exclude column " + name + " since it's " + what);
  };
  const std::uint64_t n = data->getNumColumns();
  for (const auto& name : ex.interaction) {
    protect(data, 0, name, "an USER ID column.");
    protect(data, 1, name, "an ITEM ID column.");
    if (n > 0) protect(data, n - 1, name, "the TARGET column.");
  }
  for (const auto& name : ex.user) protect(userInfo, 0, name, "an USER ID column.");
  for (const auto& name : ex.item) protect(itemInfo, 0, name, "an ITEM ID column.");
  return ex;
}

// The new index is the size of the chosen map before the insert, so indexes run from 0 without
// gaps. A repeated name keeps its first index and does not grow the map. For the columns age
// (integer, not listed), city (text) and price (double), age gets 0 and price 1 in the numerical
// map, and city gets 0 in the categorical one.
void insertColumnNameIntoMetadata(const FRMColumn& column, const NameList& excluded, const NameList& categorical,
                                  FRMMetadata::NameMap& numerical, FRMMetadata::NameMap& categoricalMap) {
  const std::string name = column.name();
  if (listed(excluded, name)) return;
  FRMMetadata::NameMap* target =
      FRMMetadata::mapForType(column.type(), listed(categorical, name), numerical, categoricalMap);
  if (!target) return;
  target->emplace(name, static_cast<std::int32_t>(target->size()));
}

std::uint64_t columnsOf(const DataTableViewBase* v) { return v ? v->getNumColumns() : 0; }

}  // namespace

std::uint32_t FRMDataPreprocessor::getThreadNumber(const KoltCommonObjects::InternalTable* parameters) {
  return FRMModelParameter::readThreadNumber(parameters);
}

bool FRMDataPreprocessor::getUseInfoOfNewUserItem(const KoltCommonObjects::InternalTable* parameters) {
  KibParameters<int> ip(parameters);
  ip.registerParameter("USE_INFORMATION_OF_NEW_USER_ITEM", 1, new rangeChecker<int>(0, 1, true, true));
  return ip["USE_INFORMATION_OF_NEW_USER_ITEM"] == 1;
}

// Works in two phases: the names are numbered here one after another, then jobs gather the
// contents of the columns. The numbering must be complete first, because it fixes the length of
// the mean, category and count vectors, which the jobs fill while running side by side.
qtk::smart_ptr<FRMMetadata> FRMDataPreprocessor::processMetadataTrain(
    const DataTableViewBase* data, const DataTableViewBase* userInfo, const DataTableViewBase* itemInfo,
    const KoltCommonObjects::InternalTable* parameters, std::uint32_t threads, qtk::allocator& allocator) {
  qtk::smart_ptr<FRMMetadata> m = qtk::make_smart<FRMMetadata>(allocator, allocator);
  KibParameters<int> ip(parameters);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  const int hasId = ip["HAS_ID"];
  const NameList rCat = categoricalList(data, parameters, "CATEGORICAL_VARIABLE", "CATEGORY_COL", hasId, 2);
  const NameList uCat = categoricalList(userInfo, parameters, "USER_CATEGORICAL_VARIABLE", "USER_CATEGORY_COL", 0, 1);
  const NameList vCat = categoricalList(itemInfo, parameters, "ITEM_CATEGORICAL_VARIABLE", "ITEM_CATEGORY_COL", 0, 1);
  const ExcludedFeature ex = readExcludedFeature(data, userInfo, itemInfo, parameters);

  const std::uint64_t n = columnsOf(data), mu = columnsOf(userInfo), o = columnsOf(itemInfo);
  // The bound c + 1 < n leaves out the rating and does not wrap for n = 0, as n - 1 would. With n
  // = 5, columns 2 and 3 are features and column 4 is the rating.
  for (std::uint64_t c = 2; c + 1 < n; ++c)
    insertColumnNameIntoMetadata({data, c}, ex.interaction, rCat, m->interactionNumericalName,
                                 m->interactionCategoricalName);
  // A side table without rows contributes no feature names, even if it has columns.
  if (userInfo && userInfo->size() > 0)
    for (std::uint64_t c = 1; c < mu; ++c)
      insertColumnNameIntoMetadata({userInfo, c}, ex.user, uCat, m->userNumericalName, m->userCategoricalName);
  if (itemInfo && itemInfo->size() > 0)
    for (std::uint64_t c = 1; c < o; ++c)
      insertColumnNameIntoMetadata({itemInfo, c}, ex.item, vCat, m->itemNumericalName, m->itemCategoricalName);
  m->hasNames = true;
  m->interactionNumericalMean.assign(m->interactionNumericalName.size(), 0.0);
  m->userNumericalMean.assign(m->userNumericalName.size(), 0.0);
  m->itemNumericalMean.assign(m->itemNumericalName.size(), 0.0);
  m->interactionCategoryIndex.assign(m->interactionCategoricalName.size(), m->emptyMap());
  m->userCategoryIndex.assign(m->userCategoricalName.size(), m->emptyMap());
  m->itemCategoryIndex.assign(m->itemCategoricalName.size(), m->emptyMap());
  m->interactionMaxnnz.assign(m->interactionCategoricalName.size(), 0);
  m->userMaxnnz.assign(m->userCategoricalName.size(), 0);
  m->itemMaxnnz.assign(m->itemCategoricalName.size(), 0);

  // Work list: DATA 0 .. n-2, USER_INFO 1 .. m-1, ITEM_INFO 1 .. o-1; each
  // item writes only its own column's slots.
  const std::uint64_t nData = n > 0 ? n - 1 : 0;
  // With n = 5, mu = 3 and o = 2 there are 4 + 2 + 1 = 7 entries: p = 0 to 3 are DATA columns, p =
  // 4 and 5 are user columns 1 and 2, and p = 6 is item column 1. The + 1 in the job skips the id
  // column of a side table.
  const std::uint64_t nUser = mu > 0 ? mu - 1 : 0, nItem = o > 0 ? o - 1 : 0;
  const std::uint64_t entries = nData + nUser + nItem;
  FRMMetadata& md = *m;
  const char* method = "ZFN_KIB::ProcessColumnMetadataJob";
  frmRunItemJobs(method, threads, entries, allocator, [&](std::uint64_t p) {
    if (p < nData) {
      const FRMColumn c{data, p};
      if (p == 0)
        frmProcessIdColumn(c, md.userIndex, allocator);
      else if (p == 1)
        frmProcessIdColumn(c, md.itemIndex, allocator);
      else
        frmProcessColumnMetadata(c, md.interactionNumericalName, md.interactionCategoricalName,
                                 md.interactionNumericalMean, md.interactionCategoryIndex, md.interactionMaxnnz);
    } else if (p < nData + nUser) {
      frmProcessColumnMetadata({userInfo, p - nData + 1}, md.userNumericalName, md.userCategoricalName,
                               md.userNumericalMean, md.userCategoryIndex, md.userMaxnnz);
    } else {
      frmProcessColumnMetadata({itemInfo, p - nData - nUser + 1}, md.itemNumericalName, md.itemCategoricalName,
                               md.itemNumericalMean, md.itemCategoryIndex, md.itemMaxnnz);
    }
  });
  return m;
}

// Each block is made in the same order: bound the entries of every row, reserve that room, insert,
// compress. The bounding and inserting loops must run over the same columns, or the reserved room
// does not fit what is inserted. `data` must not be null; a null side table counts as one with no
// rows and no columns.
qtk::smart_ptr<FRMData> FRMDataPreprocessor::processData(const DataTableViewBase* data,
                                                         const DataTableViewBase* userInfo,
                                                         const DataTableViewBase* itemInfo,
                                                         const KoltCommonObjects::InternalTable* parameters,
                                                         const FRMMetadata& md, std::uint32_t threads, bool isPredict,
                                                         qtk::allocator& allocator) {
  qtk::smart_ptr<FRMData> d = qtk::make_smart<FRMData>(allocator, allocator);
  const std::uint64_t rows = data->size();
  const std::uint64_t uRows = userInfo ? userInfo->size() : 0, vRows = itemInfo ? itemInfo->size() : 0;
  // Per sample: two side rows, the rating, the bound of R's row, its start
  // and count in the builder and its start when packed.
  kibRequireMemory(allocator, 40.0L * rows + 24.0L * (uRows + vRows),
                   "the design of " + std::to_string(rows) + " rows");
  KibParameters<int> ip(parameters);
  ip.registerParameter("USE_INFORMATION_MEAN_FOR_NULL_USER_ITEM", 1, new rangeChecker<int>(0, 1, true, true));
  const bool meanForNull = ip["USE_INFORMATION_MEAN_FOR_NULL_USER_ITEM"] == 1;
  // The starting value holds for samples that get no side row of their own. With 10 user rows it
  // is 10, the mean row that `side` appends after rows 0 to 9, or -1 when means are not wanted.
  d->userRowIndex.assign(rows, meanForNull ? static_cast<std::int32_t>(uRows) : -1);
  d->itemRowIndex.assign(rows, meanForNull ? static_cast<std::int32_t>(vRows) : -1);
  if (!isPredict) d->target.assign(rows, 0.0);
  d->userNum = md.userIndex.size();
  d->itemNum = md.itemIndex.size();
  d->interactionNumericalNum = md.interactionNumericalName.size();
  d->userNumericalNum = md.userNumericalName.size();
  d->itemNumericalNum = md.itemNumericalName.size();
  for (const auto& c : md.interactionCategoryIndex) d->interactionCategoricalNum.push_back(c.size());
  for (const auto& c : md.userCategoryIndex) d->userCategoricalNum.push_back(c.size());
  for (const auto& c : md.itemCategoryIndex) d->itemCategoricalNum.push_back(c.size());

  const std::uint64_t n = data->getNumColumns();
  const std::uint64_t userCol = isPredict ? 1 : 0, itemCol = isPredict ? 2 : 1;
  // Prediction has the ID column in front, which moves everything by one, and no rating at the
  // end. Six columns give features 2 to 4 in training and 3 to 5 in prediction.
  const std::uint64_t firstFeature = isPredict ? 3 : 2, endFeature = isPredict ? n : (n > 0 ? n - 1 : 0);

  // R
  {
    FRMSparseBuilder R(allocator);
    const qtk::stl_allocator<std::uint32_t> inCall(allocator);
    // Counts start at 2 to leave room for the user and the item entry of the sample; the loop
    // below adds the features.
    FRMRowCounts nnz(rows, 2, inCall);
    for (std::uint64_t c = firstFeature; c < endFeature; ++c)
      frmUpdateMaxnnz({data, c}, nullptr, md.interactionNumericalName, md.interactionCategoricalName,
                      md.interactionMaxnnz, nnz, threads);
    // R's entries, in the builder and packed (column and value each)
    long double entries = 0;
    for (const std::uint32_t c : nnz) entries += c;
    kibRequireMemory(allocator, 24.0L * entries,
                     "the " + std::to_string(static_cast<unsigned long long>(entries)) + " entries of the design");
    R.reserve(md.getNumRFeature(), nnz);
    // These flags are handed to the user and item calls and read by `side` afterwards, so both
    // calls have to come before the side blocks.
    FRMRowFlags userRowUsed(uRows, 0, inCall), itemRowUsed(vRows, 0, inCall);
    const bool newInfo = getUseInfoOfNewUserItem(parameters);
    const FRMColumn userId{userInfo, 0}, itemId{itemInfo, 0};
    // The last size argument before the row index is the first column of the block in R. With 100
    // users and 50 items, users start at column 0, items at 100 and the features at 150.
    frmProcessUserItemColumn({data, userCol}, columnsOf(userInfo) > 0 ? &userId : nullptr, uRows, md.userIndex, R, 0,
                             d->userRowIndex, userRowUsed, newInfo, threads);
    frmProcessUserItemColumn({data, itemCol}, columnsOf(itemInfo) > 0 ? &itemId : nullptr, vRows, md.itemIndex, R,
                             md.userIndex.size(), d->itemRowIndex, itemRowUsed, getUseInfoOfNewUserItem(parameters),
                             threads);
    for (std::uint64_t c = firstFeature; c < endFeature; ++c)
      frmProcessColumn({data, c}, nullptr, md.interactionNumericalName, md.interactionCategoricalName,
                       md.interactionNumericalMean, md.interactionCategoryIndex, R,
                       md.userIndex.size() + md.itemIndex.size(), false, 0, threads);
    R.compress(d->interactionFeatures);

    // Builds one side block of tRows + 1 rows, where row tRows is the mean row. Column 0 of the
    // table is the id, so features start at 1.
    auto side = [&](const DataTableViewBase* t, std::uint64_t tRows, const FRMRowFlags& used,
                    const FRMMetadata::NameMap& num, const FRMMetadata::NameMap& cat, const FRMMetadata::Means& means,
                    const FRMMetadata::CategoryMaps& maps, const FRMMetadata::Counts& maxnnz, std::uint64_t cols,
                    FRMSparseRows& out) {
      FRMSparseBuilder B(allocator);
      FRMRowCounts bound(tRows + 1, 0, inCall);
      FRMRowCounts view(tRows, 0, inCall);
      const std::uint64_t m = columnsOf(t);
      for (std::uint64_t c = 1; c < m; ++c) frmUpdateMaxnnz({t, c}, &used, num, cat, maxnnz, view, threads);
      // A side row that no sample uses gets no room, so a large side table costs little when few
      // of its rows occur.
      for (std::uint64_t r = 0; r < tRows; ++r) bound[r] = used[r] ? view[r] : 0;
      bound[tRows] = static_cast<std::uint32_t>(num.size());
      B.reserve(cols, bound);
      // Marks the numerical features whose mean frmProcessColumn was asked to write, so that none
      // is inserted twice. If the model knows age and income and the table has only age, the loop
      // further down adds just the mean of income, at the index of income.
      qtk::vector<char> meanWritten(num.size(), 0, inCall);
      for (std::uint64_t c = 1; c < m; ++c) {
        const FRMColumn column{t, c};
        frmProcessColumn(column, &used, num, cat, means, maps, B, 0, true, tRows, threads);
        const auto it = num.find(column.name());
        if (it != num.end()) meanWritten[static_cast<std::size_t>(it->second)] = 1;
      }
      // The mean row holds the mean of every numerical feature of the block,
      // also of those the call's side table does not carry (or when there is
      // no side table at all), so that every prediction form scores a sample
      // without side information alike.
      for (const auto& [name, j] : num)
        if (!meanWritten[static_cast<std::size_t>(j)])
          B.insert(tRows, static_cast<std::uint64_t>(j), means[static_cast<std::size_t>(j)]);
      B.compress(out);
    };
    // Runs even without a side table: tRows is then 0 and the block consists of the mean row
    // alone, at row 0, which is the row the samples were given as their start when means are
    // wanted.
    side(userInfo, uRows, userRowUsed, md.userNumericalName, md.userCategoricalName, md.userNumericalMean,
         md.userCategoryIndex, md.userMaxnnz, md.getNumUFeature(), d->userFeatures);
    side(itemInfo, vRows, itemRowUsed, md.itemNumericalName, md.itemCategoricalName, md.itemNumericalMean,
         md.itemCategoryIndex, md.itemMaxnnz, md.getNumVFeature(), d->itemFeatures);
  }

  if (!isPredict) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      double v;
      // A rating that cannot be read as a double ends the call; no sample is skipped, as the rows
      // of R and the targets must stay aligned.
      if (n == 0 || !data->get(n - 1, r, v)) frmFail("invalid rating: internal error");
      d->target[r] = v;
    }
  }
  return d;
}

// The document was stored in pieces, so they are joined without a separator in the given order; a
// wrong order would break the JSON text. The model texts are placed by their rank in modelOrder,
// because read finds users, items and categories by position. A model that stores column positions
// instead of names still needs processNames before its features can be matched.
qtk::smart_ptr<FRMMetadata> FRMDataPreprocessor::processMetadataPredict(
    const KoltCommonObjects::InternalTable* metadataTable, const FRMRowList& metadataOrder,
    const KoltCommonObjects::InternalTable* modelTable, const FRMRowList& modelOrder, qtk::allocator& allocator) {
  qtk::smart_ptr<FRMMetadata> m = qtk::make_smart<FRMMetadata>(allocator, allocator);
  std::string doc, piece;
  for (std::uint64_t r : metadataOrder)
    if (metadataTable->getColumn(1)->get(r, piece)) doc += piece;
  FRMMetadata::Texts map(modelOrder.size(), std::string(), FRMMetadata::Texts::allocator_type(allocator));
  for (std::size_t i = 0; i < modelOrder.size(); ++i) modelTable->getColumn(1)->get(modelOrder[i], map[i]);
  m->read(doc, map);
  return m;
}

}  // namespace ZFN_KIB
