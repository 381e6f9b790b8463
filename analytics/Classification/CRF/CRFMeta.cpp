/*
 * Turns the words and shapes around a token into feature strings, numbers the distinct strings,
 * and rewrites documents as lists of those numbers. getFeatureIndex has to run before
 * transformWord2Data, which relies on the index, feature count, clique table and string count it
 * leaves behind. Both passes take their strings from getEachWordFeature, so a string is spelled
 * the same when it is numbered and when it is looked up. transformWords can also run alone against
 * an index filled elsewhere, and then drops strings that index does not hold. Memory is charged to
 * the allocator before it is taken, and long loops poll for a cancel.
 */
#include "Classification/CRF/CRFMeta.h"

#include <algorithm>
#include <set>

#include "Classification/CRF/CRFString.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {
namespace CRF {

namespace {

// A view of one document centred on token t. The spans own nothing, so the CRFData must outlive it
// and keep its lists unchanged meanwhile.
struct TokenContext {
  std::span<const std::string> words;
  std::span<const std::string> shapes;
  std::uint64_t t;

  const std::string& word(std::int64_t offset) const {
    static const std::string empty;
    // Signed arithmetic lets offset -1 at t = 0 become -1 and fail the range test instead of
    // wrapping. A neighbour past either end reads as the empty string, and that string is static
    // so the returned reference stays valid after the call.
    const std::int64_t i = static_cast<std::int64_t>(t) + offset;
    return (i < 0 || i >= static_cast<std::int64_t>(words.size())) ? empty : words[static_cast<std::size_t>(i)];
  }
  const std::string& shape(std::int64_t offset) const {
    static const std::string empty;
    const std::int64_t i = static_cast<std::int64_t>(t) + offset;
    return (i < 0 || i >= static_cast<std::int64_t>(shapes.size())) ? empty : shapes[static_cast<std::size_t>(i)];
  }
};

// The cancel is polled once every 4096 feature strings made: a wide
// DISJUNCTION_WIDTH gives every token of a long document two strings per
// other token.
constexpr std::uint64_t kStringsPerPoll = 4096;

// What a list takes beyond its elements (the allocator's record of it).
constexpr std::uint64_t kListOverhead = 16;

std::uint64_t tokenCount(const CRFData& data) {
  std::uint64_t tokens = 0;
  for (const WordList& doc : data.words) tokens += doc.size();
  return tokens;
}

// wordForms is indexed whatever args.wordForm says, so it needs an entry for the document even
// when shapes are switched off.
TokenContext contextOf(const CRFData& data, std::uint64_t doc, std::uint64_t token) {
  return TokenContext{data.words[doc], data.wordForms[doc], token};
}

std::string hashed(const std::string& piece) {
  std::string s(1, '#');
  s.append(piece);
  s.push_back('#');
  return s;
}

// Makes prefixes and suffixes of the bracketed word, none from its middle. With "cat" and
// maxLength 3, g is "<cat>" and n is 5: the first loop gives "#<c#" and "#<ca#", the second starts
// at 2 and gives "#at>#" and "#t>#". A maxLength below 2 yields nothing. Once it reaches n, the
// whole bracketed word comes out of both loops, and the callers remove the repeat.
void characterNGrams(const std::string& word, std::int32_t maxLength, std::vector<std::string>& out) {
  std::string g(1, '<');
  g.append(word);
  g.push_back('>');
  const std::int64_t n = CRFString::str_len(g);
  const std::int64_t h = maxLength;
  for (std::int64_t j = 2; j <= std::min(h, n); ++j)
    out.push_back(hashed(CRFString::sub_str(g, 0, static_cast<std::uint64_t>(j))));
  for (std::int64_t start = std::max<std::int64_t>(0, n - h); start <= n - 2; ++start)
    out.push_back(
        hashed(CRFString::sub_str(g, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(n - start))));
}

}  // namespace

// Each template adds its own ending, so one word seen as current, previous or next token gives
// three different features. The result may hold repeats, and its order carries no meaning because
// the callers sort or collect it in a set.
std::vector<std::string> CRFClique::nodeFeature(const CRFData& data, const CRFArgs& args, std::uint64_t doc,
                                                std::uint64_t token) {
  const TokenContext c = contextOf(data, doc, token);
  std::vector<std::string> out;
  const std::string& word = c.word(0);
  const std::string& prevWord = c.word(-1);
  const std::string& nextWord = c.word(1);
  if (args.useWord) out.push_back(word + "-WORD");
  if (args.usePrev) out.push_back(prevWord + "-PW");
  if (args.useNext) out.push_back(nextWord + "-NW");
  // The same string for each token, so its weights depend on the label alone.
  if (args.useClassFeature) out.emplace_back("###");
  if (args.useNGram && args.noMidNGram) characterNGrams(word, args.maxNGramLength, out);
  if (args.wordForm > 0) {
    const std::string& shape = c.shape(0);
    const std::string& prevShape = c.shape(-1);
    const std::string& nextShape = c.shape(1);
    out.push_back(shape + "-TYPE");
    if (args.useTypeSeqs) {
      out.push_back(prevShape + "-PTYPE");
      out.push_back(nextShape + "-NTYPE");
      out.push_back(prevWord + "..." + shape + "-PW_CTYPE");
      out.push_back(shape + "..." + nextWord + "-NW_CTYPE");
      out.push_back(prevShape + "..." + shape + "-PCTYPE");
      out.push_back(shape + "..." + nextShape + "-CNTYPE");
      out.push_back(prevShape + "..." + shape + "..." + nextShape + "-PCNTYPE");
    }
  }
  if (args.useDisjunctive && args.disJunctionWidth > 0) {
    // Beyond the document's length both sides are past its ends: the same two
    // features again, which the callers drop as repeats.
    const std::int64_t reach = std::min<std::int64_t>(args.disJunctionWidth, static_cast<std::int64_t>(c.words.size()));
    // The distance k is not part of the string: a word one or three places ahead gives the same
    // feature. In a document of 3 tokens with width 10, reach is 3, and k = 3 is already outside
    // on both sides for any token.
    for (std::int64_t k = 1; k <= reach; ++k) {
      if (k % 4096 == 0) kibPollCancel();
      out.push_back(c.word(k) + "-DISJN");
      out.push_back(c.word(-k) + "-DISJP");
    }
  }
  return out;
}

// Templates for the step from the previous label to the current one. They are made for the first
// token too, where the previous word and shape are empty.
std::vector<std::string> CRFClique::edgeFeature(const CRFData& data, const CRFArgs& args, std::uint64_t doc,
                                                std::uint64_t token) {
  const TokenContext c = contextOf(data, doc, token);
  std::vector<std::string> out;
  const std::string& word = c.word(0);
  const std::string& prevWord = c.word(-1);
  const std::string& shape = c.shape(0);
  const std::string& prevShape = c.shape(-1);
  const bool last = token + 1 >= c.words.size();
  // Unlike in nodeFeature, a missing or empty next shape is spelled "null" here. The last token
  // thus gives "null-TNS1", and a change of that spelling would no longer match features in stored
  // models.
  const std::string nextShape = (last || c.shape(1).empty()) ? std::string("null") : c.shape(1);
  if (args.usePrev && args.useSequences && args.usePrevSequences) {
    // A constant string, so its L x L weights score label transitions independently of the words.
    out.emplace_back("PSEQ");
    out.push_back(word + "-PSEQW");
  }
  if (args.usePrev) {
    out.push_back(prevWord + "-" + word + "-PSEQW2");
    out.push_back(prevWord + "-PSEQpW");
  }
  if (args.usePrev && args.wordForm > 0) {
    out.push_back(prevShape + "-PSEQpS");
    out.push_back(shape + "-PSEQcS");
  }
  if (args.wordForm > 0 && args.useTypeSeqs && args.useTypeSeqs2) out.push_back(prevShape + "-" + shape + "-TYPES");
  if (args.useTypeySeqs) {
    out.push_back(shape + "-TPS2");
    out.push_back(nextShape + "-TNS1");
  }
  return out;
}

// "cat-WORD" becomes "cat-WORD|Node". The ending keeps equal template texts of the two cliques
// apart in the one shared index, and readModelText uses it to tell a feature's clique.
void CRFClique::addSuffixToCliques(std::vector<std::string>& strings, const char* clique) {
  for (std::string& s : strings) (s += '|') += clique;
}

// Both lists are overwritten, so callers can reuse one array from token to token.
void CRFMeta::getEachWordFeature(const CRFData& data, std::uint64_t doc, std::uint64_t token, const CRFArgs& args,
                                 std::array<std::vector<std::string>, 2>& lists) {
  lists[NODE_CLIQUE] = CRFClique::nodeFeature(data, args, doc, token);
  CRFClique::addSuffixToCliques(lists[NODE_CLIQUE], "Node");
  lists[EDGE_CLIQUE] = CRFClique::edgeFeature(data, args, doc, token);
  CRFClique::addSuffixToCliques(lists[EDGE_CLIQUE], "Edge");
}

// Collects first and numbers afterwards, so the numbers follow the sorted order of the strings and
// not the order of the documents. With 3 node and 2 edge strings, the nodes get 0 to 2 and the
// edges 3 and 4.
void CRFMeta::getFeatureIndex(const CRFData& data, const CRFArgs& args) {
  // the distinct strings of each clique, in the call's allocator
  using Distinct = std::set<FeatureText, std::less<>, qtk::stl_allocator<FeatureText>>;
  std::array<Distinct, 2> distinct{Distinct(*m_allocator), Distinct(*m_allocator)};
  std::array<std::vector<std::string>, 2> lists;
  KibCancelCounter poll(kStringsPerPoll);
  // The distinct strings only show as the tokens are read: each is asked for
  // as it is found, twice (the set and the index made from it), about 96
  // bytes and its text.
  const std::uint64_t tokens = tokenCount(data);
  KibStepCharge charge(*m_allocator, [tokens] { return "the feature index of " + std::to_string(tokens) + " tokens"; });
  std::uint64_t strings = 0;
  for (std::uint64_t d = 0; d < data.docCount; ++d) {
    if (d % 1000 == 0) kibPollCancel();
    for (std::uint64_t t = 0; t < data.words[d].size(); ++t) {
      getEachWordFeature(data, d, t, args, lists);
      poll.add(lists[0].size() + lists[1].size());
      // Repeats are counted too, which makes this an upper bound for the list entries
      // transformWords will store.
      strings += lists[0].size() + lists[1].size();
      for (std::size_t q = 0; q < 2; ++q)
        for (const std::string& s : lists[q])
          if (distinct[q].find(std::string_view(s)) == distinct[q].end()) {
            // A new string of 10 bytes is charged as 2 * (96 + 10) = 212 bytes, before the insert
            // takes them.
            charge(2 * (96 + s.size()));
            distinct[q].insert(featureText(s));
          }
    }
  }
  featureIndex.clear();
  featureIndex.reserve(distinct[0].size() + distinct[1].size());
  featureClique.assign(distinct[0].size() + distinct[1].size(), NODE_CLIQUE);
  nodeFeatureIds.clear();
  edgeFeatureIds.clear();
  std::uint64_t number = 0;
  for (std::size_t q = 0; q < 2; ++q) {
    for (const FeatureText& s : distinct[q]) {
      // The clique endings make the two sets disjoint, so each emplace inserts and number stays in
      // step with the index size.
      featureIndex.emplace(s, number);
      featureClique[number] = q;
      (q == NODE_CLIQUE ? nodeFeatureIds : edgeFeatureIds).push_back(number);
      ++number;
    }
  }
  featureCount = number;
  tokenStrings = strings;
}

void CRFMeta::transformWords(const CRFData& data, const CRFArgs& args, CorpusFeatures& out, qtk::allocator& allocator,
                             std::uint64_t strings) const {
  const qtk::stl_allocator<std::uint32_t> into(allocator);
  // The tokens' feature lists grow in small pieces as they are made: each
  // document's tokens and each list are asked for before they are taken.
  const std::uint64_t tokens = tokenCount(data);
  const auto what = [tokens] { return "the features of " + std::to_string(tokens) + " tokens"; };
  // Zero means the count is unknown; then only the step charges below guard the memory.
  if (strings > 0)
    kibRequireMemory(allocator,
                     static_cast<long double>(data.docCount) * (sizeof(DocFeatures) + kListOverhead) +
                         static_cast<long double>(tokens) * (sizeof(TokenFeatures) + 2 * kListOverhead) +
                         static_cast<long double>(strings) * sizeof(std::uint32_t),
                     what());
  KibStepCharge charge(allocator, what);
  charge(data.docCount * sizeof(DocFeatures));
  // Replaces whatever out held. A vector does not pass its allocator on to its elements, so the
  // prototypes here and in the resize below name it themselves.
  out = CorpusFeatures(data.docCount, DocFeatures(into), into);
  std::array<std::vector<std::string>, 2> lists;
  std::uint64_t entries = 0;  // feature numbers of every list, once over
  KibCancelCounter poll(kStringsPerPoll);
  for (std::uint64_t d = 0; d < data.docCount; ++d) {
    if (d % 1000 == 0) kibPollCancel();
    charge(data.words[d].size() * sizeof(TokenFeatures) + kListOverhead);
    out[d].resize(data.words[d].size(), TokenFeatures{FeatureList(into), FeatureList(into)});
    for (std::uint64_t t = 0; t < data.words[d].size(); ++t) {
      getEachWordFeature(data, d, t, args, lists);
      poll.add(lists[0].size() + lists[1].size());
      for (std::size_t q = 0; q < 2; ++q) {
        std::vector<std::string>& s = lists[q];
        // Sorting brings equal strings together, which std::unique needs to drop them all.
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        FeatureList& known = out[d][t][q];
        // Charged and reserved for all distinct strings, although unknown ones will leave part of
        // it unused.
        charge(s.size() * sizeof(std::uint32_t) + kListOverhead);
        known.reserve(s.size());
        for (const std::string& f : s) {
          const auto it = featureIndex.find(f);
          // Numbers are stored in 32 bits, so the index has to stay within that range.
          if (it != featureIndex.end()) known.push_back(static_cast<std::uint32_t>(it->second));
        }
        entries += known.size();
      }
    }
  }
  // Zero and negative values also mean one copy, and leaving here keeps a negative value from the
  // unsigned cast below.
  if (args.frequences <= 1) return;
  // Each list `frequences` times over: its size is known before it is taken.
  const auto times = static_cast<std::uint64_t>(args.frequences);
  // Computed in long double because the product of two 64-bit counts could overflow.
  kibRequireMemory(allocator, static_cast<long double>(entries) * static_cast<long double>(times) * 4.0L,
                   "FREQUENCES " + std::to_string(times) + " over " + std::to_string(entries) + " token features");
  KibCancelCounter copied(std::uint64_t{1} << 20);
  for (DocFeatures& doc : out)
    for (TokenFeatures& token : doc)
      for (FeatureList& list : token) {
        const std::size_t once = list.size();
        if (once == 0) continue;
        // Grown once before copying, so the iterators below stay valid. With [4, 9] and times 3
        // the size becomes 6, and copies land at positions 2 and 4: [4, 9, 4, 9, 4, 9].
        list.resize(once * times);
        for (std::uint64_t k = 1; k < times; ++k) {
          copied.add(once);
          std::copy_n(list.begin(), once, list.begin() + static_cast<std::ptrdiff_t>(k * once));
        }
      }
}

void CRFMeta::transformWord2Data(const CRFData& data, const CRFArgs& args, qtk::allocator& allocator) {
  transformWords(data, args, wordFeatures, allocator, tokenStrings);
  labelSequences = data.labels;
  classIndex = data.labelIndex;
  // Sets classCount, which assignmentCount reads in the sum below. With 4 labels, 3 node and 2
  // edge features need 3 * 4 + 2 * 16 = 44 weights.
  generateLabelIndices();
  weightCount = 0;
  for (std::uint64_t f = 0; f < featureCount; ++f) weightCount += assignmentCount(featureClique[f]);
  windowSize = args.windowSize;
  defaultSymbol = args.defaultSymbol;
}

// The previous label varies fastest: with 3 labels, edge assignment 5 is [5 % 3, 5 / 3] = [2, 1],
// previous label 2 and current label 1. Weights are addressed by this numbering, so changing it
// would give trained weights another meaning.
void CRFMeta::generateLabelIndices() {
  classCount = classIndex.size();
  const std::uint64_t l = classCount;
  cliqueLabels.assign(2, {});
  for (std::uint64_t k = 0; k < l; ++k) cliqueLabels[NODE_CLIQUE].push_back(Assignment{k});
  for (std::uint64_t k = 0; k < l * l; ++k) cliqueLabels[EDGE_CLIQUE].push_back(Assignment{k % l, k / l});
}

}  // namespace CRF
}  // namespace ZFN_KIB
