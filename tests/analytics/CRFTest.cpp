// Conditional random fields: UTF-8 text functions, word shapes and feature
// templates; the objective, log Z, log-likelihoods, gradient and Viterbi
// labels against a numpy enumeration of all label sequences
// (CRFNumpyFixtures.inc from CRFFixtures.py); training and labelling
// through CRF_ANY and CRF_PREDICT_ANY (model table and kept model), the
// model text, its checks and the parameter errors.
#include <algorithm>
#include <set>

#include <json/json.h>

#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFCliqueSet.h"
#include "Classification/CRF/CRFData.h"
#include "Classification/CRF/CRFMeta.h"
#include "Classification/CRF/CRFPrediction.h"
#include "Classification/CRF/CRFString.h"
#include "Classification/CRF/CRFTraining.h"
#include "Classification/CRF/CRFWordShape.h"
#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Optimization/Convergence.h"
#include "frame/KIBObj.h"
#include "services/kibCommonFunction.h"
#include <ZFN/ZFNBase.h>
#include <qtk/allocator.h>
#include <zfnhost/TestHooks.h>

namespace crf_test {

using namespace kibtest;
using namespace ZFN_KIB::CRF;

#include "CRFNumpyFixtures.inc"

namespace {

TEST(CRFText, Utf8CharactersAndCase) {
  // The u-umlaut takes two bytes, so this string has 7 bytes but 6 characters. The lengths and
  // positions below count characters: sub_str at 1 for 1 returns both bytes of the umlaut.
  const std::string mueller = "M\xC3\xBCller";
  EXPECT_EQ(CRFString::str_len(mueller), 6);
  EXPECT_EQ(CRFString::sub_str(mueller, 1, 1), "\xC3\xBC");
  // A start just past the end gives an empty string, and a count that runs past the end is cut to
  // what is left, so from "abc" 10 characters at 1 give "bc".
  EXPECT_EQ(CRFString::sub_str("abc", 3, 1), "");
  EXPECT_EQ(CRFString::sub_str("abc", 1, 10), "bc");
  // The two case tests are not mirror images. Sharp s is not lower case although o-umlaut is, and
  // ASCII "A" is not upper case although "a" is lower. Code that needs ASCII capitals cannot rely
  // on is_upper alone.
  EXPECT_FALSE(CRFString::is_lower("\xC3\x9F"));
  EXPECT_TRUE(CRFString::is_lower("a"));
  EXPECT_TRUE(CRFString::is_lower("\xC3\xB6"));
  EXPECT_FALSE(CRFString::is_upper("A"));
  EXPECT_TRUE(CRFString::is_upper("\xC3\x9C"));
  // The literal is split because a hex escape takes all the hex digits that follow it. Unsplit,
  // the B and E of "BER" would be read as part of \x9C.
  std::string upper =
      "\xC3\x9C"
      "BER";
  // The conversion works in place and covers both ASCII and two-byte letters: C3 9C becomes C3 BC
  // and "BER" becomes "ber". The byte length stays 5.
  WordFormClassifier::convertLower(upper);
  EXPECT_EQ(upper,
            "\xC3\xBC"
            "ber");
}

// The order of the cases is part of the test. The first "The" has no k because "the" has not
// passed yet, while "abc" gets its k at once, so a word is entered before its own shape is
// finished. After "the" has passed, the second "The" becomes "Xxxk". Moving a row can therefore
// change the shapes expected of later rows.
TEST(CRFText, WordShapesInOrder) {
  // Word, shape; the known lower-case words grow as the words pass.
  const std::vector<std::pair<std::string, std::string>> cases = {{"The", "Xxx"},
                                                                  {"abc", "xxxk"},
                                                                  {"the", "xxxk"},
                                                                  {"The", "Xxxk"},
                                                                  {"2019", "dddd"},
                                                                  {"A1-B2", "Xd-Xd"},
                                                                  {"Hello", "Xxxxx"},
                                                                  {"hello", "xxxxxk"},
                                                                  {"Hello", "Xxxxxk"},
                                                                  {"McDonald's", "XxXx'x"},
                                                                  {"beta", "g"},
                                                                  {"tau", "g"},
                                                                  {"Beta", "Xxxxk"},
                                                                  {"alphabetic", "gxxx"},
                                                                  {"\xC3\xBC"
                                                                   "ber",
                                                                   "xxxxk"},
                                                                  {"\xC3\x9C"
                                                                   "ber",
                                                                   "Xxxxk"},
                                                                  {"caf\xC3\xA9", "xxx\xC3\xA9"},
                                                                  {"", ""}};
  std::vector<std::string> words, shapes;
  for (const auto& c : cases) words.push_back(c.first);
  KnownWords known;
  // One call handles the whole list, and known is both read and extended on the way. The shapes
  // come back in the order of the words, one for each, with an empty shape for the empty word.
  WordFormClassifier::wordForm(words, known, shapes);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shapes[i], cases[i].second) << "word " << cases[i].first;
  // Lower-case words are stored as written. The empty word is not entered, and a capitalised word
  // such as "The" is only looked up, not added.
  EXPECT_EQ(known.count(""), 0u);
  EXPECT_EQ(known.count("abc"), 1u);
  EXPECT_EQ(known.count("The"), 0u);
}

// Builds a one-document CRFData by hand. With shapes false the word forms stay empty strings,
// which is why some templates below come out with nothing in front of their suffix.
CRFData oneDocument(const std::vector<std::string>& words, bool shapes) {
  CRFData d;
  d.words.emplace_back(words.begin(), words.end());
  // The word forms need as many entries as there are words, since both lists are read by token
  // position. This creates that many empty strings.
  d.wordForms.emplace_back(words.size());
  d.docCount = 1;
  if (shapes) {
    CRFArgs a;
    d.wordForm(a);
  }
  return d;
}

TEST(CRFTemplates, NodeAndEdgeStrings) {
  const CRFData d = oneDocument({"in", "Paris"}, true);
  CRFArgs a;
  // N-grams are cut from the word with its end marks, "<Paris>", which is 7 characters long.
  // Lengths 2 to 6 are used, so the prefixes run from "<P" to "<Paris" and the suffixes from
  // "Paris>" down to "s>". The full 7 characters exceed the limit and do not appear.
  a.maxNGramLength = 6;
  a.disJunctionWidth = 1;
  std::array<std::vector<std::string>, 2> lists;
  // Token 1 of document 0 is "Paris", the last word. Its next word and next shape are therefore
  // empty, which gives "-NW", "-NTYPE" and "-DISJN". Node strings go to lists[0] and edge strings
  // to lists[1].
  CRFMeta::getEachWordFeature(d, 0, 1, a, lists);
  const std::vector<std::string> node = {"Paris-WORD|Node",
                                         "in-PW|Node",
                                         "-NW|Node",
                                         "###|Node",
                                         "#<P#|Node",
                                         "#<Pa#|Node",
                                         "#<Par#|Node",
                                         "#<Pari#|Node",
                                         "#<Paris#|Node",
                                         "#Paris>#|Node",
                                         "#aris>#|Node",
                                         "#ris>#|Node",
                                         "#is>#|Node",
                                         "#s>#|Node",
                                         "Xxxxx-TYPE|Node",
                                         "xxk-PTYPE|Node",
                                         "-NTYPE|Node",
                                         "in...Xxxxx-PW_CTYPE|Node",
                                         "Xxxxx...-NW_CTYPE|Node",
                                         "xxk...Xxxxx-PCTYPE|Node",
                                         "Xxxxx...-CNTYPE|Node",
                                         "xxk...Xxxxx...-PCNTYPE|Node",
                                         "-DISJN|Node",
                                         "in-DISJP|Node"};
  // The vectors are compared element by element, so the order in which the templates are emitted
  // is fixed along with their text.
  EXPECT_EQ(lists[0], node);
  const std::vector<std::string> edge = {
      "PSEQ|Edge",         "Paris-PSEQW|Edge",     "in-Paris-PSEQW2|Edge", "in-PSEQpW|Edge", "xxk-PSEQpS|Edge",
      "Xxxxx-PSEQcS|Edge", "xxk-Xxxxx-TYPES|Edge", "Xxxxx-TPS2|Edge",      "null-TNS1|Edge"};
  EXPECT_EQ(lists[1], edge);

  // One-character word, multi-byte: three n-grams; H = 2: exactly two.
  const CRFData u = oneDocument({"\xC3\xBC"}, false);
  // All templates except the n-grams are switched off, so lists[0] holds nothing but n-grams and
  // lists[1] must be empty. The same lists object goes through the calls that follow, so each call
  // has to drop the strings of the one before.
  CRFArgs only;
  only.useWord = only.usePrev = only.useNext = only.useClassFeature = only.useDisjunctive = false;
  only.useTypeySeqs = only.usePrev = false;
  only.wordForm = 0;
  CRFMeta::getEachWordFeature(u, 0, 0, only, lists);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"#<\xC3\xBC#|Node", "#<\xC3\xBC>#|Node", "#<\xC3\xBC>#|Node",
                                                "#\xC3\xBC>#|Node"}));
  EXPECT_TRUE(lists[1].empty());
  // The limit counts characters, not bytes: "<" plus the umlaut is 3 bytes but still passes a
  // limit of 2. The whole word with its marks has 3 characters and drops out.
  only.maxNGramLength = 2;
  CRFMeta::getEachWordFeature(u, 0, 0, only, lists);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"#<\xC3\xBC#|Node", "#\xC3\xBC>#|Node"}));
  // The shortest n-gram has 2 characters, a mark and a letter, so a limit of 1 leaves nothing.
  only.maxNGramLength = 1;
  CRFMeta::getEachWordFeature(u, 0, 0, only, lists);
  EXPECT_TRUE(lists[0].empty());

  // WORD_SHAPE 0 with USE_TYPE_Y_SEQS: the same two edge strings everywhere.
  CRFArgs typeY = only;
  // The shapes were never computed for this document, so the shape in "-TPS2|Edge" is empty. Token
  // 0 yields the same edge strings as token 1, even though no word stands before it.
  typeY.useNGram = false;
  typeY.useTypeySeqs = true;
  const CRFData two = oneDocument({"a", "b"}, false);
  for (std::uint64_t t = 0; t < 2; ++t) {
    CRFMeta::getEachWordFeature(two, 0, t, typeY, lists);
    EXPECT_EQ(lists[1], (std::vector<std::string>{"-TPS2|Edge", "null-TNS1|Edge"}));
  }
}

