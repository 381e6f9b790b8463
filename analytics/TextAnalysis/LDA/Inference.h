// LDAINFERENCE, LDAINFERENCE__OVERLOAD_5_2, LDAINFERENCE__OVERLOAD_5_3 and
// the model-table path of LDAINFERENCE_ANY: topic distributions of new
// documents from a model written by LDAESTIMATE (topic-word distribution,
// dictionary, general information), with the topic-word probabilities held
// fixed. TOPICS, ALPHA and BETA come from the general information; BURNIN,
// ITERATION, THIN, SEED and DELIMIT default to its values; INIT defaults to
// 0; OUTPUT_WORD_ASSIGNMENT to the entry's default. Words outside the
// dictionary are dropped.
//
// Model tables are checked before sampling: NULL cells, dictionary ids
// outside 0 .. R - 1 or given twice, repeated words, topic or word ids out of
// range, probabilities that are negative or not finite, an empty topic-word
// table, TOPICS below 1 and ALPHA or BETA not above 0 are refused.
#pragma once

#include <vector>

#include "TextAnalysis/LDA/Model.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBLDAInferenceDriverPop {
public:
  KIBLDAInferenceDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                           KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* topicWord,
                           KoltCommonObjects::InternalTable* dictionary, KoltCommonObjects::InternalTable* generalInfo,
                           KoltCommonObjects::InternalTable* docTopic, KoltCommonObjects::InternalTable* infoOut,
                           KoltCommonObjects::InternalTable* assignment, bool wordAssignmentDefault)
      : m_allocator(allocator),
        m_data(data),
        m_params(params),
        m_topicWord(topicWord),
        m_dictionary(dictionary),
        m_generalInfo(generalInfo),
        m_docTopic(docTopic),
        m_infoOut(infoOut),
        m_assignment(assignment),
        m_wordAssignmentDefault(wordAssignmentDefault) {}
  void execute();

  // The steps of an inference, also used by the kept model (each takes the
  // tables it reads as arguments).
  static void verifyDataTbl(const KoltCommonObjects::InternalTable* data);
  // Checks the parameter table; INIT 0; TOPICS, BURNIN, THIN, SEED,
  // ITERATION, ALPHA, BETA and DELIMIT from the general information.
  static void getInputModelParameter(const KoltCommonObjects::InternalTable* params,
                                     const KoltCommonObjects::InternalTable* generalInfo, parameter_t& p);
  // The call's parameters, with the current values as defaults.
  static void getInputParameter(const KoltCommonObjects::InternalTable* params, bool wordAssignmentDefault,
                                parameter_t& p);
  static void readModel(const KoltCommonObjects::InternalTable* topicWord,
                        const KoltCommonObjects::InternalTable* dictionary, const parameter_t& p, data_t& corpus,
                        TopicTrainList& fixed);
  // Replaces the corpus's documents by those of the data table (the
  // dictionary stays as it is).
  static void loadInferenceData(const KoltCommonObjects::InternalTable* data, const parameter_t& p, data_t& corpus,
                                DocIDMap& ids);

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_topicWord;
  KoltCommonObjects::InternalTable* m_dictionary;
  KoltCommonObjects::InternalTable* m_generalInfo;
  KoltCommonObjects::InternalTable* m_docTopic;
  KoltCommonObjects::InternalTable* m_infoOut;
  KoltCommonObjects::InternalTable* m_assignment;
  bool m_wordAssignmentDefault;
};

}  // namespace ZFN_KIB
