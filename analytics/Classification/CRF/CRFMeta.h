// Feature templates and the feature index of the linear-chain CRF. Every
// token has a node clique (its own label) and an edge clique (previous and
// current label); fixed templates, switched by CRFArgs, turn the words and
// shapes around a token into feature strings ending in "|Node" or "|Edge".
// CRFMeta numbers the distinct strings (node features first), keeps the
// per-token feature numbers and the label assignments of both cliques:
// node assignment k is [k], edge assignment k is [k mod L, k div L]
// (previous label, current label).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/Kits/TextKeyMap.h"
#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFData.h"

namespace ZFN_KIB {
namespace CRF {

enum CliqueKind : std::uint64_t { NODE_CLIQUE = 0, EDGE_CLIQUE = 1 };

// Feature numbers of one token: [node clique, edge clique]; the lists of a
// call live in the allocator transformWords is given.
using FeatureList = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;
using TokenFeatures = std::array<FeatureList, 2>;
using DocFeatures = std::vector<TokenFeatures, qtk::stl_allocator<TokenFeatures>>;
using CorpusFeatures = std::vector<DocFeatures, qtk::stl_allocator<DocFeatures>>;
using Assignment = std::vector<std::uint64_t>;
// One weight list per feature, one weight per assignment of its clique.
using array2d = std::vector<std::vector<double>>;

class CRFClique {
public:
  static std::vector<std::string> nodeFeature(const CRFData& data, const CRFArgs& args, std::uint64_t doc,
                                              std::uint64_t token);
  static std::vector<std::string> edgeFeature(const CRFData& data, const CRFArgs& args, std::uint64_t doc,
                                              std::uint64_t token);
  static void addSuffixToCliques(std::vector<std::string>& strings, const char* clique);
};

// A feature string in the call's allocator, looked up by any text.
using FeatureText = std::basic_string<char, std::char_traits<char>, qtk::stl_allocator<char>>;

class CRFMeta {
public:
  // The index, the lists and the copied labels live in `allocator` (the
  // host's adaptor allocator by default).
  CRFMeta() : CRFMeta(qtk::allocator::adaptor_allocator()) {}
  explicit CRFMeta(qtk::allocator& allocator)
      : featureIndex(0, TextKeyHash(), TextKeyEqual(), allocator),
        featureClique(allocator),
        nodeFeatureIds(allocator),
        edgeFeatureIds(allocator),
        labelSequences(allocator),
        wordFeatures(allocator),
        knownLCWords(allocator),
        m_allocator(&allocator) {}

  // The suffixed strings of both cliques of one token.
  static void getEachWordFeature(const CRFData& data, std::uint64_t doc, std::uint64_t token, const CRFArgs& args,
                                 std::array<std::vector<std::string>, 2>& lists);
  // The per-token feature numbers of every document under `featureIndex`:
  // each clique's strings sorted, repeats dropped, listed `frequences` times;
  // strings the index does not hold add nothing. The repeated lists' size is
  // refused up front when the allocator cannot hold it. The lists come
  // from `allocator`, asked for as they are made, and up front when
  // `strings` (the tokens' feature strings, as getFeatureIndex counts them)
  // is known.
  void transformWords(const CRFData& data, const CRFArgs& args, CorpusFeatures& out, qtk::allocator& allocator,
                      std::uint64_t strings = 0) const;

  // Training: the index over all tokens, then the per-token lists, labels
  // and clique assignments.
  void getFeatureIndex(const CRFData& data, const CRFArgs& args);
  void transformWord2Data(const CRFData& data, const CRFArgs& args, qtk::allocator& allocator);
  void generateLabelIndices();
  qtk::allocator& allocator() const { return *m_allocator; }
  // A text as a feature string of this index's allocator.
  FeatureText featureText(std::string_view text) const {
    return FeatureText(text.data(), text.size(), qtk::stl_allocator<char>(*m_allocator));
  }
  // Assignments of clique q (L for the node clique, L x L for the edge one).
  std::uint64_t assignmentCount(std::uint64_t clique) const {
    return clique == NODE_CLIQUE ? classCount : classCount * classCount;
  }

  std::unordered_map<FeatureText, std::uint64_t, TextKeyHash, TextKeyEqual,
                     qtk::stl_allocator<std::pair<const FeatureText, std::uint64_t>>>
      featureIndex;
  InCall<std::uint64_t> featureClique;
  InCall<std::uint64_t> nodeFeatureIds;
  InCall<std::uint64_t> edgeFeatureIds;
  InCall<InCall<std::uint64_t>> labelSequences;
  std::unordered_map<std::string, std::uint64_t> classIndex;
  std::unordered_map<std::uint64_t, std::string> indexLabel;
  std::vector<std::vector<Assignment>> cliqueLabels;
  CorpusFeatures wordFeatures;
  std::uint64_t featureCount = 0;
  // The feature strings of every training token, both cliques (getFeatureIndex).
  std::uint64_t tokenStrings = 0;
  std::uint64_t weightCount = 0;
  std::uint64_t windowSize = 2;
  std::uint64_t classCount = 1;
  std::string defaultSymbol;
  KnownWords knownLCWords;

private:
  qtk::allocator* m_allocator;
};

}  // namespace CRF
}  // namespace ZFN_KIB