// Covers the step from strings to numbers. getFeatureIndex gives each distinct string a number,
// then transformWord2Data replaces the strings of each token with these numbers, so the calls must
// come in this order. The word "x" occurs twice to bring in repeated strings.
TEST(CRFTemplates, IndexListsAndRepeats) {
  CRFData d = oneDocument({"x", "y", "x"}, false);
  d.labels = {{0, 1, 0}};
  d.labelIndex = {{"O", 0}, {"A", 1}};
  CRFArgs a;
  a.wordForm = 0;
  a.useNGram = a.useDisjunctive = a.useClassFeature = false;
  // With 3 here, each index list is written as three copies of the whole list one after the other:
  // a, b, a, b, a, b and not a, a, a, b, b, b. The loop below compares the second and third blocks
  // with the first.
  a.frequences = 3;
  CRFMeta meta;
  meta.getFeatureIndex(d, a);
  meta.transformWord2Data(d, a, qtk::allocator::global_allocator());
  EXPECT_EQ(meta.featureCount, meta.featureIndex.size());
  std::uint64_t nodes = 0;
  for (const auto& [s, f] : meta.featureIndex) {
    // The clique is readable from the end of the string: "|Node" belongs to clique 0, and what
    // does not end so must be clique 1.
    const bool isNode = s.size() > 5 && s.substr(s.size() - 5) == "|Node";
    EXPECT_EQ(meta.featureClique[f], isNode ? 0u : 1u) << s;
    if (isNode) ++nodes;
  }
  // Node features take the numbers 0 to nodes - 1 and edge features follow. This needs the final
  // node count, hence a second pass over the index.
  for (const auto& [s, f] : meta.featureIndex) EXPECT_EQ(f < nodes, meta.featureClique[f] == 0) << s;
  // With 2 labels a node feature has one weight for each label and an edge feature one for each
  // label pair, 2 x 2 = 4. Three node and two edge features would give 3 x 2 + 2 x 4 = 14 weights.
  EXPECT_EQ(meta.weightCount, nodes * 2 + (meta.featureCount - nodes) * 4);
  for (const auto& token : meta.wordFeatures[0])
    for (const auto& list : token) {
      // The length must be a multiple of 3 before k is used; otherwise the comparisons would run
      // over the end of the list.
      ASSERT_EQ(list.size() % 3, 0u);
      const std::size_t k = list.size() / 3;
      EXPECT_TRUE(std::equal(list.begin(), list.begin() + k, list.begin() + k));
      EXPECT_TRUE(std::equal(list.begin(), list.begin() + k, list.begin() + 2 * k));
    }
  // The first label of a pair changes fastest, so with 2 labels the pair (a, b) stands at a + 2b:
  // (1, 0) at 1 and (0, 1) at 2. The weights of an edge feature are tied to this order.
  EXPECT_EQ(meta.cliqueLabels[1], (std::vector<Assignment>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

// The numpy fixture's documents as a CRFMeta.
CRFMeta fixtureMeta() {
  // The meta is filled by hand, without words or strings, so the objective can be tested apart
  // from feature extraction. It keeps the same numbering as a trained one: node features first,
  // then edge features.
  CRFMeta meta;
  meta.classIndex = {{"O", 0}, {"A", 1}, {"B", 2}};
  meta.defaultSymbol = "O";
  meta.featureCount = kCrfNode + kCrfEdge;
  meta.featureClique.assign(meta.featureCount, 0);
  for (int f = kCrfNode; f < kCrfNode + kCrfEdge; ++f) meta.featureClique[f] = 1;
  // The label lists used later as cliqueLabels are not set by hand here. The class index is the
  // only source of labels given, so it has to be filled before this call.
  meta.generateLabelIndices();
  meta.weightCount = kCrfNode * kCrfL + kCrfEdge * kCrfL * kCrfL;
  // The fixture is one flat stream read by a single running position. Each token is its label, the
  // count of its node features and their numbers, then the count and numbers of its edge features.
  // A run of 1, 2, 4, 5, 0 would mean label 1, node features 4 and 5 and no edge feature. Reading
  // one value too many or too few would shift all that follows.
  std::size_t p = 0;
  for (int d = 0; d < kCrfDocs; ++d) {
    DocFeatures doc;
    std::vector<std::uint64_t> labels;
    for (int t = 0; t < kCrfDocLength[d]; ++t) {
      TokenFeatures token;
      labels.push_back(static_cast<std::uint64_t>(kCrfTokens[p++]));
      for (int q = 0; q < 2; ++q) {
        const int count = kCrfTokens[p++];
        for (int i = 0; i < count; ++i) token[q].push_back(static_cast<std::uint32_t>(kCrfTokens[p++]));
      }
      doc.push_back(token);
    }
    meta.wordFeatures.push_back(doc);
    meta.labelSequences.emplace_back(labels.begin(), labels.end());
  }
  return meta;
}

// The tolerance is relative for large values and absolute for small ones. A wanted 250 allows
// 2.5e-8, while a wanted 0.01 allows 1e-10, so values near zero are not held to an impossible
// relative error.
void expectNear(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, 1e-10 * std::max(1.0, std::fabs(want))) << what;
}

TEST(CRFObjective, MatchesEnumerationOfAllLabelSequences) {
  const CRFMeta meta = fixtureMeta();
  const std::vector<double> x(std::begin(kCrfWeights), std::end(kCrfWeights));
  // The view below carries a bare pointer without a length, so a mismatch between weights and
  // features must stop the test here.
  ASSERT_EQ(x.size(), meta.weightCount);
  const AssignmentMaps maps = makeAssignmentMaps(meta.cliqueLabels, meta.classCount);
  const Offsets offset = weightOffsets(meta);
  // The view is made from pointers to the weights and the offsets; both must stay alive and
  // unchanged in size while it is in use.
  const WeightView view{x.data(), &offset};
  // The expected Viterbi labels of all documents lie in one flat array, so this counter is not
  // reset between documents.
  std::size_t token = 0;
  for (int d = 0; d < kCrfDocs; ++d) {
    CRFCliqueSet set;
    set.getCliqueSet(view, meta.wordFeatures[d], maps, 0);
    expectNear(set.logZ, kCrfLogZ[d], "log Z");
    expectNear(set.logLikelihood(meta.labelSequences[d]), kCrfLogLikelihood[d], "log-likelihood");
    std::vector<std::uint64_t> labels;
    ASSERT_TRUE(viterbiAlgorithm(set, meta.classCount, labels));
    for (const std::uint64_t y : labels) EXPECT_EQ(y, static_cast<std::uint64_t>(kCrfViterbi[token++])) << "doc " << d;
  }
  // The value and the gradient must not depend on how the documents are shared out, so one thread
  // and three are held to the same numbers.
  for (const std::int64_t threads : {1, 3}) {
    CRFArgs args;
    // The fixture's objective and gradient include the penalty, so they match only with the
    // fixture's own lambda.
    args.enetLambda = kCrfLambda;
    args.threadNumber = threads;
    CRFObjectiveFunction objective(meta, args, ZFN_KIB::getGlobalKIBAllocator());
    // The gradient vector starts empty and evaluate gives it its size, which is checked before it
    // is indexed.
    ZFN_KIB::OptimVector g;
    expectNear(objective.evaluate(x, g), kCrfObjective, "objective");
    ASSERT_EQ(g.size(), x.size());
    for (std::size_t i = 0; i < g.size(); ++i) expectNear(g[i], kCrfGradient[i], "gradient");
  }
}

// On several threads the documents go one at a time to the objective's jobs
// of the parallel context, each named as the host's job list shows it; the
// sums are those of one thread (to rounding). One thread evaluates on the
// calling thread and starts no job.
TEST(CRFObjective, JobsOfTheDocumentBlocks) {
  // The hint sets the core count the host reports, so that three jobs do not depend on the machine
  // running the test.
  zfnhost::test::setCoreHint(4);
  const CRFMeta meta = fixtureMeta();
  const std::vector<double> x(std::begin(kCrfWeights), std::end(kCrfWeights));
  CRFArgs args;
  args.enetLambda = kCrfLambda;
  args.threadNumber = 3;
  CRFObjectiveFunction objective(meta, args, ZFN_KIB::getGlobalKIBAllocator());
  double value = 0;
  ZFN_KIB::OptimVector g;
  // jobsOf runs the lambda and returns the jobs started meanwhile, so the value has to leave
  // through the captured variable.
  const auto jobs = zfntest::jobsOf([&] { value = objective.evaluate(x, g); });
  // The hint is undone before the first assertion. A failing ASSERT leaves the test at once and
  // would otherwise carry the hint into later tests.
  zfnhost::test::reloadEnvironment();
  expectNear(value, kCrfObjective, "objective");
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) {
    // These names are compared letter by letter, spelling included, so renaming the job method or
    // its text breaks this test.
    EXPECT_EQ(j.context, "KoltUtils::Parallel");
    EXPECT_EQ(j.method, "expectionAndObjJob");
    EXPECT_EQ(j.details, "expectionAndObj Job.");
  }
  args.threadNumber = 1;
  CRFObjectiveFunction single(meta, args, ZFN_KIB::getGlobalKIBAllocator());
  double alone = 0;
  EXPECT_TRUE(zfntest::jobsOf([&] { alone = single.evaluate(x, g); }).empty());
  expectNear(alone, kCrfObjective, "objective on the calling thread");
}

TEST(CRFObjective, ZeroWeightsAndTies) {
  const CRFMeta meta = fixtureMeta();
  CRFArgs args;
  // The penalty is not zero here, yet it adds nothing to the result because all weights are 0.
  args.enetLambda = 2.0;
  CRFObjectiveFunction objective(meta, args, ZFN_KIB::getGlobalKIBAllocator());
  std::vector<double> zero(meta.weightCount, 0.0);
  ZFN_KIB::OptimVector g;
  double want = 0;
  // At zero weights all label sequences score 0, so log Z is the log of their number. The
  // objective counts one label position more than there are tokens: document 3 with 4 tokens gives
  // 3^5 = 243 sequences and log 243, about 5.493.
  for (int d = 0; d < kCrfDocs; ++d) want += (kCrfDocLength[d] + 1) * std::log(3.0);
  expectNear(objective.evaluate(zero, g), want, "objective at 0");
  // All scores equal: every token takes label 0.
  const AssignmentMaps maps = makeAssignmentMaps(meta.cliqueLabels, meta.classCount);
  const Offsets offset = weightOffsets(meta);
  CRFCliqueSet set;
  set.getCliqueSet(WeightView{zero.data(), &offset}, meta.wordFeatures[3], maps, 0);
  std::vector<std::uint64_t> labels;
  ASSERT_TRUE(viterbiAlgorithm(set, 3, labels));
  // On a tie the lowest label number wins, so the labels do not depend on chance.
  EXPECT_EQ(labels, (std::vector<std::uint64_t>{0, 0, 0, 0}));
  // Every weight -inf: no finite sequence.
  std::vector<double> minus(meta.weightCount, -std::numeric_limits<double>::infinity());
  // The set of the previous run is used again, so getCliqueSet has to replace all its earlier
  // scores.
  set.getCliqueSet(WeightView{minus.data(), &offset}, meta.wordFeatures[3], maps, 0);
  // False means that no sequence has a finite score. Callers must test this result before they use
  // the labels.
  EXPECT_FALSE(viterbiAlgorithm(set, 3, labels));
}

TEST(CRFConvergence, AverageImprovementRule) {
  // The test object keeps the history of values between calls, so each series below needs an
  // object of its own. The state only carries the current value, which is why it can be passed for
  // both arguments.
  ZFN_KIB::ConvAveImprove test(1e-3, 10);
  ZFN_KIB::State s(ZFN_KIB::getGlobalKIBAllocator());
  // 10, 9, ..., 5: five values are too few, the sixth sees (10 - 5) / 6 / 5.
  for (int v = 10; v >= 6; --v) {
    s.value = v;
    EXPECT_FALSE(test.testConvergence(s, s));
  }
  s.value = 5;
  // (10 - 5) / 6 / 5 is about 0.167, far above the threshold of 1e-3, so the sixth value does not
  // stop the run either.
  EXPECT_FALSE(test.testConvergence(s, s));
  ZFN_KIB::ConvAveImprove flat(1e-3, 10);
  for (int i = 0; i < 6; ++i) {
    s.value = 4.0 - 1e-6 * i;
    // The values hardly move, yet the first five calls must return false. At the sixth the rule
    // gives 5e-6 / 6 / 4, about 2e-7, which is below 1e-3.
    EXPECT_EQ(flat.testConvergence(s, s), i == 5);
  }
  ZFN_KIB::ConvAveImprove zero(1e-3, 10);
  s.value = 0;
  // At a value of 0 the rule would divide 0 by 0, and this must not count as converged. Twelve
  // values also go past the 10 given to the constructor.
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(zero.testConvergence(s, s));
}

// --- entries ---------------------------------------------------------------

struct Outputs {
  // The tables start without rows and are made anew with each Outputs, so a test that builds one
  // for each case does not see rows left by another.
  TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  TableHandle stats = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle optimal = makeTable(
      "OPTIMAL", {{"PARAM_NAME", 83, {}}, {"INT_VALUE", 73, {}}, {"DOUBLE_VALUE", 100, {}}, {"STRING_VALUE", 83, {}}});
};

// Sentences of names (PER after "Mr", LOC after "in"), rows shuffled.
TableHandle corpus(bool withLabels = true) {
  const std::vector<std::vector<std::pair<const char*, const char*>>> docs = {
      {{"Mr", "O"}, {"Smith", "PER"}, {"lives", "O"}, {"in", "O"}, {"Paris", "LOC"}},
      {{"Mr", "O"}, {"Jones", "PER"}, {"works", "O"}, {"in", "O"}, {"Berlin", "LOC"}},
      {{"we", "O"}, {"met", "O"}, {"Mr", "O"}, {"Brown", "PER"}},
      {{"trains", "O"}, {"to", "O"}, {"Rome", "LOC"}, {"and", "O"}, {"Oslo", "LOC"}},
      {{"Mr", "O"}, {"M\xC3\xBCller", "PER"}, {"in", "O"}, {"Wien", "LOC"}}};
  // The document ids are 3, 13, 23, 33 and 43, so code that takes an id for a document's index
  // would fail. Positions start at 0 in each document.
  std::vector<std::tuple<int, int, std::string, std::string>> rows;
  for (std::size_t d = 0; d < docs.size(); ++d)
    for (std::size_t t = 0; t < docs[d].size(); ++t)
      rows.emplace_back(static_cast<int>(d * 10 + 3), static_cast<int>(t), docs[d][t].first, docs[d][t].second);
  std::vector<std::size_t> order(rows.size());
  // There are 23 rows, and 7 shares no factor with 23, so each row is taken exactly once: 0, 7,
  // 14, 21, 5 and so on. With 21 rows only 0, 7 and 14 would come up, so a change to the sentences
  // must keep the row count free of the factor 7.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7) % rows.size();
  Col id{"DOC", 73, {}}, pos{"POS", 73, {}}, word{"WORD", 83, {}}, label{"LABEL", 83, {}};
  for (const std::size_t i : order) {
    id.cells.push_back(std::get<0>(rows[i]));
    pos.cells.push_back(std::get<1>(rows[i]));
    word.cells.push_back(std::get<2>(rows[i]));
    label.cells.push_back(std::get<3>(rows[i]));
  }
  if (!withLabels) return makeTable("DATA", {id, pos, word});
  return makeTable("DATA", {id, pos, word, label});
}

TableHandle result() { return makeTable("RESULT", {{"DOC", 73, {}}, {"POS", 73, {}}, {"CLASS", 83, {}}}); }

std::string train(CKIB& kib, const TableHandle& d, const std::vector<ParamRow>& rows, Outputs& out) {
  auto p = makeParams(rows);
  return nonFatal([&] { kib.CRF_ANY(d, p, out.model, out.stats, out.optimal); });
}

// Joins the content column in the order of the rows and does not look at ROW_INDEX, which is
// enough for a table just written by training.
std::string modelText(const Outputs& out) {
  std::string text;
  for (std::uint64_t r = 0; r < out.model->size64(); ++r) text += textAt(out.model.get(), 1, r);
  return text;
}

// The kept path needs the host's state services.
class CRFKept : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  // Kept models live in the host and not in the CKIB object, so they are cleared after each test.
  void TearDown() override { zfnhost::clearStates(); }
  CKIB kib;
};

