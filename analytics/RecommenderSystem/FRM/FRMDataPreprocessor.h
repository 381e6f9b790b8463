// Turns the tables of the factorized regression functions into the model's
// sparse design. Training: DATA = USER, ITEM, features..., rating (an ID
// column already dropped); prediction: DATA = ID, USER, ITEM, features...
// Side tables: id, features... (or no columns: no side information).
// Feature columns are matched to the metadata by name; integers are
// numerical unless listed as categorical, doubles numerical, texts
// categorical with values separated by ",".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecommenderSystem/FRM/FRMData.h"
#include "RecommenderSystem/FRM/FRMMetadata.h"
#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

namespace Utility {
class DataTableViewBase;
}
using Utility::DataTableViewBase;

class FRMDataPreprocessor {
public:
  // The metadata and the design are made in `allocator`, with all they hold.
  static qtk::smart_ptr<FRMMetadata> processMetadataTrain(const DataTableViewBase* data,
                                                          const DataTableViewBase* userInfo,
                                                          const DataTableViewBase* itemInfo,
                                                          const KoltCommonObjects::InternalTable* parameters,
                                                          std::uint32_t threads, qtk::allocator& allocator);
  static qtk::smart_ptr<FRMData> processData(const DataTableViewBase* data, const DataTableViewBase* userInfo,
                                             const DataTableViewBase* itemInfo,
                                             const KoltCommonObjects::InternalTable* parameters,
                                             const FRMMetadata& metadata, std::uint32_t threads, bool isPredict,
                                             qtk::allocator& allocator);
  // A stored model's metadata from its MODEL_METADATA and MODEL tables,
  // both already in ascending order of their first column (`order` lists
  // the rows of each in that order), made in `allocator`.
  static qtk::smart_ptr<FRMMetadata> processMetadataPredict(const KoltCommonObjects::InternalTable* metadataTable,
                                                            const FRMRowList& metadataOrder,
                                                            const KoltCommonObjects::InternalTable* modelTable,
                                                            const FRMRowList& modelOrder, qtk::allocator& allocator);
  // "USE_INFORMATION_OF_NEW_USER_ITEM" (default 1).
  static bool getUseInfoOfNewUserItem(const KoltCommonObjects::InternalTable* parameters);
  static std::uint32_t getThreadNumber(const KoltCommonObjects::InternalTable* parameters);
};

// Pieces of a multi-valued cell split at ",": no empty piece from a leading
// or a doubled delimiter, an empty last piece after a trailing one; the
// pieces are views of `text`, written into `out` (emptied first).
void frmSplitValues(std::string_view text, qtk::vector<std::string_view>& out);
std::size_t frmCountValues(std::string_view text);

}  // namespace ZFN_KIB
