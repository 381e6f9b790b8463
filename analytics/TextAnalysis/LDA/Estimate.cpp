/*
 * Loads documents from a table, trains a topic model on them by sampling and writes the result
 * tables. ldaLoadDocuments splits each text with ldaSplitWords and turns the words into integer
 * ids from a dictionary, asking for memory ahead through LdaGrowthAsk. execute reads the
 * parameters, loads the corpus, runs the model and then writes its results. The word ids tie the
 * steps together: they index the word list, the phi values of a topic and the rows of the
 * topic-word table.
 */
#include "TextAnalysis/LDA/Estimate.h"

#include <Diagnose/Profiler.h>
#include <algorithm>
#include <unordered_map>

#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// Cuts at each byte found in delimiters and drops empty pieces: "a,,b" with "," gives a and b.
// Without delimiters a non-empty text is one word.
std::vector<std::string> ldaSplitWords(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> words;
  if (delimiters.empty()) {
    if (!text.empty()) words.push_back(text);
    return words;
  }
  bool isDelimiter[256] = {};
  // char may be signed, and without the cast a byte above 127 could index before the array.
  for (const char c : delimiters) isDelimiter[static_cast<unsigned char>(c)] = true;
  std::size_t start = 0;
  // i runs one past the last byte, so that the end of the text closes the last word as a delimiter
  // would.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isDelimiter[static_cast<unsigned char>(text[i])]) continue;
    if (i > start) words.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

namespace {

// Asks for the next items of a growing set before it takes them: as many
// again as there are (at least 1,024), `perItem` bytes each, naming the set
// and the count it would reach.
struct LdaGrowthAsk {
  qtk::allocator& allocator;
  std::string what;
  const char* unit;
  std::uint64_t asked = 0;
  // Returns at once while count is below what was already asked for. Growing one by one from
  // empty, the asks reach 1,024, 2,048 and then 4,096 items, so they become rarer as the set
  // grows.
  void before(std::uint64_t count, long double perItem) {
    if (count < asked) return;
    const std::uint64_t more = std::max<std::uint64_t>(count, 1024);
    kibRequireMemory(allocator, perItem * static_cast<long double>(more),
                     what + " (" + std::to_string(count + more) + " " + unit + ")");
    asked = count + more;
  }
};

std::string ldaColumnName(const KoltCommonObjects::ColumnBase* c) {
  return std::string(c->getName().data(), c->getName().size());
}

}  // namespace

// Rows with the same id join one document, numbered by first appearance: ids 7, 3, 7 give
// documents 0, 1, 0 and the id list 7, 3. Documents and ids are cleared but the dictionary is not,
// so one filled beforehand keeps its word ids, and with growDictionary false the words outside it
// are dropped.
void ldaLoadDocuments(const KoltCommonObjects::InternalTable* data, const std::string& delimiters, bool growDictionary,
                      data_t& corpus, DocIDMap& ids) {
  impl_kib::checkNulls(data);
  const auto* idColumn = data->getColumn(0);
  const auto* textColumn = data->getColumn(1);
  corpus.documents.clear();
  ids.intIds.clear();
  ids.stringIds.clear();
  std::unordered_map<std::int32_t, std::size_t> intIndex;
  std::unordered_map<std::string, std::size_t> textIndex;
  const std::uint64_t rows = data->size64();
  // a document's record, its id and the id's index node; a word's node in
  // the dictionary; a token's record (twice: its list grows by doubling)
  qtk::allocator& allocator = corpus.allocator();
  LdaGrowthAsk documentAsk{allocator, "the documents of column " + ldaColumnName(idColumn), "documents"};
  LdaGrowthAsk wordAsk{allocator, "the dictionary of column " + ldaColumnName(textColumn), "words"};
  LdaGrowthAsk tokenAsk{allocator, "the tokens of column " + ldaColumnName(textColumn), "tokens"};
  std::uint64_t tokens = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::size_t d;
    documentAsk.before(corpus.documents.size(), ids.idType == 73 ? 96.0L : 192.0L);
    if (ids.idType == 73) {
      std::int32_t id = 0;
      idColumn->get(r, id);
      const auto [it, added] = intIndex.emplace(id, ids.intIds.size());
      if (added) ids.intIds.push_back(id);
      d = it->second;
    } else {
      std::string id;
      idColumn->get(r, id);
      const auto [it, added] = textIndex.emplace(id, ids.stringIds.size());
      if (added) ids.stringIds.push_back(id);
      d = it->second;
    }
    // True only for a new id. The document is made before its words are looked at, so it exists
    // even if its text gives no token, and documents stays in step with the id list.
    if (d == corpus.documents.size()) corpus.documents.emplace_back(corpus.allocator());
    std::string text;
    textColumn->get(r, text);
    std::vector<std::string> words = ldaSplitWords(text, delimiters);
    // Counts words that are dropped below too, so the ask may exceed the tokens stored but not
    // fall short of them.
    tokens += words.size();
    tokenAsk.before(tokens, 2.0L * sizeof(word_t));
    for (std::string& w : words) {
      auto it = corpus.dictionary.find(w);
      if (it == corpus.dictionary.end()) {
        if (!growDictionary) continue;
        wordAsk.before(corpus.dictionary.size(), 96.0L + static_cast<long double>(w.size()));
        // The size before the insert is the next free id, which keeps the ids dense from 0;
        // execute relies on this when it indexes words by id.
        const auto id = static_cast<std::int32_t>(corpus.dictionary.size());
        it = corpus.dictionary.emplace(std::move(w), id).first;
      }
      corpus.documents[d].tokens.push_back(word_t{it->second, 0});
    }
  }
}