TEST_F(CRFKept, TrainsLabelsAndKeepsTheModel) {
  Outputs out;
  const TableHandle data = corpus();
  // The first two rows are "Mr" and "works", because row 1 comes from place 7 of the ordered
  // corpus. Sorting the caller's table in place would put "Smith" in row 1 and show up in the
  // comparison below.
  const std::string before = textAt(data.get(), 2, 0) + textAt(data.get(), 2, 1);
  ASSERT_EQ(train(kib, data, {{"ENET_LAMBDA", {}, 0.1, {}}, {"MAX_ITERATION", 200, {}, {}}}, out), "<none>");
  // The caller's table comes back as passed.
  ASSERT_EQ(data->size64(), 23u);
  EXPECT_EQ(textAt(data.get(), 2, 0) + textAt(data.get(), 2, 1), before);

  ASSERT_GE(out.stats->size64(), 6u);
  const char* names[] = {"obj", "iter", "solution status", "numSentence", "numWord", "numFeatures"};
  for (std::uint64_t r = 0; r < 6; ++r) EXPECT_EQ(textAt(out.stats.get(), 0, r), names[r]);
  EXPECT_EQ(textAt(out.stats.get(), 1, 3), "5");
  EXPECT_EQ(textAt(out.stats.get(), 1, 4), "23");
  EXPECT_EQ(textAt(out.stats.get(), 0, 6), "iter 1");
  // rfind with start 0 can match only at the beginning, so this checks that the text starts with
  // "obj=".
  EXPECT_EQ(textAt(out.stats.get(), 1, 6).rfind("obj=", 0), 0u);
  EXPECT_EQ(out.optimal->size64(), 0u);

  Json::Value root;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out), root));
  // "O" must have label number 0. The label lists and the order of weights in the model text build
  // on these numbers.
  EXPECT_EQ(root["classIndex"][0u][0u].asString(), "O");
  EXPECT_EQ(root["classIndex"][0u].size(), 3u);
  // Three labels give nine pairs with the first label changing fastest, the same order as in the
  // index test above.
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(root["edgeLabel"]),
            "[[0,0],[1,0],[2,0],[0,1],[1,1],[2,1],[0,2],[1,2],[2,2]]");
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeCompactJson(root["nodeLabel"]), "[[0],[1],[2]]");
  EXPECT_EQ(root["useWord"].asInt(), 1);
  EXPECT_TRUE(root["knownLCWord"][0u].isArray());
  const Json::Value& features = root["featureIndex"][0u];
  // Weights and features are parallel arrays. The sizes are compared first because the loop reads
  // both with one index.
  ASSERT_EQ(root["weights"].size(), features.size());
  EXPECT_EQ(std::to_string(features.size()), textAt(out.stats.get(), 1, 5));
  for (Json::ArrayIndex f = 0; f < features.size(); ++f) {
    const std::string s = features[f].asString();
    // A node feature has 3 weights, one for each label, and an edge feature 3 x 3 = 9.
    EXPECT_EQ(root["weights"][f].size(), s.substr(s.size() - 4) == "Node" ? 3u : 9u);
  }

  // Labels from the model table: the training labels, rows in document and position order.
  const TableHandle unlabelled = corpus(false);
  auto none = makeParams({});
  auto fromTable = result();
  ASSERT_EQ(nonFatal([&] { kib.CRF_PREDICT_ANY(unlabelled, out.model, none, fromTable); }), "<none>");
  ASSERT_EQ(fromTable->size64(), 23u);
  // Despite its name this table is as shuffled as the training data. The order comes from the sort
  // of the tuples below, by document and then position; no such pair occurs twice, so the label
  // never decides.
  const TableHandle sortedTruth = corpus();
  std::vector<std::tuple<int, int, std::string>> truth;
  for (std::uint64_t r = 0; r < 23; ++r)
    truth.emplace_back(static_cast<int>(doubleAt(sortedTruth, 0, r)), static_cast<int>(doubleAt(sortedTruth, 1, r)),
                       textAt(sortedTruth.get(), 3, r));
  std::sort(truth.begin(), truth.end());
  for (std::uint64_t r = 0; r < 23; ++r) {
    EXPECT_EQ(static_cast<int>(doubleAt(fromTable, 0, r)), std::get<0>(truth[r]));
    EXPECT_EQ(static_cast<int>(doubleAt(fromTable, 1, r)), std::get<1>(truth[r]));
    EXPECT_EQ(textAt(fromTable.get(), 2, r), std::get<2>(truth[r])) << "row " << r;
  }

  // The same labels from a kept model, with other thread counts.
  auto st = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto algorithm = makeParams({{"ALGORITHM", 26, {}, {}}});
  ASSERT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(out.model, algorithm, st); }), "<none>");
  const std::string id = textAt(st.get(), 1, 0);
  // With an empty model table the labels can come only from the model kept under STATE_ID.
  auto empty = Outputs().model;
  // any THREAD_NUMBER from 1: the jobs are the least of it, the workers and
  // the documents
  for (const ParamRow& threads : {ParamRow{"THREAD_NUMBER", 4, {}, {}}, ParamRow{"THREAD_RATIO", {}, 1e-12, {}},
                                  ParamRow{"THREAD_NUMBER", 513, {}, {}}, ParamRow{"THREAD_NUMBER", 2147483647, {}, {}},
                                  ParamRow{"THREAD_RATIO", {}, {}, {}}}) {
    // The thread setting is the only thing that differs between the rounds, so the labels must
    // equal those of the model-table call whatever the number of jobs.
    auto p = makeParams({{"STATE_ID", {}, {}, id}, threads});
    auto kept = result();
    ASSERT_EQ(nonFatal([&] { kib.CRF_PREDICT_ANY(unlabelled, empty, p, kept); }), "<none>");
    ASSERT_EQ(kept->size64(), 23u);
    for (std::uint64_t r = 0; r < 23; ++r) EXPECT_EQ(textAt(kept.get(), 2, r), textAt(fromTable.get(), 2, r));
  }
}

