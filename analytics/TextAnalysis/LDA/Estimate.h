// LDAESTIMATE, LDAESTIMATE__OVERLOAD_2_6, LDAESTIMATE_ANY: estimates an LDA
// topic model from documents "[IS]S" (id, text; rows of one id form one
// document, words are the maximal runs of bytes outside the DELIMIT set)
// and writes the dictionary, the topic-word and document-topic
// distributions, the general information, the top words of each topic and,
// when the entry has them, the statistics and the word-topic assignment
// (see Model.h for the layouts).
//
// Parameters: TOPICS (mandatory, >= 1), BURNIN (0), ITERATION (2000), THIN
// (1), SEED (0: the clock's seconds), MAX_TOP_WORDS (0), INIT (0 random
// first topics, 1 sequential sampling), OUTPUT_WORD_ASSIGNMENT (1 without a
// statistics table, else 0), ALPHA (50 / TOPICS), BETA (0.1),
// THRESHOLD_TOP_WORDS (0, in [0, 1]; not together with MAX_TOP_WORDS),
// DELIMIT (" ").
#pragma once

#include <span>
#include <string>
#include <vector>

#include "TextAnalysis/LDA/Model.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// Splits a text into words at every byte of `delimiters` (no empty words;
// with no delimiters the whole text is one word).
std::vector<std::string> ldaSplitWords(const std::string& text, const std::string& delimiters);

// Reads the documents of a data table "[IS]S" into `corpus` (documents by
// first appearance of their id, words in text order). With `growDictionary`
// a new word gets the next id; otherwise words outside the dictionary are
// dropped. NULL cells are refused (ERR_KIB_COMM_NULL_VALUES_IN_TABLE).
void ldaLoadDocuments(const KoltCommonObjects::InternalTable* data, const std::string& delimiters, bool growDictionary,
                      data_t& corpus, DocIDMap& ids);

class KIBLDAEstimateDriverPop {
public:
  KIBLDAEstimateDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                          KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* dictionary,
                          KoltCommonObjects::InternalTable* topicWord, KoltCommonObjects::InternalTable* docTopic,
                          KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* generalInfo,
                          KoltCommonObjects::InternalTable* topWords, KoltCommonObjects::InternalTable* assignment)
      : m_allocator(allocator),
        m_data(data),
        m_params(params),
        m_dictionary(dictionary),
        m_topicWord(topicWord),
        m_docTopic(docTopic),
        m_statistics(statistics),
        m_generalInfo(generalInfo),
        m_topWords(topWords),
        m_assignment(assignment) {}
  void execute();

  // The top-words text of one topic: pairs (phi, word id) taken from a
  // max-heap on phi, the first `maxWords` (0: no limit) or those not below
  // `threshold` (0: no threshold), joined by one blank.
  static std::string topWordsOf(std::span<const double> phi, const std::vector<std::string>& words, int maxWords,
                                double threshold);

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_dictionary;
  KoltCommonObjects::InternalTable* m_topicWord;
  KoltCommonObjects::InternalTable* m_docTopic;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_generalInfo;
  KoltCommonObjects::InternalTable* m_topWords;
  KoltCommonObjects::InternalTable* m_assignment;
};

}  // namespace ZFN_KIB
