/*
 * Fits topics to a corpus by Gibbs sampling and writes the results to tables. init() gives the
 * tokens their first topics and builds the counts, sample() redraws the topics sweep by sweep, and
 * computeLogLikelihood() turns the counts into theta and phi and scores them. The best scored step
 * is copied to m_bestTopics and m_bestDocuments, which the output methods read, so these need a
 * finished sample(). With fixed set, phi comes from m_fixed instead of the counts, which lets
 * inference share the sampler.
 */
#include "TextAnalysis/LDA/Model.h"

#include <Basis/Timer.h>
#include <algorithm>
#include <cmath>
#include <ctime>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Matrix/HugePageArena.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// These strings are both parameter names and row names of the general information.
// outputGeneralInfo writes them and getInputModelParameter looks them up, so changing one makes
// model tables stored earlier lose that value.
const std::string LDAGibbsModel::TOPIC_NUMBER = "TOPICS";
const std::string LDAGibbsModel::ALPHA = "ALPHA";
const std::string LDAGibbsModel::BETA = "BETA";
const std::string LDAGibbsModel::DOCUMENT_NUMBER = "DOCUMENTS";
const std::string LDAGibbsModel::VOCABULARY_SIZE = "VOCABULARY_SIZE";
const std::string LDAGibbsModel::BURN_IN = "BURNIN";
const std::string LDAGibbsModel::THINNING = "THIN";
const std::string LDAGibbsModel::WORDS_PER_TOPIC = "MAX_TOP_WORDS";
const std::string LDAGibbsModel::THRESHOLD_TOP_WORDS = "THRESHOLD_TOP_WORDS";
const std::string LDAGibbsModel::ITERATION = "ITERATION";
const std::string LDAGibbsModel::SEED = "SEED";
const std::string LDAGibbsModel::INIT = "INIT";
const std::string LDAGibbsModel::LOGLIKELIHOOD = "LOG_LIKELIHOOD";
const std::string LDAGibbsModel::PERPLEXITY = "PERPLEXITY";
const std::string LDAGibbsModel::DELIMIT = "DELIMIT";
const std::string LDAGibbsModel::OUTPUTWORDASSIGNMENT = "OUTPUT_WORD_ASSIGNMENT";