// Builds a max-heap and pops words in falling probability, which saves a full sort when a limit
// stops it early. A limit of 0 is off, and words needs an entry for each phi. For phi 0.1, 0.6,
// 0.3 and threshold 0.2 the result is word 1, then word 2.
std::string KIBLDAEstimateDriverPop::topWordsOf(std::span<const double> phi, const std::vector<std::string>& words,
                                                int maxWords, double threshold) {
  std::string text;
  if (phi.empty()) return text;
  std::vector<std::pair<double, std::int32_t>> heap(phi.size());
  for (std::size_t w = 0; w < phi.size(); ++w) heap[w] = {phi[w], static_cast<std::int32_t>(w)};
  const auto less = [](const std::pair<double, std::int32_t>& a, const std::pair<double, std::int32_t>& b) {
    return a.first < b.first;
  };
  std::make_heap(heap.begin(), heap.end(), less);
  int added = 0;
  for (auto end = heap.end(); end != heap.begin(); --end) {
    std::pop_heap(heap.begin(), end, less);
    const auto& [p, w] = *(end - 1);
    // Probabilities only fall from here on, so the first one below the threshold ends the list;
    // one equal to it is kept.
    if (threshold > 0 && p < threshold) break;
    if (added > 0) text += ' ';
    text += words[static_cast<std::size_t>(w)];
    ++added;
    if (maxWords > 0 && added == maxWords) break;
  }
  return text;
}

void KIBLDAEstimateDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling LDA estimate function");
  KIB_TRACE(TRACE_KIB_LDA_ESTIMATE, 3) << "Information: KIBLDAEstimateDriverPop::execute() begin";
  TableVerifier verifier("[IS]S");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  if (m_params->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_params->getName());

  parameter_t p;
  KibParameters<int> ip(m_params);
  ip.registerParameter(LDAGibbsModel::TOPIC_NUMBER, new btChecker<int>(1, true));
  ip.registerParameter(LDAGibbsModel::BURN_IN, 0, new btChecker<int>(0, true));
  ip.registerParameter(LDAGibbsModel::ITERATION, 2000, new btChecker<int>(1, true));
  ip.registerParameter(LDAGibbsModel::THINNING, 1, new btChecker<int>(1, true));
  ip.registerParameter(LDAGibbsModel::SEED, 0, new btChecker<int>(0, true));
  ip.registerParameter(LDAGibbsModel::WORDS_PER_TOPIC, 0, new btChecker<int>(0, true));
  ip.registerParameter(LDAGibbsModel::INIT, 0, new rangeChecker<int>(0, 1, true, true));
  // The default is on only when there is no statistics table.
  ip.registerParameter(LDAGibbsModel::OUTPUTWORDASSIGNMENT, m_statistics == nullptr ? 1 : 0,
                       new rangeChecker<int>(0, 1, true, true));
  p.K = ip[LDAGibbsModel::TOPIC_NUMBER];
  p.burnIn = ip[LDAGibbsModel::BURN_IN];
  p.iteration = ip[LDAGibbsModel::ITERATION];
  p.thinning = ip[LDAGibbsModel::THINNING];
  p.seed = ip[LDAGibbsModel::SEED];
  p.maxTopWords = ip[LDAGibbsModel::WORDS_PER_TOPIC];
  p.initMethod = ip[LDAGibbsModel::INIT];
  p.wordAssignment = ip[LDAGibbsModel::OUTPUTWORDASSIGNMENT] == 1;
  KibParameters<double> dp(m_params);
  // The default needs K, so the integer parameters are read first; 100 topics give 0.5.
  dp.registerParameter(LDAGibbsModel::ALPHA, 50.0 / p.K, new btChecker<double>(0.0, false));
  dp.registerParameter(LDAGibbsModel::BETA, 0.1, new btChecker<double>(0.0, false));
  dp.registerParameter(LDAGibbsModel::THRESHOLD_TOP_WORDS, 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  p.alpha = dp[LDAGibbsModel::ALPHA];
  p.beta = dp[LDAGibbsModel::BETA];
  p.threshold = dp[LDAGibbsModel::THRESHOLD_TOP_WORDS];
  if (p.maxTopWords > 0 && p.threshold > 0)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
              LDAGibbsModel::WORDS_PER_TOPIC + " and " + LDAGibbsModel::THRESHOLD_TOP_WORDS +
                  " shouldn't be used at the same time");
  KibParameters<qtk::basic_string<char>> sp(m_params);
  sp.registerParameter(LDAGibbsModel::DELIMIT, qtk::basic_string<char>(" "));
  const auto& delimit = sp[LDAGibbsModel::DELIMIT];
  p.delimit.assign(delimit.data(), delimit.size());

  data_t corpus(m_allocator);
  DocIDMap ids(m_allocator);
  // ldaLoadDocuments chooses between integer and text ids by this type, so it must be set before
  // the call.
  ids.idType = ldaNormalisedType(m_data->getColumn(0)->getValueType());
  ldaLoadDocuments(m_data, p.delimit, true, corpus, ids);
  // Needs the loaded corpus for its sizes, and comes before the model is built so that a refusal
  // costs no sampling.
  LDAGibbsModel::requireMemory(m_allocator, p.K, corpus, false);

  LDAGibbsModel model(m_allocator, p, corpus, nullptr);
  model.init();
  model.sample(false);

  verifier.setRegExp("IS");
  verifier.verify(m_dictionary);
  verifier.setRegExp("IId");
  verifier.verify(m_topicWord);
  verifier.setRegExp("[IS]Id");
  verifier.verify(m_docTopic);
  verifier.setRegExp("SIdS");
  verifier.verify(m_generalInfo);
  verifier.setRegExp("IS");
  verifier.verify(m_topWords);

  const std::size_t V = corpus.dictionary.size();
  std::vector<std::string> words(V);
  bool ok = m_dictionary->getColumn(0)->resize(V) && m_dictionary->getColumn(1)->resize(V);
  std::uint64_t row = 0;
  for (const auto& [word, id] : corpus.dictionary) {
    // Turns the dictionary around, from id to word, for topWordsOf below; the rows written follow
    // the dictionary's own order.
    words[static_cast<std::size_t>(id)] = word;
    ok = ok && m_dictionary->getColumn(0)->set(row, id) && m_dictionary->getColumn(1)->set(row, std::string_view(word));
    ++row;
  }
  const auto& best = model.bestTopics();
  // One row for each topic and word, at t * V + w: with V = 1000, word 5 of topic 2 is row 2005.
  m_topicWord->resize(static_cast<std::uint64_t>(best.size()) * V);
  row = 0;
  KibCancelCounter cancel(LDAGibbsModel::kCancelStride);
  for (std::size_t t = 0; t < best.size(); ++t, cancel.add(V + 1))
    for (std::size_t w = 0; w < V; ++w, ++row)
      ok = ok && m_topicWord->getColumn(0)->set(row, static_cast<std::int32_t>(t)) &&
           m_topicWord->getColumn(1)->set(row, static_cast<std::int32_t>(w)) &&
           m_topicWord->getColumn(2)->set(row, best[t].phi[w]);
  // A failed write turns ok false and the writes after it are skipped, so one test here covers the
  // dictionary and the topic-word table.
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  model.outputDocumentTopicDist(m_docTopic, ids);

  // With neither limit set no top words are written; both at once were refused above.
  if (p.maxTopWords != 0 || p.threshold != 0) {
    for (std::size_t t = 0; t < best.size(); ++t) {
      cancel.add(V + 1);
      const std::string text = topWordsOf(best[t].phi, words, p.maxTopWords, p.threshold);
      if (!m_topWords->getColumn(0)->set(t, static_cast<std::int32_t>(t)) ||
          !m_topWords->getColumn(1)->set(t, std::string_view(text)))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
    }
  }
  if (m_statistics != nullptr) {
    verifier.setRegExp("SS");
    verifier.verify(m_statistics);
    model.outputStatistics(m_statistics, false);
    model.outputGeneralInfo(m_generalInfo, false, false);
  } else {
    model.outputGeneralInfo(m_generalInfo, false, true);
  }
  if (m_assignment != nullptr && p.wordAssignment) {
    verifier.setRegExp("[IS]II");
    verifier.verify(m_assignment);
    model.outputWordTopicAssignment(m_assignment, ids);
  }
  KIB_TRACE(TRACE_KIB_LDA_ESTIMATE, 3) << "Information: KIBLDAEstimateDriverPop::execute() end";
}

}  // namespace ZFN_KIB