TEST(CRFEntries, ParameterAndTableErrors) {
  CKIB kib;
  const TableHandle data = corpus();
  struct Case {
    std::vector<ParamRow> rows;
    const char* expected;
  };
  // The expected text is searched for within the message. The last three cases show that the order
  // of checking is not that of the rows passed: NO_MIDNGRAMS is checked before MAX_NGRAM_LENGTH,
  // and that one before USE_DISJUNCTIVE.
  const std::vector<Case> cases = {
      {{{"LBFGS_M", 2, {}, {}}}, "Value [2] of parameter LBFGS_M is invalid."},
      {{{"MAX_ITERATION", 0, {}, {}}}, "Value [0] of parameter MAX_ITERATION is invalid."},
      {{{"EXIT_THRESHOLD", {}, 0.0, {}}}, "of parameter EXIT_THRESHOLD is invalid."},
      {{{"ENET_LAMBDA", {}, -1.0, {}}}, "of parameter ENET_LAMBDA is invalid."},
      {{{"WORD_SHAPE", 2, {}, {}}}, "Value [2] of parameter WORD_SHAPE is invalid."},
      {{{"FREQUENCES", 0, {}, {}}}, "Value [0] of parameter FREQUENCES is invalid."},
      {{{"THREAD_NUMBER", 0, {}, {}}}, "Value [0] of parameter THREAD_NUMBER is invalid."},
      // of two wrong values the first in the table's order is reported
      {{{"USE_DISJUNCTIVE", 5, {}, {}}, {"MAX_NGRAM_LENGTH", -1, {}, {}}},
       "Value [-1] of parameter MAX_NGRAM_LENGTH is invalid."},
      {{{"USE_TYPE_SEQS", 3, {}, {}}, {"DISJUNCTION_WIDTH", -2, {}, {}}},
       "Value [-2] of parameter DISJUNCTION_WIDTH is invalid."},
      {{{"MAX_NGRAM_LENGTH", -1, {}, {}}, {"NO_MIDNGRAMS", 7, {}, {}}},
       "Value [7] of parameter NO_MIDNGRAMS is invalid."},
  };
  for (const Case& c : cases) {
    Outputs out;
    const std::string got = train(kib, data, c.rows, out);
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.expected << " / " << got;
    // A refused parameter must stop the call before anything is written to the model table.
    EXPECT_EQ(out.model->size64(), 0u);
  }
  // An empty table is refused before the parameters are read.
  Outputs out;
  const TableHandle nothing = makeTable("DATA", {{"DOC", 73, {}}, {"POS", 73, {}}, {"W", 83, {}}, {"L", 83, {}}});
  // The parameter is wrong as well, since even 2 is refused above. The message about the table
  // therefore proves which check comes first.
  EXPECT_NE(train(kib, nothing, {{"LBFGS_M", 1, {}, {}}}, out).find("Input table DATA is empty"), std::string::npos);
  const TableHandle withNull =
      makeTable("DATA", {{"DOC", 73, {1, 1}}, {"POS", 73, {0, 1}}, {"W", 83, {"a", Cell()}}, {"L", 83, {"O", "O"}}});
  EXPECT_NE(train(kib, withNull, {}, out).find("contains NULL value"), std::string::npos);
}

