// Cross-validated parameter search of decision-tree training.
#include "Classification/DecisionTree/Driver/DcTreeParameters.h"

#include "kibDefines.h"

namespace ZFN_KIB {
namespace DT {

void runParameterSearch(const DcTreeParameters&, const DC_CR_TREE_ARGS&, const std::vector<std::int8_t>&,
                        const KoltCommonObjects::InternalTable*, const KoltCommonObjects::InternalTable*,
                        KoltCommonObjects::InternalTable*, KoltCommonObjects::InternalTable*,
                        tulm::ZFNProgressIndicator*, qtk::allocator&, std::uint32_t)
{
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "parameter search of decision trees is not available");
}

} // namespace DT
} // namespace ZFN_KIB
