// The LDA topic model through the area object: estimation tables and their
// consistency with the sampler's formulas (theta and phi from the counts of
// the word-topic assignment, the log-likelihood from theta and phi), top
// words, inference on the model tables and on the kept model (algorithm 5),
// and malformed model tables refused with errors.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "ErrorOf.h"
#include "TextAnalysis/LDA/Estimate.h"
#include "TextAnalysis/LDA/Inference.h"
#include "frame/KIBObj.h"

namespace lda_test {

using namespace kibtest;

namespace {

std::string head(const std::string& e) {
  const auto end = e.find(']');
  return end == std::string::npos ? e : e.substr(0, end + 1);
}

// Eight rows but seven documents, because id 3 occurs twice, with "dog cat dog mouse" and
// "banana". The tokens are 4 + 3 + 5 + 4 + 3 + 0 + 3 = 22 over six distinct words. The counts 7, 6
// and 22 and the word ids in the tests below come from this table, so a changed text changes them
// too.
TableHandle corpus() {
  return makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6, 7, 3}},
                            {"TEXT",
                             83,
                             {"apple banana apple cherry", "banana cherry banana", "dog cat dog mouse",
                              "cat mouse cat dog", "apple cherry apple", "", "mouse dog cat", "banana"}}});
}

// The output tables of one estimation, created empty with the column layout the entry points
// expect. The tests read them by column position, so the order of the columns matters. The object
// can be run again: later expectations read rows from the start of a table and so rely on each run
// replacing the rows of the one before.
struct Estimate {
  TableHandle dictionary = makeTable("DICTIONARY", {{"WORD_ID", 73, {}}, {"WORD", 83, {}}});
  TableHandle topicWord = makeTable("TW", {{"TOPIC_ID", 73, {}}, {"WORD_ID", 73, {}}, {"P", 100, {}}});
  TableHandle docTopic = makeTable("DT", {{"ID", 73, {}}, {"TOPIC_ID", 73, {}}, {"P", 100, {}}});
  TableHandle info = makeTable("GI", {{"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  TableHandle topWords = makeTable("TOP", {{"TOPIC_ID", 73, {}}, {"WORDS", 83, {}}});
  TableHandle assignment = makeTable("WA", {{"ID", 73, {}}, {"WORD_ID", 73, {}}, {"TOPIC_ID", 73, {}}});
  // Filled only through LDAESTIMATE_ANY; run() does not pass it.
  TableHandle statistics = makeTable("ST", {{"NAME", 83, {}}, {"VALUE", 83, {}}});

  std::string run(const TableHandle& data, const std::vector<ParamRow>& p) {
    CKIB kib;
    TableHandle params = makeParams(p);
    return nonFatal([&] {
      kib.LDAESTIMATE__OVERLOAD_2_6(data, params, dictionary, topicWord, docTopic, info, topWords, assignment);
    });
  }
  // The integer or double value of a general-information row.
  double infoValue(const std::string& name) const {
    // The integer column wins, and the double column is read when the integer cell is null, which
    // doubleAt shows as NaN. TOPICS comes from the first column and ALPHA from the second. A name
    // that is not in the table gives NaN, which compares unequal to everything, so an EXPECT_EQ on
    // a missing row fails.
    for (std::uint64_t r = 0; r < info->size64(); ++r)
      if (textAt(info.get(), 0, r) == name)
        return std::isnan(doubleAt(info, 1, r)) ? doubleAt(info, 2, r) : doubleAt(info, 1, r);
    return NAN;
  }
};

// ALPHA and BETA are fixed here because the formulas checked below repeat them as 0.5 and 0.1;
// changing one side alone breaks the comparison.
std::vector<ParamRow> estimateParams(int topics, int seed, int iterations = 40) {
  return {{"TOPICS", topics, {}, {}}, {"SEED", seed, {}, {}}, {"ITERATION", iterations, {}, {}},
          {"BURNIN", 5, {}, {}},      {"ALPHA", {}, 0.5, {}}, {"BETA", {}, 0.1, {}}};
}

}  // namespace

TEST(LdaWords, SplitAtDelimiterBytes) {
  using V = std::vector<std::string>;
  // Neighbouring and trailing delimiters yield no empty words: "a,,b," gives two words, not four.
  EXPECT_EQ(ZFN_KIB::ldaSplitWords("a,,b,", ","), (V{"a", "b"}));
  EXPECT_EQ(ZFN_KIB::ldaSplitWords("a b,c", " ,"), (V{"a", "b", "c"}));
  // A text made of delimiters alone gives an empty list, the same outcome as an empty text in the
  // corpus.
  EXPECT_EQ(ZFN_KIB::ldaSplitWords(" ,", " ,"), V{});
  // With no delimiter bytes nothing can split, so the whole text is one word. Upper and lower case
  // are kept as they stand.
  EXPECT_EQ(ZFN_KIB::ldaSplitWords("Ab ab", ""), V{"Ab ab"});
  EXPECT_EQ(ZFN_KIB::ldaSplitWords("Ab ab", " "), (V{"Ab", "ab"}));
}

TEST(LdaEstimate, TablesAgreeWithTheSamplersFormulas) {
  Estimate e;
  ASSERT_EQ(e.run(corpus(), estimateParams(2, 11)), "<none>");
  // Topics, distinct words and documents. The result tables are addressed with them:
  // document-topic row d * K + k and K * V topic-word rows.
  const std::size_t K = 2, V = 6, D = 7;
  // dictionary in byte order of the words, ids by first appearance
  ASSERT_EQ(e.dictionary->size64(), V);
  const std::vector<std::string> sorted{"apple", "banana", "cat", "cherry", "dog", "mouse"};
  // Ids follow the order of reading, so "dog" is 3 and "cat" is 4, although "cat" sorts first. The
  // rows are sorted by word, which makes the id column read 0, 1, 4, 2, 3, 5.
  const std::map<std::string, int> firstSeen{{"apple", 0}, {"banana", 1}, {"cherry", 2},
                                             {"dog", 3},   {"cat", 4},    {"mouse", 5}};
  for (std::size_t r = 0; r < V; ++r) {
    EXPECT_EQ(textAt(e.dictionary.get(), 1, r), sorted[r]);
    EXPECT_EQ(doubleAt(e.dictionary, 0, r), firstSeen.at(sorted[r]));
  }
  ASSERT_EQ(e.topicWord->size64(), K * V);
  ASSERT_EQ(e.docTopic->size64(), D * K);
  // the two rows of id 3 form one document; the empty text is a document without tokens
  EXPECT_EQ(doubleAt(e.docTopic, 0, 2 * K), 3.0);
  // Without tokens only the prior is left: (0 + 0.5) / (0 + 2 * 0.5) = 0.5 for both topics.
  EXPECT_EQ(doubleAt(e.docTopic, 2, 5 * K), 0.5);
  EXPECT_EQ(doubleAt(e.docTopic, 2, 5 * K + 1), 0.5);

  // counts of the best sample from its word-topic assignment
  std::vector<std::vector<double>> ndk(D, std::vector<double>(K, 0)), nkw(K, std::vector<double>(V, 0));
  std::vector<double> nk(K, 0), nd(D, 0);
  std::map<int, std::size_t> docIndex;  // document id -> index, from the document-topic rows
  // Each document fills K neighbouring rows, so row d * K holds its id. The map is needed because
  // the assignment table names documents by id, while the count arrays are indexed from 0.
  for (std::size_t d = 0; d < D; ++d) docIndex[static_cast<int>(doubleAt(e.docTopic, 0, d * K))] = d;
  // Each assignment row is one token and raises four counters: topic in document, word in topic,
  // tokens of the topic and tokens of the document. at() throws for an id that the document-topic
  // table does not hold.
  for (std::uint64_t r = 0; r < e.assignment->size64(); ++r) {
    const std::size_t d = docIndex.at(static_cast<int>(doubleAt(e.assignment, 0, r)));
    const auto w = static_cast<std::size_t>(doubleAt(e.assignment, 1, r));
    const auto k = static_cast<std::size_t>(doubleAt(e.assignment, 2, r));
    ndk[d][k] += 1;
    nkw[k][w] += 1;
    nk[k] += 1;
    nd[d] += 1;
  }
  EXPECT_EQ(e.assignment->size64(), 22u);  // tokens
  const double alpha = 0.5, beta = 0.1;
  std::vector<std::vector<double>> theta(D, std::vector<double>(K)), phi(K, std::vector<double>(V));
  for (std::uint64_t r = 0; r < e.topicWord->size64(); ++r) {
    const auto k = static_cast<std::size_t>(doubleAt(e.topicWord, 0, r));
    const auto w = static_cast<std::size_t>(doubleAt(e.topicWord, 1, r));
    phi[k][w] = doubleAt(e.topicWord, 2, r);
    // The smoothed share of word w in topic k. The denominator adds beta once per word, 6 * 0.1 =
    // 0.6, so the shares of a topic sum to 1 and a word never assigned to it still keeps a
    // positive probability.
    EXPECT_NEAR(phi[k][w], (nkw[k][w] + beta) / (nk[k] + V * beta), 1e-15);
  }
  for (std::uint64_t r = 0; r < e.docTopic->size64(); ++r) {
    // Splits the row number back into document and topic: row 5 is document index 2, topic 1.
    const std::size_t d = r / K, k = r % K;
    theta[d][k] = doubleAt(e.docTopic, 2, r);
    // The same smoothing per document. The first document has 4 tokens; if all of them sat in one
    // topic, that topic would get (4 + 0.5) / (4 + 1) = 0.9 and the other 0.1.
    EXPECT_NEAR(theta[d][k], (ndk[d][k] + alpha) / (nd[d] + K * alpha), 1e-15) << r;
  }
  // the log-likelihood of the best sample from theta and phi
  double ll = 0;
  // A second pass over the tokens, since theta and phi must be complete first. The topic assigned
  // to a token is not used here: its likelihood sums over both topics, and a word that occurs
  // twice in a document counts twice.
  for (std::uint64_t r = 0; r < e.assignment->size64(); ++r) {
    const std::size_t d = docIndex.at(static_cast<int>(doubleAt(e.assignment, 0, r)));
    const auto w = static_cast<std::size_t>(doubleAt(e.assignment, 1, r));
    ll += std::log(theta[d][0] * phi[0][w] + theta[d][1] * phi[1][w]);
  }
  // The tolerance is relative to the size of the sum, because rounding errors grow with the 22
  // logarithms added.
  EXPECT_NEAR(e.infoValue("LOG_LIKELIHOOD"), ll, 1e-12 * std::fabs(ll));
  EXPECT_EQ(e.infoValue("TOPICS"), 2);
  EXPECT_EQ(e.infoValue("DOCUMENTS"), 7);
  EXPECT_EQ(e.infoValue("VOCABULARY_SIZE"), 6);
  EXPECT_EQ(e.infoValue("SEED"), 11);
  EXPECT_EQ(e.infoValue("ALPHA"), 0.5);
  EXPECT_EQ(textAt(e.info.get(), 0, 0), "TOPICS");
  EXPECT_EQ(textAt(e.info.get(), 3, e.info->size64() - 1), " ");  // DELIMIT last, no PERPLEXITY
  // Neither MAX_TOP_WORDS nor THRESHOLD_TOP_WORDS was given, so no top words are written.
  EXPECT_EQ(e.topWords->size64(), 0u);

  // the same seed gives the same model; ALPHA defaults to 50 / TOPICS
  Estimate again;
  // Run in a second object so that the tables of the first stay available for the comparison,
  // which is exact and not within a tolerance.
  ASSERT_EQ(again.run(corpus(), estimateParams(2, 11)), "<none>");
  for (std::uint64_t r = 0; r < e.topicWord->size64(); ++r)
    EXPECT_EQ(doubleAt(e.topicWord, 2, r), doubleAt(again.topicWord, 2, r));
  // With 4 topics and no ALPHA the default is 50 / 4 = 12.5. infoValue returns the first matching
  // row, so this also needs the 0.5 of the previous run to be gone.
  ASSERT_EQ(again.run(corpus(), {{"TOPICS", 4, {}, {}}, {"SEED", 1, {}, {}}, {"ITERATION", 3, {}, {}}}), "<none>");
  EXPECT_EQ(again.infoValue("ALPHA"), 12.5);
}

TEST(LdaEstimate, TopWordsStatisticsAndErrors) {
  Estimate e;
  auto p = estimateParams(2, 5);
  p.push_back({"MAX_TOP_WORDS", 3, {}, {}});
  ASSERT_EQ(e.run(corpus(), p), "<none>");
  ASSERT_EQ(e.topWords->size64(), 2u);
  std::map<std::string, int> ids;
  // The dictionary is sorted by word, not by id, so a map from word to id is needed to find a
  // word's probability.
  for (std::uint64_t r = 0; r < e.dictionary->size64(); ++r)
    ids[textAt(e.dictionary.get(), 1, r)] = static_cast<int>(doubleAt(e.dictionary, 0, r));
  for (int t = 0; t < 2; ++t) {
    const auto words = ZFN_KIB::ldaSplitWords(textAt(e.topWords.get(), 1, t), " ");
    ASSERT_EQ(words.size(), 3u);
    // most probable first, and no word outside the list more probable than the last
    double last = 2;
    for (const auto& w : words) {
      // Topic-word rows run topic by topic with six words each, in id order: "cherry" (id 2) of
      // topic 1 is row 1 * 6 + 2 = 8. Starting from 2, which exceeds any probability, lets the
      // first word pass.
      const double p = doubleAt(e.topicWord, 2, t * 6 + ids[w]);
      EXPECT_LE(p, last);
      last = p;
    }
    for (const auto& [w, id] : ids)
      if (std::find(words.begin(), words.end(), w) == words.end()) {
        EXPECT_LE(doubleAt(e.topicWord, 2, t * 6 + id), last);
      }
  }
  // Replaces MAX_TOP_WORDS, the last entry, with a probability limit. The two ways of choosing top
  // words exclude each other, and the combination added further down is refused.
  p.back() = {"THRESHOLD_TOP_WORDS", {}, 0.2, {}};
  ASSERT_EQ(e.run(corpus(), p), "<none>");
  // The seed and the other settings are unchanged, so the word ids collected from the first run
  // still hold.
  for (int t = 0; t < 2; ++t)
    for (const auto& w : ZFN_KIB::ldaSplitWords(textAt(e.topWords.get(), 1, t), " "))
      EXPECT_GE(doubleAt(e.topicWord, 2, t * 6 + ids[w]), 0.2);
  p.push_back({"MAX_TOP_WORDS", 3, {}, {}});
  EXPECT_EQ(head(e.run(corpus(), p)), "KIB error[73001013]");

  // LDAESTIMATE_ANY: statistics rows, no word assignment unless asked for
  CKIB kib;
  TableHandle params = makeParams(estimateParams(2, 5, 10));
  Estimate any;
  ASSERT_EQ(nonFatal([&] {
              kib.LDAESTIMATE_ANY(corpus(), params, any.docTopic, any.assignment, any.topWords, any.topicWord,
                                  any.dictionary, any.statistics, any.info);
            }),
            "<none>");
  // This form leaves the assignment empty by default, unlike the form behind run(), which wrote
  // one row per token.
  EXPECT_EQ(any.assignment->size64(), 0u);
  ASSERT_EQ(any.statistics->size64(), 3u);
  EXPECT_EQ(textAt(any.statistics.get(), 0, 2), "LOG_LIKELIHOOD");
  EXPECT_TRUE(std::isnan(any.infoValue("LOG_LIKELIHOOD")));  // the statistics hold it

  // Runs the sample corpus with the given parameters and keeps only the error code. The refusals
  // below differ in one setting each.
  const auto err = [&](const std::vector<ParamRow>& q) { return head(e.run(corpus(), q)); };
  // A missing TOPICS has a code of its own; the values out of range that follow share another.
  EXPECT_EQ(err({{"SEED", 1, {}, {}}}), "KIB error[73001041]");
  EXPECT_EQ(err({{"TOPICS", 0, {}, {}}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"TOPICS", 2, {}, {}}, {"ALPHA", {}, 0.0, {}}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"TOPICS", 2, {}, {}}, {"THIN", 0, {}, {}}}), "KIB error[73001043]");
  EXPECT_EQ(err({{"TOPICS", 2, {}, {}}, {"THRESHOLD_TOP_WORDS", {}, 1.5, {}}}), "KIB error[73001043]");
  // Three faults in the data table, each with its own code: no rows, a null document id, and an id
  // column of type 100, where the other tests use 73 or 83.
  EXPECT_EQ(head(e.run(makeTable("DATA", {{"ID", 73, {}}, {"TEXT", 83, {}}}), {{"TOPICS", 2, {}, {}}})),
            "KIB error[73001021]");
  EXPECT_EQ(
      head(e.run(makeTable("DATA", {{"ID", 73, {1, Cell()}}, {"TEXT", 83, {"a", "b"}}}), {{"TOPICS", 2, {}, {}}})),
      "KIB error[73001020]");
  EXPECT_EQ(head(e.run(makeTable("DATA", {{"ID", 100, {1.0}}, {"TEXT", 83, {"a"}}}), {{"TOPICS", 2, {}, {}}})),
            "KIB error[73001022]");
}