// THREAD_RATIO: ceil(workers x ratio) in (0, 1], 1 for a ratio whose absolute
// value is below 1e-10 (negative ones too), all workers otherwise.
TEST(CRFEntries, ThreadRatioRule) {
  zfnhost::test::setCoreHint(8);
  const std::int64_t workers = ZFN_KIB::getSysNumsCore();
  ASSERT_GE(workers, 7);
  // (workers + 1) / 2 in whole numbers is the ceiling of workers x 0.5: 4 for both 7 and 8
  // workers. Ratios outside the range, 2.0 and -1.0, fall back to all workers and are not refused.
  const std::vector<std::pair<double, std::int64_t>> cases = {
      {0.5, (workers + 1) / 2}, {1e-12, 1}, {-1e-12, 1}, {0.0, 1}, {2.0, workers}, {-1.0, workers}, {1.0, workers}};
  for (const auto& [ratio, threads] : cases) {
    // THREAD_NUMBER is passed too, to show that a ratio takes precedence over it. The number
    // counts only when no ratio row exists, as in the check after the loop.
    auto p = makeParams({{"THREAD_RATIO", {}, ratio, {}}, {"THREAD_NUMBER", 2, {}, {}}});
    EXPECT_EQ(ZFN_KIB::CRF::readThreadNumber(p.get()), threads) << ratio;
  }
  EXPECT_EQ(ZFN_KIB::CRF::readThreadNumber(makeParams({{"THREAD_NUMBER", 2, {}, {}}}).get()), 2);
  // A prediction reads a THREAD_RATIO row without a value as 1.0: all workers.
  const auto noValue = makeParams({{"THREAD_RATIO", {}, {}, {}}, {"THREAD_NUMBER", 2, {}, {}}});
  // The second argument selects the reading used for predictions, where the ratio row still wins
  // over THREAD_NUMBER even though it has no value.
  EXPECT_EQ(ZFN_KIB::CRF::readThreadNumber(noValue.get(), true), workers);
  zfnhost::test::reloadEnvironment();
}