namespace {

constexpr std::uint64_t kLdaCancelStride = LDAGibbsModel::kCancelStride;

void ldaWriteFailed() { KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details."); }

// The output id column must have the normalised type of the input ids, because ldaSetId picks the
// list to write from by ids.idType and not by the column.
void ldaCheckIdColumn(const KoltCommonObjects::InternalTable* table, const DocIDMap& ids) {
  const auto* column = table->getColumn(0);
  if (ldaNormalisedType(column->getValueType()) != ids.idType)
    KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", column->getName());
}

// d is the document's position in the corpus, which is also its index in the id lists. Type 73
// reads intIds; any other type reads stringIds.
bool ldaSetId(KoltCommonObjects::ColumnBase* column, std::uint64_t row, const DocIDMap& ids, std::size_t d) {
  return ids.idType == 73 ? column->set(row, ids.intIds[d]) : column->set(row, std::string_view(ids.stringIds[d]));
}

}  // namespace

// Folds three codes into 66, so that columns of these types count as the same id type: 241 against
// 66 matches, while 73 stays 73 and matches only itself.
int ldaNormalisedType(int code) { return code == 240 || code == 241 || code == 242 ? 66 : code; }

LDAGibbsModel::LDAGibbsModel(qtk::allocator& allocator, const parameter_t& p, data_t& corpus,
                             const TopicTrainList* fixed)
    : m_allocator(&allocator),
      m_K(p.K),
      m_alpha(p.alpha),
      m_beta(p.beta),
      m_threshold(p.threshold),
      m_burnIn(p.burnIn),
      m_thinning(p.thinning),
      m_seed(p.seed),
      m_maxTopWords(p.maxTopWords),
      m_iteration(p.iteration),
      m_initMethod(p.initMethod),
      m_delimit(p.delimit),
      m_wordAssignment(p.wordAssignment),
      m_corpus(corpus),
      m_topics(allocator),
      m_fixed(fixed),
      m_bestTopics(allocator),
      m_bestDocuments(allocator) {
  // A seed of 0 means the clock, so such runs differ. m_seed keeps the 0 and is what
  // outputGeneralInfo writes; an inference that takes its default from there uses the clock as
  // well.
  m_seedUsed = p.seed != 0 ? static_cast<std::uint64_t>(p.seed) : static_cast<std::uint64_t>(rte::timer::s());
  m_rng.sRand(static_cast<long long>(m_seedUsed));
}

// Sets up the counts that sampleTopic relies on: for each topic, the sums of ndk and of nkw both
// equal n, and the n of the topics add up to the tokens placed so far. Calling sample() without
// this would take tokens out of counts they were never added to.
void LDAGibbsModel::init() {
  const std::size_t D = m_corpus.documents.size();
  const std::uint64_t V = vocabulary();
  // the working and the best topics' vectors (the best ones are copied
  // into vectors of their own sizes)
  m_topicArena = HugePageArena::forWorkingSet(
      static_cast<std::size_t>(2 * 16 * (D + V) * static_cast<std::uint64_t>(m_K)), *m_allocator);
  m_topics.clear();
  addTopics(m_topics, static_cast<std::size_t>(m_K));
  // a topic's vectors cost the documents and the words
  KibCancelCounter cancel(kLdaCancelStride);
  for (topic_t& t : m_topics) {
    cancel.add(2 * (D + V) + 1);
    t.ndk.assign(D, 0);
    t.nkw.assign(V, 0);
    t.theta.assign(D, 0.0);
    t.phi.assign(V, 0.0);
  }
  // Scratch space for the K running sums of sampleTopic, made once here instead of once per token.
  LdaVector<double> p(static_cast<std::size_t>(m_K), 0.0, *m_allocator);
  for (std::size_t d = 0; d < D; ++d) {
    for (word_t& token : m_corpus.documents[d].tokens) {
      if (m_initMethod == 0) {
        const std::uint32_t r = m_rng.uRand0();
        // The remainder is taken unsigned, so the topic is in 0 to K - 1: r = 10 with K = 4 gives
        // topic 2.
        token.topic = static_cast<std::int32_t>(r % static_cast<std::uint32_t>(m_K));
        topic_t& t = m_topics[static_cast<std::size_t>(token.topic)];
        ++t.ndk[d];
        ++t.nkw[static_cast<std::size_t>(token.word)];
        ++t.n;
      } else {
        // fresh is true because the token is in no count yet. It is drawn from the tokens placed
        // before it; for the very first one the counts are 0 and the topics are equally likely.
        sampleTopic(token, true, static_cast<int>(d), V, false, p);
      }
    }
  }
  KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Initialization finished.";
}

// One Gibbs step: takes the token out of its topic, weighs each topic by the remaining counts,
// draws one and adds the token there. The weight is (ndk + alpha) times the word's probability in
// the topic; the document's length is left out because it is the same for each topic. With fixed
// set, m_fixed must not be null; nkw and n are still maintained but do not affect the draw.
void LDAGibbsModel::sampleTopic(word_t& token, bool fresh, int d, std::uint64_t V, bool fixed, LdaVector<double>& p) {
  const auto doc = static_cast<std::size_t>(d);
  const auto w = static_cast<std::size_t>(token.word);
  // The token's own assignment must not count as evidence for itself, so it is removed before the
  // weights are formed.
  if (!fresh) {
    topic_t& t = m_topics[static_cast<std::size_t>(token.topic)];
    --t.ndk[doc];
    --t.nkw[w];
    --t.n;
  }
  const double vBeta = static_cast<double>(V) * m_beta;
  for (std::size_t k = 0; k < m_topics.size(); ++k) {
    const topic_t& t = m_topics[k];
    const double docPart = static_cast<double>(t.ndk[doc]) + m_alpha;
    p[k] = fixed ? docPart * (*m_fixed)[k].phi[w]
                 : docPart * (static_cast<double>(t.nkw[w]) + m_beta) / (static_cast<double>(t.n) + vBeta);
    // p becomes a running sum, so it never decreases and can be searched by bisection. Weights
    // 0.2, 0.5 and 0.3 become 0.2, 0.7 and 1.0; a u of 0.6 then finds index 1.
    if (k > 0) p[k] += p[k - 1];
  }
  std::uint32_t r = m_rng.uRand0();
  // As a float the largest r rounds up to 2^32 and would scale to exactly 1.0, so it is mapped to
  // 0.
  if (r == 0xffffffffu) r = 0;
  const float scaled = static_cast<float>(r) * 2.3283064365386963e-10f;  // 2^-32
  const double u = static_cast<double>(scaled) * p.back();
  const auto k = static_cast<std::size_t>(std::lower_bound(p.begin(), p.end(), u) - p.begin());
  // Keeps the index inside m_topics even if the search runs to the end of p.
  const std::size_t chosen = k < m_topics.size() ? k : m_topics.size() - 1;
  token.topic = static_cast<std::int32_t>(chosen);
  topic_t& t = m_topics[chosen];
  ++t.ndk[doc];
  ++t.nkw[w];
  ++t.n;
}

// Fills theta and phi of the working topics as a side effect, and evaluate() copies them
// afterwards. The score is the sum over the tokens of log(sum over topics of theta * phi).
double LDAGibbsModel::computeLogLikelihood(bool fixed) {
  const std::size_t D = m_corpus.documents.size();
  const std::uint64_t V = vocabulary();
  const double kAlpha = static_cast<double>(m_K) * m_alpha, vBeta = static_cast<double>(V) * m_beta;
  for (std::size_t k = 0; k < m_topics.size(); ++k) {
    kibPollCancel();
    topic_t& t = m_topics[k];
    // alpha smooths the shares, and K * alpha in the divisor makes them sum to 1. With K = 2,
    // alpha = 0.5 and three tokens split 2 to 1, theta is 2.5 / 4 = 0.625 and 1.5 / 4 = 0.375. A
    // document without tokens gets 1 / K for each topic.
    for (std::size_t d = 0; d < D; ++d)
      t.theta[d] = (static_cast<double>(t.ndk[d]) + m_alpha) /
                   (static_cast<double>(m_corpus.documents[d].tokens.size()) + kAlpha);
    for (std::size_t w = 0; w < V; ++w)
      t.phi[w] =
          fixed ? (*m_fixed)[k].phi[w] : (static_cast<double>(t.nkw[w]) + m_beta) / (static_cast<double>(t.n) + vBeta);
  }
  double sum = 0.0;
  KibCancelCounter cancel(kLdaCancelStride);
  for (std::size_t d = 0; d < D; ++d) {
    for (const word_t& token : m_corpus.documents[d].tokens) {
      double mix = 0.0;
      for (const topic_t& t : m_topics) mix += t.theta[d] * t.phi[static_cast<std::size_t>(token.word)];
      sum += std::log(mix);
    }
    cancel.add(m_corpus.documents[d].tokens.size() * m_topics.size());
  }
  return sum;
}

void LDAGibbsModel::sample(bool fixed) {
  // A sum of logs of probabilities is never above 0, so 1.0 marks that no step has been scored
  // yet.
  m_best = 1.0;
  const std::uint64_t V = vocabulary();
  LdaVector<double> p(static_cast<std::size_t>(m_K), 0.0, *m_allocator);
  // a sweep costs tokens x topics: the cancel is polled every few million
  // of those steps, not once per sweep
  KibCancelCounter cancel(kLdaCancelStride);
  const auto sweep = [&] {
    // Polls at least once per sweep, even when the corpus is too small for the counter below to
    // reach its stride.
    kibPollCancel();
    for (std::size_t d = 0; d < m_corpus.documents.size(); ++d) {
      for (word_t& token : m_corpus.documents[d].tokens) sampleTopic(token, false, static_cast<int>(d), V, fixed, p);
      cancel.add(m_corpus.documents[d].tokens.size() * static_cast<std::uint64_t>(m_K));
    }
  };
  int chosenStep = 0;
  const auto evaluate = [&](int step) {
    const double L = computeLogLikelihood(fixed);
    KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Step " << step << ", log likelihood " << L << ".";
    // The second condition accepts the first scored step, which can never exceed the starting 1.0.
    // After that only a strictly better score wins, so on a tie the earlier step stays.
    if (L > m_best || m_best > 0) {
      m_best = L;
      copyTopics(m_topics, m_bestTopics);
      // Taken at the same step as the topics, so the written word assignment belongs to the
      // written distributions.
      m_bestDocuments = m_corpus.documents;
      chosenStep = step;
    }
  };
  KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Burn-in started.";
  for (int i = 0; i < m_burnIn; ++i) sweep();
  KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Burn-in finished.";
  KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Gibbs sampling started.";
  for (int i = 0; i < m_iteration; ++i) {
    sweep();
    const int step = i + 1;
    // With 10 iterations and THIN 3, steps 3, 6 and 9 are scored here and step 10 after the loop.
    // With THIN 20 only that last step is scored, so there is a result even when THIN exceeds
    // ITERATION.
    if (step % m_thinning == 0) evaluate(step);
  }
  if (m_iteration % m_thinning != 0) evaluate(m_iteration);
  KIB_TRACE(TRACE_KIB_LDA_MODEL, 3) << "Information: Gibbs sampling finished, result with best log likelihood "
                                    << m_best << " of step " << chosenStep << " is chosen.";
}

// Makes `to` equal to `from` by assigning into existing topics. Surplus topics are erased and
// missing ones added first, so to[k] is valid for each k.
void LDAGibbsModel::copyTopics(const LdaVector<topic_t>& from, LdaVector<topic_t>& to) const {
  // topic by topic (a copy after the first keeps the vectors' storage),
  // polling the cancel every few million values
  if (to.size() > from.size()) to.erase(to.begin() + static_cast<std::ptrdiff_t>(from.size()), to.end());
  addTopics(to, from.size());
  KibCancelCounter cancel(kLdaCancelStride);
  for (std::size_t k = 0; k < from.size(); ++k) {
    const topic_t& t = from[k];
    cancel.add(t.ndk.size() + t.nkw.size() + t.theta.size() + t.phi.size() + 1);
    to[k] = t;
  }
}

// Only grows the list: topics already there stay untouched, and a count at or below the current
// size adds nothing. The new topics take their memory from m_topicArena, so init() must have made
// it.
void LDAGibbsModel::addTopics(LdaVector<topic_t>& to, std::size_t count) const {
  // each made in place: a copy would take the default resource
  to.reserve(count);
  KibCancelCounter cancel(kLdaCancelStride);
  while (to.size() < count) {
    cancel.add(1);
    to.emplace_back(m_topicArena.get());
  }
}

// Writes K rows per document, with topic k of document d at row d * K + k: for K = 3, document 2
// and topic 1 this is row 7. Documents without tokens get their rows too.
void LDAGibbsModel::outputDocumentTopicDist(KoltCommonObjects::InternalTable* table, const DocIDMap& ids) const {
  ldaCheckIdColumn(table, ids);
  const std::size_t K = m_bestTopics.size();
  const std::uint64_t rows = m_bestDocuments.size() * K;
  table->resize(rows);
  auto* idOut = table->getColumn(0);
  auto* topicOut = table->getColumn(1);
  auto* thetaOut = table->getColumn(2);
  std::uint64_t row = 0;
  KibCancelCounter cancel(kLdaCancelStride);
  for (std::size_t d = 0; d < m_bestDocuments.size(); ++d)
    for (std::size_t k = 0; k < K; ++k, ++row) {
      cancel.add(1);
      if (!ldaSetId(idOut, row, ids, d) || !topicOut->set(row, static_cast<std::int32_t>(k)) ||
          !thetaOut->set(row, m_bestTopics[k].theta[d]))
        ldaWriteFailed();
    }
}

void LDAGibbsModel::outputWordTopicAssignment(KoltCommonObjects::InternalTable* table, const DocIDMap& ids) const {
  ldaCheckIdColumn(table, ids);
  std::uint64_t rows = 0;
  // The rows are counted first because the table is sized before the cells are set. There is one
  // row per token, so a repeated word appears repeatedly and a document without tokens does not
  // appear at all.
  for (const document_t& doc : m_bestDocuments) rows += doc.tokens.size();
  table->resize(rows);
  auto* idOut = table->getColumn(0);
  auto* wordOut = table->getColumn(1);
  auto* topicOut = table->getColumn(2);
  std::uint64_t row = 0;
  KibCancelCounter cancel(kLdaCancelStride);
  for (std::size_t d = 0; d < m_bestDocuments.size(); ++d)
    for (const word_t& token : m_bestDocuments[d].tokens) {
      cancel.add(1);
      if (!ldaSetId(idOut, row, ids, d) || !wordOut->set(row, token.word) || !topicOut->set(row, token.topic))
        ldaWriteFailed();
      ++row;
    }
}

// exp of the negative mean log likelihood per token; lower is better. A likelihood of -6.93 over
// 10 tokens gives exp(0.693), about 2, as if each word were a choice between two equally likely
// ones.
double LDAGibbsModel::perplexity() const {
  std::uint64_t tokens = 0;
  for (const document_t& doc : m_corpus.documents) tokens += doc.tokens.size();
  return std::exp(-m_best / static_cast<double>(tokens));
}

// Appends named rows and counts them in `row`, so the final size follows the options: 9 rows
// without statistics, 12 with them and 13 with the perplexity as well. A new parameter that
// inference should read back also needs a branch in getInputModelParameter.
void LDAGibbsModel::outputGeneralInfo(KoltCommonObjects::InternalTable* table, bool perplexityRow,
                                      bool withStatistics) const {
  auto* names = table->getColumn(0);
  auto* ints = table->getColumn(1);
  auto* doubles = table->getColumn(2);
  auto* texts = table->getColumn(3);
  std::uint64_t row = 0;
  // Once a write fails, the later ones are skipped while `row` still advances, and the error is
  // raised once at the end.
  bool ok = true;
  const auto intRow = [&](const std::string& name, std::int64_t v) {
    ok = ok && names->set(row, std::string_view(name)) && ints->set(row, static_cast<std::int32_t>(v));
    ++row;
  };
  const auto doubleRow = [&](const std::string& name, double v) {
    ok = ok && names->set(row, std::string_view(name)) && doubles->set(row, v);
    ++row;
  };
  intRow(TOPIC_NUMBER, m_K);
  if (withStatistics) {
    intRow(DOCUMENT_NUMBER, static_cast<std::int64_t>(m_bestDocuments.size()));
    intRow(VOCABULARY_SIZE, static_cast<std::int64_t>(vocabulary()));
  }
  intRow(BURN_IN, m_burnIn);
  intRow(THINNING, m_thinning);
  intRow(SEED, m_seed);
  intRow(ITERATION, m_iteration);
  intRow(INIT, m_initMethod);
  doubleRow(ALPHA, m_alpha);
  doubleRow(BETA, m_beta);
  if (withStatistics) doubleRow(LOGLIKELIHOOD, m_best);
  ok = ok && names->set(row, std::string_view(DELIMIT)) && texts->set(row, std::string_view(m_delimit));
  ++row;
  if (withStatistics && perplexityRow) doubleRow(PERPLEXITY, perplexity());
  table->resize(row);
  if (!ok) ldaWriteFailed();
}

void LDAGibbsModel::outputStatistics(KoltCommonObjects::InternalTable* table, bool perplexityRow) const {
  auto* names = table->getColumn(0);
  auto* values = table->getColumn(1);
  bool ok = names->set(0, std::string_view(DOCUMENT_NUMBER)) &&
            values->set(0, static_cast<std::int32_t>(m_bestDocuments.size())) &&
            names->set(1, std::string_view(VOCABULARY_SIZE)) &&
            values->set(1, static_cast<std::int32_t>(vocabulary())) && names->set(2, std::string_view(LOGLIKELIHOOD)) &&
            values->set(2, m_best);
  if (perplexityRow) ok = ok && names->set(3, std::string_view(PERPLEXITY)) && values->set(3, perplexity());
  table->resize(perplexityRow ? 4 : 3);
  if (!ok) ldaWriteFailed();
}

// Writes the document-topic table first, then the optional ones. The column count of `info`
// selects its content: four columns get the general information, two the statistics, and any other
// count is refused. The assignment needs both the table and the parameter that asks for it.
void LDAGibbsModel::getInferenceOutput(KoltCommonObjects::InternalTable* docTopic,
                                       KoltCommonObjects::InternalTable* info, KoltCommonObjects::InternalTable* assign,
                                       const DocIDMap& ids) const {
  TableVerifier verifier("[IS]Id");
  verifier.verify(docTopic);
  outputDocumentTopicDist(docTopic, ids);
  if (info != nullptr) {
    if (info->getColumnCount() == 4) {
      verifier.setRegExp("SIdS");
      verifier.verify(info);
      outputGeneralInfo(info, true, true);
    } else if (info->getColumnCount() == 2) {
      verifier.setRegExp("SS");
      verifier.verify(info);
      outputStatistics(info, true);
    } else {
      KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", info->getName());
    }
  }
  if (m_wordAssignment && assign != nullptr) {
    verifier.setRegExp("[IS]II");
    verifier.verify(assign);
    outputWordTopicAssignment(assign, ids);
  }
}

void LDAGibbsModel::requireMemory(const qtk::allocator& allocator, int K, const data_t& corpus, bool fixed) {
  long double tokens = 0;
  for (const document_t& doc : corpus.documents) tokens += static_cast<long double>(doc.tokens.size());
  const long double D = static_cast<long double>(corpus.documents.size());
  const long double V = static_cast<long double>(corpus.dictionary.size());
  // four vectors per topic over the documents or the words, working and best; the best documents' tokens
  const long double bytes = 64.0L * K * (D + V) + 16.0L * tokens + (fixed ? 8.0L * K * V : 0.0L);
  kibRequireMemory(allocator, bytes, "a topic model of " + std::to_string(K) + " topics");
}

// The dictionary maps words to ids, so this searches it linearly, and the cost of a call grows
// with the vocabulary. An unknown id gives an empty string, not an error.
std::string LDAGibbsModel::getWordFromID(int id) const {
  for (const auto& [word, wordId] : m_corpus.dictionary)
    if (wordId == id) return word;
  return std::string();
}

}  // namespace ZFN_KIB