namespace {

// Output tables of one inference. The id columns have type 83 here because they must match the
// document ids of newDocuments(), which are texts and not integers.
struct Inference {
  TableHandle docTopic = makeTable("DT", {{"ID", 83, {}}, {"TOPIC_ID", 73, {}}, {"P", 100, {}}});
  TableHandle assignment = makeTable("WA", {{"ID", 83, {}}, {"WORD_ID", 73, {}}, {"TOPIC_ID", 73, {}}});
  TableHandle statistics = makeTable("ST", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
};

// Six words but five usable tokens: "zebra" does not occur in the training corpus, so document "z"
// ends up empty.
TableHandle newDocuments() {
  return makeTable("NEW", {{"DOC", 83, {"x", "y", "z"}}, {"TEXT", 83, {"apple apple cherry", "cat dog", "zebra"}}});
}

}  // namespace

// Fixture for calls that may keep a model under a STATE_ID. Such a model outlives the call that
// made it, so the states are cleared after each test to keep one test from finding the model of
// another.
class LdaInference : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

TEST_F(LdaInference, ModelTablesAndKeptModelAgree) {
  Estimate model;
  ASSERT_EQ(model.run(corpus(), estimateParams(2, 7)), "<none>");
  // The seed and iteration count must be the same for all four inferences below, since their
  // results are compared for equality.
  const TableHandle params = makeParams({{"SEED", 3, {}, {}}, {"ITERATION", 30, {}, {}}});
  Inference direct;
  ASSERT_EQ(nonFatal([&] {
              // This form takes the parameters second and the statistics before the assignment.
              // LDAINFERENCE_ANY takes the parameters fifth and the assignment before the
              // statistics, so the argument lists cannot be copied from one to the other.
              kib.LDAINFERENCE__OVERLOAD_5_3(newDocuments(), params, model.topicWord, model.dictionary, model.info,
                                             direct.docTopic, direct.statistics, direct.assignment);
            }),
            "<none>");
  ASSERT_EQ(direct.docTopic->size64(), 6u);
  // "zebra" is not in the dictionary: no tokens, theta 1 / K
  EXPECT_EQ(doubleAt(direct.docTopic, 2, 4), 0.5);
  EXPECT_EQ(direct.assignment->size64(), 5u);  // written by default in this layout
  ASSERT_EQ(direct.statistics->size64(), 4u);
  EXPECT_EQ(textAt(direct.statistics.get(), 0, 3), "PERPLEXITY");
  // the apple document leans to the topic where apple is more probable
  const double appleTopic0 = doubleAt(model.topicWord, 2, 0), appleTopic1 = doubleAt(model.topicWord, 2, 6);
  EXPECT_EQ(doubleAt(direct.docTopic, 2, 0) > doubleAt(direct.docTopic, 2, 1), appleTopic0 > appleTopic1);

  // the kept model: made under STATE_ID from the model tables, then used with an empty topic-word table
  const TableHandle keep = makeParams({{"SEED", 3, {}, {}},
                                       {"ITERATION", 30, {}, {}},
                                       {"STATE_ID", {}, {}, "LDA_TEST_1"},
                                       {"OUTPUT_WORD_ASSIGNMENT", 1, {}, {}}});
  Inference kept;
  // the kept model makes its driver's node "KibLDAInference" and keeps it
  std::string keptError;
  std::vector<zfnhost::test::AllocatorRecord> keptReport;
  // the kept model's steps are also lines on the host's standard output
  const std::string keptLines = zfntest::standardOutputOf([&] {
    keptReport = zfntest::allocatorReportOf([&] {
      keptError = nonFatal([&] {
        kib.LDAINFERENCE_ANY(newDocuments(), model.topicWord, model.dictionary, model.info, keep, kept.docTopic,
                             kept.assignment, kept.statistics);
      });
    });
  });
  ASSERT_EQ(keptError, "<none>");
  // The whole output is compared, so both the steps and their order are fixed: the state is made
  // from the tables first and then used to predict, all in one call.
  EXPECT_EQ(keptLines,
            "LDAInferenceStateModel::process BEGIN\nLDAInferenceStateModel::process END\n"
            "LDAInferenceWithStateModel::predict BEGIN\nLDAInferenceWithStateModel::predict END\n");
  EXPECT_TRUE(zfntest::holdsBytes(keptReport, "KibLDAInference"));
  const TableHandle emptyTopicWord = makeTable("TW", {{"TOPIC_ID", 73, {}}, {"WORD_ID", 73, {}}, {"P", 100, {}}});
  Inference again;
  ASSERT_EQ(nonFatal([&] {
              // The same STATE_ID finds the model kept by the call before, so the order of these
              // two calls matters. The topic-word probabilities can only come from the state, as
              // the table passed is empty.
              kib.LDAINFERENCE_ANY(newDocuments(), emptyTopicWord, model.dictionary, model.info, keep, again.docTopic,
                                   again.assignment, again.statistics);
            }),
            "<none>");
  Inference tablePath;
  // The same settings without STATE_ID, which makes LDAINFERENCE_ANY work from the model tables
  // directly.
  const TableHandle tableParams =
      makeParams({{"SEED", 3, {}, {}}, {"ITERATION", 30, {}, {}}, {"OUTPUT_WORD_ASSIGNMENT", 1, {}, {}}});
  ASSERT_EQ(nonFatal([&] {
              kib.LDAINFERENCE_ANY(newDocuments(), model.topicWord, model.dictionary, model.info, tableParams,
                                   tablePath.docTopic, tablePath.assignment, tablePath.statistics);
            }),
            "<none>");
  // All ways must give identical numbers, not merely close ones: tables through either form, a
  // state just made, and a state used again.
  for (std::uint64_t r = 0; r < direct.docTopic->size64(); ++r) {
    EXPECT_EQ(doubleAt(kept.docTopic, 2, r), doubleAt(direct.docTopic, 2, r)) << r;
    EXPECT_EQ(doubleAt(again.docTopic, 2, r), doubleAt(direct.docTopic, 2, r)) << r;
    EXPECT_EQ(doubleAt(tablePath.docTopic, 2, r), doubleAt(direct.docTopic, 2, r)) << r;
  }
  EXPECT_EQ(kept.assignment->size64(), 5u);
  EXPECT_EQ(textAt(kept.statistics.get(), 0, 3), "PERPLEXITY");
  // an empty topic-word table without STATE_ID
  Inference none;
  EXPECT_NE(nonFatal([&] {
              kib.LDAINFERENCE_ANY(newDocuments(), emptyTopicWord, model.dictionary, model.info, tableParams,
                                   none.docTopic, none.assignment, none.statistics);
            }).find("state ID is not provided"),
            std::string::npos);
}

TEST_F(LdaInference, MalformedModelsAreRefused) {
  Estimate model;
  ASSERT_EQ(model.run(corpus(), estimateParams(2, 7, 5)), "<none>");
  const auto infer = [&](const TableHandle& topicWord, const TableHandle& dictionary, const TableHandle& info) {
    Inference out;
    const TableHandle params = makeParams({{"SEED", 1, {}, {}}, {"ITERATION", 2, {}, {}}});
    return nonFatal([&] { kib.LDAINFERENCE(newDocuments(), params, topicWord, dictionary, info, out.docTopic); });
  };
  // Builds a topic-word table from its three columns. The names differ from those of Estimate, and
  // the table is still accepted, so columns are recognised by position and type.
  const auto tw = [](std::vector<Cell> t, std::vector<Cell> w, std::vector<Cell> p) {
    return makeTable("TW", {{"T", 73, std::move(t)}, {"W", 73, std::move(w)}, {"P", 100, std::move(p)}});
  };
  const auto dict = [](std::vector<Cell> id, std::vector<Cell> word) {
    return makeTable("DICT", {{"ID", 73, std::move(id)}, {"WORD", 83, std::move(word)}});
  };
  // The three general-information rows that are enough for a model to be accepted. TOPICS stands
  // in the integer column and the two priors in the double column, with null in the cells not
  // used.
  const auto gi = [](int topics, double alpha) {
    return makeTable("GI", {{"NAME", 83, {"TOPICS", "ALPHA", "BETA"}},
                            {"I", 73, {topics, Cell(), Cell()}},
                            {"D", 100, {Cell(), alpha, 0.1}},
                            {"S", 83, {Cell(), Cell(), Cell()}}});
  };
  // A smallest valid model of two topics and two words, with probabilities that sum to 1 per
  // topic. It has to pass first; otherwise the refusals below could stem from the base tables and
  // not from the fault each one puts in.
  const TableHandle goodDict = dict({0, 1}, {"apple", "cat"});
  const TableHandle goodTw = tw({0, 0, 1, 1}, {0, 1, 0, 1}, {0.9, 0.1, 0.2, 0.8});
  EXPECT_EQ(infer(goodTw, goodDict, gi(2, 0.5)), "<none>");
  EXPECT_EQ(infer(model.topicWord, model.dictionary, model.info), "<none>");
  // Ids count from 0, so with two topics the valid ones are 0 and 1, and 2 is the first one too
  // high.
  EXPECT_NE(infer(tw({0, 2}, {0, 1}, {0.5, 0.5}), goodDict, gi(2, 0.5)).find("topic id 2"), std::string::npos);
  EXPECT_NE(infer(tw({0, 0}, {0, 7}, {0.5, 0.5}), goodDict, gi(2, 0.5)).find("word id 7"), std::string::npos);
  // A negative id needs its own case: turned into an unsigned index it would become a huge number.
  EXPECT_NE(infer(tw({0, -1}, {0, 1}, {0.5, 0.5}), goodDict, gi(2, 0.5)).find("topic id -1"), std::string::npos);
  // Two dictionary rows allow the word ids 0 and 1 only. An id of 5 leaves a gap and is refused
  // even though it is unique.
  EXPECT_NE(infer(goodTw, dict({0, 5}, {"apple", "cat"}), gi(2, 0.5)).find("word id 5"), std::string::npos);
  // Neither an id nor a word may repeat, since each has to lead to exactly one counterpart.
  EXPECT_NE(infer(goodTw, dict({0, 0}, {"apple", "cat"}), gi(2, 0.5)).find("occurs twice"), std::string::npos);
  EXPECT_NE(infer(goodTw, dict({0, 1}, {"apple", "apple"}), gi(2, 0.5)).find("occurs twice"), std::string::npos);
  EXPECT_NE(infer(tw({0, 1}, {0, 1}, {-0.5, 0.5}), goodDict, gi(2, 0.5)).find("not a probability"), std::string::npos);
  EXPECT_NE(infer(tw({}, {}, {}), goodDict, gi(2, 0.5)).find("no rows"), std::string::npos);
  EXPECT_EQ(head(infer(goodTw, goodDict, gi(0, 0.5))), "KIB error[73001043]");
  EXPECT_EQ(head(infer(goodTw, goodDict, gi(2, 0.0))), "KIB error[73001043]");
  EXPECT_EQ(head(infer(tw({0, Cell()}, {0, 1}, {0.5, 0.5}), goodDict, gi(2, 0.5))), "KIB error[73001020]");
  // The right columns in the wrong order: the text column stands where the id is expected, and the
  // type check reports it.
  EXPECT_EQ(head(infer(goodTw, makeTable("DICT", {{"WORD", 83, {"a"}}, {"ID", 73, {0}}}), gi(2, 0.5))),
            "KIB error[73001022]");
  // the kept model refuses the same tables when the state is made
  Inference out;
  // A STATE_ID not used elsewhere, so the call has to build the state from the tables and cannot
  // pick up a kept model.
  const TableHandle keep = makeParams({{"STATE_ID", {}, {}, "LDA_TEST_BAD"}});
  EXPECT_NE(nonFatal([&] {
              kib.LDAINFERENCE_ANY(newDocuments(), tw({0, 3}, {0, 1}, {0.5, 0.5}), goodDict, gi(2, 0.5), keep,
                                   out.docTopic, out.assignment, out.statistics);
            }).find("topic id 3"),
            std::string::npos);
}

// The corpus records (documents, tokens, dictionary) and the document ids
// are held by the allocator they are made with.
TEST(LdaEstimate, CorpusIsHeldByItsAllocator) {
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("LdaCorpus", options);
  {
    ZFN_KIB::data_t docs(*node);
    ZFN_KIB::DocIDMap ids(*node);
    const TableHandle data = corpus();
    ZFN_KIB::ldaLoadDocuments(data.get(), " ", true, docs, ids);
    ASSERT_EQ(docs.documents.size(), 7u);  // id 3 twice: one document
    EXPECT_EQ(docs.dictionary.size(), 6u);
    std::uint64_t tokens = 0;
    for (const auto& d : docs.documents) tokens += d.tokens.size();
    EXPECT_EQ(tokens, 22u);
    // A lower bound only: 22 token records and 7 document records must be counted on this node,
    // while the dictionary, the ids and spare capacity may add more.
    EXPECT_GE(node->bytes_in_use(), tokens * sizeof(ZFN_KIB::word_t) + 7 * sizeof(ZFN_KIB::document_t));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

// Reading a model asks the corpus' allocator for the topic-word
// probabilities before it takes them, and keeps them there beside the
// dictionary: a node that holds the dictionary but not the probabilities
// refuses the read with the memory error.
TEST(LdaKeptModel, ModelReadAsksTheCorpusAllocator) {
  // Large enough for the probabilities to outweigh the dictionary: 50 topics of 100 words make
  // 5000 values, or 40000 bytes as doubles.
  constexpr int words = 100, topics = 50;
  std::vector<Cell> id, word, t, w, pr;
  for (int i = 0; i < words; ++i) {
    id.push_back(i);
    // Every word is distinct, as a repeated word would be refused before any memory is asked for.
    word.push_back(Cell("w" + std::to_string(i)));
  }
  for (int k = 0; k < topics; ++k)
    for (int i = 0; i < words; ++i) {
      t.push_back(k);
      w.push_back(i);
      pr.push_back(1.0 / words);
    }
  const TableHandle dictionary = makeTable("DICT", {{"ID", 73, id}, {"WORD", 83, word}});
  const TableHandle topicWord = makeTable("TW", {{"T", 73, t}, {"W", 73, w}, {"P", 100, pr}});
  ZFN_KIB::parameter_t p;
  // readModel is called directly here, without a general-information table, so the topic count has
  // to be set by hand.
  p.K = topics;
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("LdaKeptModel", options);
  {
    ZFN_KIB::data_t corpus(*node);
    ZFN_KIB::TopicTrainList fixed(*node);
    ZFN_KIB::KIBLDAInferenceDriverPop::readModel(topicWord.get(), dictionary.get(), p, corpus, fixed);
    ASSERT_EQ(fixed.size(), static_cast<std::size_t>(topics));
    // Exact equality is meant: the probability is stored as read, at the place given by its topic
    // and word id.
    EXPECT_EQ(fixed[7].phi[3], 1.0 / words);
    // the probabilities (50 x 100 doubles) and their list
    EXPECT_GE(node->bytes_in_use(), 8u * topics * words + topics * sizeof(ZFN_KIB::topic_train_t));
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
  // 20000 bytes lie below the 40000 that the probabilities need. The check for 0 bytes just before
  // makes sure that the whole limit is available to the second read.
  node->set_limit(20000);
  ZFN_KIB::data_t corpus(*node);
  ZFN_KIB::TopicTrainList fixed(*node);
  const std::string text = kibtest::textOf(
      [&] { ZFN_KIB::KIBLDAInferenceDriverPop::readModel(topicWord.get(), dictionary.get(), p, corpus, fixed); });
  // The message names what was asked for, which shows that the refusal came from the request for
  // the probabilities and not from reading the dictionary.
  EXPECT_NE(text.find("the topic-word probabilities of 50 topics"), std::string::npos) << text;
  node->set_limit(0);
}

}  // namespace lda_test