// The model-table path builds its model, predictor and table lists in the
// call's node: a node that cannot hold the model fails the call with the
// function error "allocation failed." and writes nothing.
TEST(CRFEntries, ModelThatCannotBeMadeIsAnAllocationFailure) {
  CKIB kib;
  Outputs out;
  ASSERT_EQ(train(kib, corpus(), {{"MAX_ITERATION", 5, {}, {}}}, out), "<none>");
  const TableHandle unlabelled = corpus(false);
  auto none = makeParams({});
  ZFN_KIB::KIBSubAllocator node("KIBCRFPredictAllocator");
  // A limit of 1 byte makes the node too small for the model, so the failure comes from the
  // allocator and not from the input.
  node.get().set_limit(1);
  auto r = result();
  // The function is called directly and not through the entry, so that the test can hand in its
  // own limited node.
  const auto call = [&] {
    ZFN_KIB::CRF::predictWithModelTable(node.get(), unlabelled.get(), out.model.get(), none.get(), r.get());
  };
  // errorOf and textOf each run the call, so it fails twice on the same node and must fail in the
  // same way both times.
  EXPECT_EQ(kibtest::errorOf(call), 73001009);
  EXPECT_EQ(kibtest::textOf(call), "Function executes failed:allocation failed..");
  EXPECT_EQ(r->size64(), 0u);
  // Limit 0 lifts the bound, as the 23 rows below show. The same node is used again, so the failed
  // calls must have left it in a usable state.
  node.get().set_limit(0);
  ZFN_KIB::CRF::predictWithModelTable(node.get(), unlabelled.get(), out.model.get(), none.get(), r.get());
  EXPECT_EQ(r->size64(), 23u);
}

