// Training driver of the decision-tree entries (CREATEDT, CREATEDTWITHC45,
// CREATEDTWITHCHAID, CART, DECISIONTREE, DECISIONTREE_ANY): checks the
// tables, reads the parameters, loads the data into a tree-learning
// container, codes and discretizes it, optionally searches parameters, grows
// and prunes the tree and writes model, rules, confusion matrix and search
// report. The caller's data table is never changed: the driver works on a
// copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classification/DecisionTree/Driver/DcTreeArgs.h"

namespace qtk { class allocator; }
namespace KoltCommonObjects { class InternalTable; }
namespace tulm { struct ZFNProgressIndicator; }

namespace ZFN_KIB {

class KIBDataContainer;
class DecisionTreeCreateTreeModel;
class DcFieldsInformation;

namespace DT {
enum class DcMetric : std::uint32_t;
} // namespace DT

class DcCreateModelDriver {
public:
    // algorithm: 0 C4.5, 1 CHAID, 2 CART, -1 from the ALGORITHM parameter
    // (the any-form entries).
    DcCreateModelDriver(qtk::allocator& allocator, int algorithm, KoltCommonObjects::InternalTable* data,
                        KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* out1,
                        KoltCommonObjects::InternalTable* out2, KoltCommonObjects::InternalTable* out3,
                        KoltCommonObjects::InternalTable* out4, KoltCommonObjects::InternalTable* out5,
                        bool anyForm, tulm::ZFNProgressIndicator* progress = nullptr);
    ~DcCreateModelDriver();

    void execute();

    // Metric of EVALUATION_METRIC for the tree (regression, two or more classes).
    static DT::DcMetric readCVMetric(const KoltCommonObjects::InternalTable* params, const DT::DC_CR_TREE_ARGS& args);
    void calcConfusionMatrix(const DecisionTreeCreateTreeModel& tree);
    static void adjustTransInfoForCART(std::int32_t splitCriterion, const KIBDataContainer& dict,
                                       DcFieldsInformation& info);
    static void serializeToJson(bool split, const KIBDataContainer& dict, const DecisionTreeCreateTreeModel& tree,
                                const DcFieldsInformation& info, KoltCommonObjects::InternalTable* table);
    static void serializeToPmml(bool split, int shrink, const KIBDataContainer& dict,
                                const DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                                KoltCommonObjects::InternalTable* table);
    static void extractRules(DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                             KoltCommonObjects::InternalTable* table);

private:
    qtk::allocator& m_allocator;
    int m_algorithm;
    KoltCommonObjects::InternalTable* m_source;
    KoltCommonObjects::InternalTable* m_params;
    KoltCommonObjects::InternalTable* m_out[5];
    bool m_anyForm;
    tulm::ZFNProgressIndicator* m_progress;
};

} // namespace ZFN_KIB
