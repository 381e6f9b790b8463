// Latent Dirichlet allocation by collapsed Gibbs sampling: the corpus (word
// ids per document), the topic counts, the best sample seen and the writers
// of the LDA tables. Estimation samples with topic-word probabilities from
// the counts; inference with probabilities fixed by a stored model.
//
//   LDAGibbsModel model(parameters, corpus, fixedProbabilities /* null: estimation */);
//   model.init();
//   model.sample(fixedProbabilities != nullptr);
//   model.outputDocumentTopicDist(table, ids);
//
// Draws come from one qtk::rng_mt in a fixed order (documents in index
// order, tokens in text order), so equal inputs and an equal non-zero seed
// give equal results. Model tables:
//   dictionary "IS"                word id, word (byte order of the words)
//   topic-word distribution "IId"  topic, word id, phi (K x V rows)
//   document-topic "[IS]Id"        document id, topic, theta (D x K rows)
//   word-topic assignment "[IS]II" document id, word id, topic (one per token)
//   general information "SIdS"     name, integer, double, string
//   statistics "SS"                name, value as text
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/random.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

struct word_t {
  std::int32_t word = 0;
  std::int32_t topic = 0;
};

// The corpus records, the document ids and the fixed probabilities live in
// the allocator they are made with (the call's, or the kept model's).
template <class T>
using LdaVector = std::vector<T, qtk::stl_allocator<T>>;

struct document_t {
  explicit document_t(qtk::allocator& a) : tokens(a) {}
  LdaVector<word_t> tokens;
};

struct data_t {
  explicit data_t(qtk::allocator& a) : documents(a), dictionary(a) {}
  qtk::allocator& allocator() const { return documents.get_allocator().get_allocator(); }
  LdaVector<document_t> documents;
  // word -> word id; V is its size
  std::map<std::string, std::int32_t, std::less<std::string>,
           qtk::stl_allocator<std::pair<const std::string, std::int32_t>>>
      dictionary;
};

// Document ids in document-index order; only the vector of the id type is
// filled (73: integers, anything else: texts).
struct DocIDMap {
  explicit DocIDMap(qtk::allocator& a) : intIds(a), stringIds(a) {}
  int idType = 73;
  LdaVector<std::int32_t> intIds;
  LdaVector<std::string> stringIds;
  std::size_t size() const { return idType == 73 ? intIds.size() : stringIds.size(); }
};

// The counts and distributions of one topic. Their vectors are carved out
// of the model's arena of topics (blocks of the call's allocator): millions
// of topics are made, copied and released without a heap block each.
struct topic_t {
  explicit topic_t(std::pmr::memory_resource* r) : ndk(r), nkw(r), theta(r), phi(r) {}
  std::uint64_t n = 0;                  // tokens of the topic
  std::pmr::vector<std::uint64_t> ndk;  // per document
  std::pmr::vector<std::uint64_t> nkw;  // per word
  std::pmr::vector<double> theta;       // per document
  std::pmr::vector<double> phi;         // per word
};

struct topic_train_t {
  explicit topic_train_t(qtk::allocator& a) : phi(a) {}
  LdaVector<double> phi;  // by word id
};
// The fixed probabilities of a model's topics, by topic.
using TopicTrainList = LdaVector<topic_train_t>;

struct parameter_t {
  int K = 1;
  double alpha = 50.0;
  double beta = 0.1;
  double threshold = 0.0;
  int burnIn = 0;
  int thinning = 1;
  int seed = 0;
  int maxTopWords = 0;
  int iteration = 2000;
  int initMethod = 0;
  std::string delimit = " ";
  bool wordAssignment = false;
};

// The host type code of a document-id column, with the fixed-point codes
// 240, 241 and 242 counted as 66.
int ldaNormalisedType(int code);