TEST(CRFEntries, ModelTextChecks) {
  CKIB kib;
  Outputs out;
  ASSERT_EQ(train(kib, corpus(), {{"MAX_ITERATION", 5, {}, {}}}, out), "<none>");
  Json::Value good;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(modelText(out), good));
  const TableHandle unlabelled = corpus(false);
  auto none = makeParams({});
  auto run = [&](const std::string& text) {
    auto m = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {text}}});
    auto r = result();
    return nonFatal([&] { kib.CRF_PREDICT_ANY(unlabelled, m, none, r); });
  };
  // Pieces in any order give the same model.
  {
    const std::string text = modelText(out);
    // The second half is stored first under index 7 and the first half under index 2, so the text
    // is whole only after ordering by ROW_INDEX. The extra "x" repeats index 7 and must not spoil
    // the result; placed before the second half it would break the JSON.
    const std::size_t cut = text.size() / 2;
    auto m = makeTable(
        "MODEL", {{"ROW_INDEX", 73, {7, 2, 7}}, {"MODEL_CONTENT", 83, {text.substr(cut), text.substr(0, cut), "x"}}});
    auto r = result();
    EXPECT_EQ(nonFatal([&] { kib.CRF_PREDICT_ANY(unlabelled, m, none, r); }), "<none>");
    EXPECT_EQ(r->size64(), 23u);
  }
  // Text that is not JSON has a message of its own, distinct from "Invalid model." for JSON whose
  // content does not fit together.
  EXPECT_NE(run("{not json").find("parse json model failed."), std::string::npos);
  auto edited = [&](const std::function<void(Json::Value&)>& edit) {
    Json::Value v = good;
    edit(v);
    return run(ZFN_KIB::ModelTextWriter::writeCompactJson(v));
  };
  // Each edit leaves valid JSON but breaks one agreement between the parts, such as a weight block
  // too long for its feature, a class listed twice, label 7 where only 0 to 2 exist, or a default
  // symbol that is not a class. A check dropped from the model reader shows up as the number of
  // its case, counted from 0.
  const std::vector<std::function<void(Json::Value&)>> bad = {
      [](Json::Value& v) { v["weights"][0u].append(1.0); },
      [](Json::Value& v) { v["weights"].resize(v["weights"].size() - 1); },
      [](Json::Value& v) { v["featureIndex"][0u].append("extra|Node"); },
      [](Json::Value& v) { v["classIndex"] = "O"; },
      [](Json::Value& v) { v["classIndex"][0u].append("PER"); },
      [](Json::Value& v) { v["nodeLabel"][0u][0u] = 7; },
      [](Json::Value& v) { v["edgeLabel"].resize(4); },
      [](Json::Value& v) { v["useWord"] = "yes"; },
      [](Json::Value& v) { v["weights"][0u][0u] = "w"; },
      [](Json::Value& v) { v["windowSize"] = 3; },
      [](Json::Value& v) { v["defaultSymbol"] = "NONE"; },
  };
  for (std::size_t i = 0; i < bad.size(); ++i)
    EXPECT_NE(edited(bad[i]).find("Invalid model."), std::string::npos) << "case " << i;
  // Weights of -Infinity: no document has a finite score.
  Json::Value minus = good;
  // The shape of the model stays intact, so it passes the structure checks and fails only when the
  // labels are computed.
  for (Json::Value& block : minus["weights"])
    for (Json::Value& w : block) w = -std::numeric_limits<double>::infinity();
  const std::string infinite = run(ZFN_KIB::ModelTextWriter::writeJson(minus));  // "-Infinity" reads back
  EXPECT_NE(infinite.find("finite score"), std::string::npos) << infinite;
  auto p0 = makeParams({{"THREAD_NUMBER", 0, {}, {}}});
  auto r = result();
  // The model is valid here, so the error must come from the parameter: predictions check
  // THREAD_NUMBER as training does.
  EXPECT_NE(nonFatal([&] { kib.CRF_PREDICT_ANY(unlabelled, out.model, p0, r); }).find("THREAD_NUMBER"),
            std::string::npos);
}

}  // namespace
}  // namespace crf_test
