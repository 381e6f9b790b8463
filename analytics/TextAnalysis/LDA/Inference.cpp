/*
 * Turns stored model tables and a table of new documents into one run of the Gibbs sampler.
 * execute() fills a parameter_t from the general information, lets the call's parameters override
 * it, reads the dictionary and the probabilities, loads the documents against that dictionary and
 * hands the result to LDAGibbsModel. The order matters, because later steps take their defaults,
 * the dictionary or the token counts from earlier ones. The steps before sampling are static and
 * pass their results by reference, so LDAInferenceStateModel can run the model part once and the
 * document part for each prediction.
 */
#include "TextAnalysis/LDA/Inference.h"

#include <Diagnose/Profiler.h>
#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "TextAnalysis/LDA/Estimate.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// For model tables whose column types are right but whose contents do not fit together. Being
// noreturn, it lets the callers go on without an else branch.
[[noreturn]] void ldaBadModel(const std::string& what) { KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", what); }

// The appended hint sends the user to the model's general information, because the refused value
// does not come from the call's own parameter table.
[[noreturn]] void ldaModelValueInvalid(const std::string& name, const std::string& value) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", name, "APPEND",
            "Check the general information of the model.");
}

}  // namespace

// The type check comes first, so column 0 is known to exist when its row count is read.
void KIBLDAInferenceDriverPop::verifyDataTbl(const KoltCommonObjects::InternalTable* data) {
  TableVerifier("[IS]S").verify(data);
  if (data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", data->getName());
}

// Matches rows by name, so their order does not matter, and rows such as DOCUMENTS or PERPLEXITY
// are passed over. If a name occurs twice, the last value read stands. A missing row leaves the
// field as parameter_t made it, and the checks after the loop then judge that numeric value.
void KIBLDAInferenceDriverPop::getInputModelParameter(const KoltCommonObjects::InternalTable* params,
                                                      const KoltCommonObjects::InternalTable* generalInfo,
                                                      parameter_t& p) {
  TableVerifier verifier("SIdS");
  verifier.verify(params);
  p.initMethod = 0;
  verifier.verify(generalInfo);
  const auto* names = generalInfo->getColumn(0);
  const auto* ints = generalInfo->getColumn(1);
  const auto* doubles = generalInfo->getColumn(2);
  const auto* texts = generalInfo->getColumn(3);
  for (std::uint64_t r = 0; r < generalInfo->size64(); ++r) {
    std::string name;
    if (!names->get(r, name)) continue;
    std::int32_t i = 0;
    double d = 0.0;
    std::string s;
    // get() is part of the condition: if the cell yields no value, the branch is not taken, no
    // later name matches either, and the field keeps what it had.
    if (name == LDAGibbsModel::TOPIC_NUMBER && ints->get(r, i)) {
      p.K = i;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.k = " << i;
    } else if (name == LDAGibbsModel::BURN_IN && ints->get(r, i)) {
      p.burnIn = i;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.brunIn = " << i;
    } else if (name == LDAGibbsModel::THINNING && ints->get(r, i)) {
      p.thinning = i;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.thinning = " << i;
    } else if (name == LDAGibbsModel::SEED && ints->get(r, i)) {
      p.seed = i;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.seed = " << i;
    } else if (name == LDAGibbsModel::ITERATION && ints->get(r, i)) {
      p.iteration = i;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.iteration = " << i;
    } else if (name == LDAGibbsModel::INIT && ints->get(r, i)) {
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "initMethod = " << i;  // read, not used
    } else if (name == LDAGibbsModel::ALPHA && doubles->get(r, d)) {
      p.alpha = d;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.alpha = " << d;
    } else if (name == LDAGibbsModel::BETA && doubles->get(r, d)) {
      p.beta = d;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.beta = " << d;
    } else if (name == LDAGibbsModel::DELIMIT && texts->get(r, s)) {
      p.delimit = s;
      KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "parameter.delimit = " << s;
    }
  }
  // the sampler divides by and indexes with these
  if (p.K < 1) ldaModelValueInvalid(LDAGibbsModel::TOPIC_NUMBER, std::to_string(p.K));
  std::string text;
  // The negated comparison also catches NaN, for which alpha > 0 is false; isfinite then refuses
  // infinity.
  if (!(p.alpha > 0) || !std::isfinite(p.alpha)) {
    convert(p.alpha, text);
    ldaModelValueInvalid(LDAGibbsModel::ALPHA, text);
  }
  if (!(p.beta > 0) || !std::isfinite(p.beta)) {
    convert(p.beta, text);
    ldaModelValueInvalid(LDAGibbsModel::BETA, text);
  }
  // values a call may take as defaults must pass the call's checks
  if (p.burnIn < 0) ldaModelValueInvalid(LDAGibbsModel::BURN_IN, std::to_string(p.burnIn));
  // At least one iteration makes sure that sample() evaluates a step and so has a best result to
  // write. THIN, checked next, is the divisor in step % m_thinning and must not be 0.
  if (p.iteration < 1) ldaModelValueInvalid(LDAGibbsModel::ITERATION, std::to_string(p.iteration));
  if (p.thinning < 1) ldaModelValueInvalid(LDAGibbsModel::THINNING, std::to_string(p.thinning));
  if (p.seed < 0) ldaModelValueInvalid(LDAGibbsModel::SEED, std::to_string(p.seed));
}

// Must run after getInputModelParameter, whose values in p become the defaults. With ITERATION
// 2000 in the model and 500 in the call, p.iteration ends as 500; without the call's value it
// stays 2000. K, alpha and beta are not registered, so a call cannot make them disagree with the
// fixed probabilities.
void KIBLDAInferenceDriverPop::getInputParameter(const KoltCommonObjects::InternalTable* params,
                                                 bool wordAssignmentDefault, parameter_t& p) {
  TableVerifier("SIdS").verify(params);
  p.initMethod = 0;
  KibParameters<int> ip(params);
  ip.registerParameter(LDAGibbsModel::BURN_IN, p.burnIn, new btChecker<int>(0, true));
  ip.registerParameter(LDAGibbsModel::ITERATION, p.iteration, new btChecker<int>(1, true));
  ip.registerParameter(LDAGibbsModel::THINNING, p.thinning, new btChecker<int>(1, true));
  ip.registerParameter(LDAGibbsModel::SEED, p.seed, new btChecker<int>(0, true));
  ip.registerParameter(LDAGibbsModel::INIT, 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter(LDAGibbsModel::OUTPUTWORDASSIGNMENT, wordAssignmentDefault ? 1 : 0,
                       new rangeChecker<int>(0, 1, true, true));
  p.burnIn = ip[LDAGibbsModel::BURN_IN];
  p.iteration = ip[LDAGibbsModel::ITERATION];
  p.thinning = ip[LDAGibbsModel::THINNING];
  p.seed = ip[LDAGibbsModel::SEED];
  p.initMethod = ip[LDAGibbsModel::INIT];
  p.wordAssignment = ip[LDAGibbsModel::OUTPUTWORDASSIGNMENT] == 1;
  KibParameters<qtk::basic_string<char>> sp(params);
  sp.registerParameter(LDAGibbsModel::DELIMIT, qtk::basic_string<char>(p.delimit));
  const auto& delimit = sp[LDAGibbsModel::DELIMIT];
  // Assigned with an explicit length, so a zero byte among the delimiters does not cut the set
  // short.
  p.delimit.assign(delimit.data(), delimit.size());
}

// Builds corpus.dictionary (word to id) and, for each topic, a phi vector indexed by word id. The
// dictionary is read first because its row count R sets the length of those vectors and the range
// of the word ids.
void KIBLDAInferenceDriverPop::readModel(const KoltCommonObjects::InternalTable* topicWord,
                                         const KoltCommonObjects::InternalTable* dictionary, const parameter_t& p,
                                         data_t& corpus, TopicTrainList& fixed) {
  TableVerifier verifier("IS");
  verifier.verify(dictionary);
  verifier.setRegExp("IId");
  verifier.verify(topicWord);
  // With NULL cells refused here, the get() calls below can leave their results unchecked.
  impl_kib::checkNulls(dictionary);
  impl_kib::checkNulls(topicWord);
  const std::uint64_t R = dictionary->size64();
  const std::string range = " (0 to " + std::to_string(R) + " - 1)";
  // the model's work and what it keeps live in the corpus' allocator
  qtk::allocator& allocator = corpus.allocator();
  kibRequireMemory(allocator, static_cast<long double>(R), "the dictionary of " + std::to_string(R) + " words");
  // R rows whose ids lie in 0 to R - 1 without a repeat use each id exactly once, so an id can
  // index phi directly. With R = 3, the ids 0, 2, 1 pass, 0, 2, 2 fail as a repeat and 0, 1, 3
  // fail as out of range.
  LdaVector<char> seen(R, 0, allocator);
  corpus.dictionary.clear();
  for (std::uint64_t r = 0; r < R; ++r) {
    std::int32_t id = -1;
    std::string word;
    dictionary->getColumn(0)->get(r, id);
    dictionary->getColumn(1)->get(r, word);
    if (id < 0 || static_cast<std::uint64_t>(id) >= R)
      ldaBadModel("word id " + std::to_string(id) + " of the dictionary is outside its rows" + range);
    if (seen[static_cast<std::size_t>(id)])
      ldaBadModel("word id " + std::to_string(id) + " occurs twice in the dictionary");
    seen[static_cast<std::size_t>(id)] = true;
    // emplace leaves an existing entry alone and reports false, which reveals a word listed under
    // two ids.
    if (!corpus.dictionary.emplace(word, id).second)
      ldaBadModel("the word '" + word + "' occurs twice in the dictionary");
  }
  // An empty dictionary cannot get through either: if there are topic-word rows, the first one
  // fails below, since no word id is less than R = 0.
  if (topicWord->size64() == 0) ldaBadModel("the topic-word distribution of the model has no rows");
  // The product is formed in long double, so a large K times R cannot wrap around before the
  // memory check sees it.
  kibRequireMemory(allocator, 8.0L * p.K * static_cast<long double>(R),
                   "the topic-word probabilities of " + std::to_string(p.K) + " topics");
  fixed.assign(static_cast<std::size_t>(p.K), topic_train_t(allocator));
  // A topic and word pair without a row keeps probability 0; for a pair given twice, the later row
  // overwrites the earlier one.
  for (topic_train_t& t : fixed) t.phi.assign(R, 0.0);
  for (std::uint64_t r = 0; r < topicWord->size64(); ++r) {
    std::int32_t topic = -1, word = -1;
    double phi = 0.0;
    topicWord->getColumn(0)->get(r, topic);
    topicWord->getColumn(1)->get(r, word);
    topicWord->getColumn(2)->get(r, phi);
    if (topic < 0 || topic >= p.K)
      ldaBadModel("topic id " + std::to_string(topic) + " of the topic-word distribution is outside 0 to " +
                  std::to_string(p.K - 1));
    if (word < 0 || static_cast<std::uint64_t>(word) >= R)
      ldaBadModel("word id " + std::to_string(word) + " of the topic-word distribution is not in the dictionary" +
                  range);
    if (!(phi >= 0) || !std::isfinite(phi)) {
      std::string text;
      convert(phi, text);
      ldaBadModel("probability " + text + " of the topic-word distribution is not a probability");
    }
    fixed[static_cast<std::size_t>(topic)].phi[static_cast<std::size_t>(word)] = phi;
  }
}

// The false argument keeps the dictionary from growing. A new word would get an id past the R
// entries of the fixed phi vectors, and sampling would index outside them.
void KIBLDAInferenceDriverPop::loadInferenceData(const KoltCommonObjects::InternalTable* data, const parameter_t& p,
                                                 data_t& corpus, DocIDMap& ids) {
  ldaLoadDocuments(data, p.delimit, false, corpus, ids);
}

void KIBLDAInferenceDriverPop::execute() {
  Diagnose::ProfilerSection profile("Profiling LDA inference function");
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "Information: KIBLDAInferenceDriverPop::execute() begin";
  verifyDataTbl(m_data);
  parameter_t p;
  getInputModelParameter(m_params, m_generalInfo, p);
  getInputParameter(m_params, m_wordAssignmentDefault, p);
  data_t corpus(m_allocator);
  TopicTrainList fixed(m_allocator);
  readModel(m_topicWord, m_dictionary, p, corpus, fixed);
  DocIDMap ids(m_allocator);
  // The output methods compare this type with the id column of their tables and choose between the
  // integer and the string ids by it.
  ids.idType = ldaNormalisedType(m_data->getColumn(0)->getValueType());
  loadInferenceData(m_data, p, corpus, ids);
  // Runs after loading because the estimate needs the document and token counts. The last argument
  // is false since readModel has already asked for the memory of the fixed probabilities.
  LDAGibbsModel::requireMemory(m_allocator, p.K, corpus, false);
  // The model refers to corpus and fixed and does not own them; both are declared before it and
  // therefore outlive it.
  LDAGibbsModel model(m_allocator, p, corpus, &fixed);
  model.init();
  // init() must come first: a sweep takes each token out of its current topic's counts before
  // drawing a new one. The argument true selects the probabilities in fixed.
  model.sample(true);
  model.getInferenceOutput(m_docTopic, m_infoOut, m_assignment, ids);
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "Information: KIBLDAInferenceDriverPop::execute() end";
}

}  // namespace ZFN_KIB
