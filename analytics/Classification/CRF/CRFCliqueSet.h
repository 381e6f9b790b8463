// Calibrated factor tables of one document of the linear-chain CRF. Token t
// has one table over (previous label u, label v), entry u * L + v: the sum of
// the weights of its edge features for (u, v) plus those of its node
// features for v. A forward and a backward sum-product pass in log space turn
// the tables into log-marginals up to logZ; the previous label of the first
// token is a free variable over all labels, and a document's
// log-likelihood is that of its labels with the background label before the
// first token.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/CRF/CRFMeta.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace CRF {

namespace CRFMath {
// log of the sum of exp over values[0], values[stride], ... (count values):
// m = the first largest value; terms 30 or more below m are dropped; exactly
// m when no other term is left.
double logsumexp(const double* values, std::size_t count, std::size_t stride = 1);
}  // namespace CRFMath

// Where the weights of assignment k of a clique land in a factor table
// (node: v, edge: u * L + v), and back (-1 when no assignment lists it).
struct AssignmentMaps {
  std::uint64_t classCount = 0;
  std::vector<std::uint64_t> nodeEntry, edgeEntry;
  std::vector<std::int64_t> nodePosition, edgePosition;
};
AssignmentMaps makeAssignmentMaps(const std::vector<std::vector<Assignment>>& cliqueLabels, std::uint64_t classCount);

// Polls the host's cancel once every 2^16 feature numbers a thread walks,
// over all its documents: with FREQUENCES one document, even one token, can
// hold millions of them, and a feature of the edge clique costs L x L.
struct FeaturePoll {
  static void step() {
    thread_local KibCancelCounter walked(1u << 16);
    walked.add(1);
  }
};

// Start of every feature's weight block in the flat weights (one entry per
// feature plus the total at the end).
using Offsets = std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>;

// The weights: feature f's block starts at offset[f] of `values`.
struct WeightView {
  const double* values = nullptr;
  const Offsets* offset = nullptr;
};

class CRFCliqueSet {
public:
  // The tables and the forward messages live in `allocator` (the host's
  // adaptor allocator by default).
  CRFCliqueSet() : CRFCliqueSet(qtk::allocator::adaptor_allocator()) {}
  explicit CRFCliqueSet(qtk::allocator& allocator) : m_tables(allocator) {}
  qtk::allocator& allocator() const { return m_tables.get_allocator().get_allocator(); }

  // Builds and calibrates the tables of one document.
  void getCliqueSet(const WeightView& weights, const DocFeatures& doc, const AssignmentMaps& maps,
                    std::uint64_t backgroundIndex);
  std::uint64_t size() const { return m_tokens; }
  const double* factor(std::uint64_t t) const { return m_tables.data() + t * m_classCount * m_classCount; }
  // log p(label | previous) from table t.
  double conditionalLogProbabilityFront(std::uint64_t t, std::uint64_t previous, std::uint64_t label) const;
  // The document's log-likelihood for the given labels.
  double logLikelihood(std::span<const std::uint64_t> labels) const;
  // Adds the expected feature counts of the document into `counts` (laid out
  // as the weights).
  void addExpectation(const DocFeatures& doc, const AssignmentMaps& maps, const Offsets& offset, double* counts) const;

  double logZ = 0;
  std::uint64_t backgroundIndex = 0;

private:
  std::uint64_t m_classCount = 1;
  std::uint64_t m_tokens = 0;
  std::vector<double, qtk::stl_allocator<double>> m_tables;
};

}  // namespace CRF
}  // namespace ZFN_KIB