class LDAGibbsModel {
public:
  static const std::string TOPIC_NUMBER, ALPHA, BETA, DOCUMENT_NUMBER, VOCABULARY_SIZE, BURN_IN, THINNING,
      WORDS_PER_TOPIC, THRESHOLD_TOP_WORDS, ITERATION, SEED, INIT, LOGLIKELIHOOD, PERPLEXITY, DELIMIT,
      OUTPUTWORDASSIGNMENT;

  // fixed: the topic-word probabilities of a stored model (K entries), or
  // null for estimation. The corpus and fixed stay the caller's; the topics
  // (working and best) live in `allocator`.
  LDAGibbsModel(qtk::allocator& allocator, const parameter_t& parameters, data_t& corpus, const TopicTrainList* fixed);

  void init();
  void sample(bool fixed);
  // One new topic for a token of document d; `p` has K entries.
  void sampleTopic(word_t& token, bool fresh, int d, std::uint64_t V, bool fixed, LdaVector<double>& p);
  // Fills theta and phi of the working topics; the corpus log-likelihood.
  double computeLogLikelihood(bool fixed);

  void outputDocumentTopicDist(KoltCommonObjects::InternalTable* table, const DocIDMap& ids) const;
  void outputWordTopicAssignment(KoltCommonObjects::InternalTable* table, const DocIDMap& ids) const;
  void outputGeneralInfo(KoltCommonObjects::InternalTable* table, bool perplexity, bool withStatistics) const;
  void outputStatistics(KoltCommonObjects::InternalTable* table, bool perplexity) const;
  // Document-topic table, then (when given) the statistics ("SS") or general
  // information ("SIdS") table, then (when given and asked for) the
  // word-topic assignment.
  void getInferenceOutput(KoltCommonObjects::InternalTable* docTopic, KoltCommonObjects::InternalTable* info,
                          KoltCommonObjects::InternalTable* assign, const DocIDMap& ids) const;
  // Raises ERR_KIB_MEMORY_ERROR when the working and best topics and
  // documents of a model over this corpus (and the fixed probabilities of K x
  // V, for inference) would not fit the allocator's memory.
  static void requireMemory(const qtk::allocator& allocator, int K, const data_t& corpus, bool fixed);
  // The dictionary word of an id; empty when no entry has it.
  std::string getWordFromID(int id) const;

  double bestLogLikelihood() const { return m_best; }
  const LdaVector<topic_t>& bestTopics() const { return m_bestTopics; }
  // The steps (token-topic pairs, values copied, rows written) between two
  // polls of the host's cancel: a few milliseconds.
  static constexpr std::uint64_t kCancelStride = std::uint64_t{1} << 22;
  const LdaVector<document_t>& bestDocuments() const { return m_bestDocuments; }
  std::uint64_t seedUsed() const { return m_seedUsed; }
  int topics() const { return m_K; }

private:
  // `to` = `from`, topic by topic with the cancel polled.
  void copyTopics(const LdaVector<topic_t>& from, LdaVector<topic_t>& to) const;
  // Appends topics with empty vectors of the arena until `to` holds `count`.
  void addTopics(LdaVector<topic_t>& to, std::size_t count) const;
  double perplexity() const;
  std::uint64_t vocabulary() const { return m_corpus.dictionary.size(); }

  qtk::allocator* m_allocator;
  double m_best = 1.0;
  int m_K;
  double m_alpha, m_beta, m_threshold;
  int m_burnIn, m_thinning, m_seed, m_maxTopWords, m_iteration, m_initMethod;
  std::string m_delimit;
  bool m_wordAssignment;
  data_t& m_corpus;
  // the working and best topics' vectors, made by init
  std::unique_ptr<std::pmr::memory_resource> m_topicArena;
  LdaVector<topic_t> m_topics;
  const TopicTrainList* m_fixed;
  LdaVector<topic_t> m_bestTopics;
  LdaVector<document_t> m_bestDocuments;
  std::uint64_t m_seedUsed;
  qtk::rng_mt m_rng;
};

}  // namespace ZFN_KIB
