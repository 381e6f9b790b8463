/*
 * Computes exact inference for one document of the chain in log space. makeAssignmentMaps first
 * ties each clique's weight order to table entries; getCliqueSet then sums weights into one table
 * per token and passes messages forward and backward until all tables share the same total, logZ.
 * logLikelihood and addExpectation only read those tables, so they need a prior getCliqueSet, and
 * addExpectation needs the same document and maps.
 */
#include "Classification/CRF/CRFCliqueSet.h"

#include <cmath>
#include <limits>

namespace ZFN_KIB {
namespace CRF {

double CRFMath::logsumexp(const double* values, std::size_t count, std::size_t stride) {
  // An empty sum is 0, whose log is minus infinity.
  if (count == 0) return -std::numeric_limits<double>::infinity();
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i)
    if (values[i * stride] > values[best * stride]) best = i;
  const double m = values[best * stride];
  double sum = 0;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    // The largest term is already the 1 in log(1 + sum), so counting it here would double it.
    if (i == best) continue;
    const double v = values[i * stride];
    // Taking m out keeps exp from overflowing: for 1000 and 1000 the sum is exp(0) = 1 and the
    // result 1000 + log 2. A dropped term is at most exp(-30), about 1e-13, of the largest.
    if (v > m - 30) {
      sum += std::exp(v - m);
      any = true;
    }
  }
  // When every value is minus infinity no term passes the test, so m comes back without a NaN from
  // subtracting infinities.
  return any ? m + std::log(1 + sum) : m;
}

AssignmentMaps makeAssignmentMaps(const std::vector<std::vector<Assignment>>& cliqueLabels, std::uint64_t classCount) {
  AssignmentMaps maps;
  const std::uint64_t l = classCount;
  maps.classCount = l;
  maps.nodePosition.assign(l, -1);
  maps.edgePosition.assign(l * l, -1);
  if (cliqueLabels.size() > NODE_CLIQUE) {
    for (std::size_t k = 0; k < cliqueLabels[NODE_CLIQUE].size(); ++k) {
      const Assignment& a = cliqueLabels[NODE_CLIQUE][k];
      const std::uint64_t entry = a.at(0);
      maps.nodeEntry.push_back(entry);
      // If an assignment is listed twice, the first position is kept.
      if (maps.nodePosition[entry] < 0) maps.nodePosition[entry] = static_cast<std::int64_t>(k);
    }
  }
  if (cliqueLabels.size() > EDGE_CLIQUE) {
    for (std::size_t k = 0; k < cliqueLabels[EDGE_CLIQUE].size(); ++k) {
      const Assignment& a = cliqueLabels[EDGE_CLIQUE][k];
      // With 3 classes the pair (1, 2) lands in entry 1 * 3 + 2 = 5. Labels must be below
      // classCount, because the entry indexes the position vector directly.
      const std::uint64_t entry = a.at(0) * l + a.at(1);
      maps.edgeEntry.push_back(entry);
      if (maps.edgePosition[entry] < 0) maps.edgePosition[entry] = static_cast<std::int64_t>(k);
    }
  }
  return maps;
}

void CRFCliqueSet::getCliqueSet(const WeightView& weights, const DocFeatures& doc, const AssignmentMaps& maps,
                                std::uint64_t background) {
  const std::uint64_t l = maps.classCount;
  const std::uint64_t n = doc.size();
  m_classCount = l;
  m_tokens = n;
  backgroundIndex = background;
  m_tables.assign(n * l * l, 0.0);
  std::vector<double> node(l), sums;
  for (std::uint64_t t = 0; t < n; ++t) {
    double* table = m_tables.data() + t * l * l;
    // Edge potentials, then the node potential of the current label.
    sums.assign(maps.edgeEntry.size(), 0.0);
    for (const std::uint32_t f : doc[t][EDGE_CLIQUE]) {
      FeaturePoll::step();
      // A feature's block holds one weight per assignment, in the order of maps.edgeEntry, so
      // sums[k] and w[k] mean the same label pair.
      const double* w = weights.values + (*weights.offset)[f];
      for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += w[k];
    }
    for (std::size_t k = 0; k < sums.size(); ++k) table[maps.edgeEntry[k]] = sums[k];
    sums.assign(maps.nodeEntry.size(), 0.0);
    for (const std::uint32_t f : doc[t][NODE_CLIQUE]) {
      FeaturePoll::step();
      const double* w = weights.values + (*weights.offset)[f];
      for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += w[k];
    }
    std::fill(node.begin(), node.end(), 0.0);
    for (std::size_t k = 0; k < sums.size(); ++k) node[maps.nodeEntry[k]] = sums[k];
    for (std::uint64_t u = 0; u < l; ++u)
      for (std::uint64_t v = 0; v < l; ++v) table[u * l + v] += node[v];
  }
  // Forward: message of t - 1 over its current label, added along the
  // previous label of t.
  std::vector<double, qtk::stl_allocator<double>> messages(n > 0 ? (n - 1) * l : 0, 0.0, m_tables.get_allocator());
  for (std::uint64_t t = 1; t < n; ++t) {
    const double* before = m_tables.data() + (t - 1) * l * l;
    double* message = messages.data() + (t - 1) * l;
    // Sums out the previous label: column v of the table, hence start v and stride l. Ascending t
    // matters, as the table of t - 1 must already contain its own incoming message.
    for (std::uint64_t v = 0; v < l; ++v) message[v] = CRFMath::logsumexp(before + v, l, l);
    double* table = m_tables.data() + t * l * l;
    for (std::uint64_t u = 0; u < l; ++u)
      for (std::uint64_t v = 0; v < l; ++v) table[u * l + v] += message[u];
  }
  // Backward: what t adds beyond the forward message, added along the
  // current label of t - 1.
  std::vector<double> back(l);
  // Runs from n - 1 down to 1; with no token or one token the body is skipped.
  for (std::uint64_t t = n; t-- > 1;) {
    const double* table = m_tables.data() + t * l * l;
    const double* message = messages.data() + (t - 1) * l;
    // Row u already contains message[u], which came from t - 1, so it is taken out before going
    // back. With one class and tables 2 and 3, forward makes the second 5, back is 5 - 2 = 3, and
    // the first becomes 5 too.
    for (std::uint64_t u = 0; u < l; ++u) back[u] = CRFMath::logsumexp(table + u * l, l) - message[u];
    double* before = m_tables.data() + (t - 1) * l * l;
    for (std::uint64_t u = 0; u < l; ++u)
      for (std::uint64_t v = 0; v < l; ++v) before[u * l + v] += back[v];
  }
  // After both passes each table sums to the same total, so the first one is enough.
  logZ = n > 0 ? CRFMath::logsumexp(m_tables.data(), l * l) : 0.0;
}

double CRFCliqueSet::conditionalLogProbabilityFront(std::uint64_t t, std::uint64_t previous,
                                                    std::uint64_t label) const {
  const double* row = factor(t) + previous * m_classCount;
  // Dividing by the row's own sum cancels logZ.
  return row[label] - CRFMath::logsumexp(row, m_classCount);
}

double CRFCliqueSet::logLikelihood(std::span<const std::uint64_t> labels) const {
  if (m_tokens == 0) return 0;
  // Starts with the log-marginal of the background label before the first token; the loop then
  // adds one conditional per token along the given labels.
  double ll = CRFMath::logsumexp(factor(0) + backgroundIndex * m_classCount, m_classCount) - logZ;
  std::uint64_t u = backgroundIndex;
  for (std::uint64_t t = 0; t < m_tokens; ++t) {
    ll += conditionalLogProbabilityFront(t, u, labels[t]);
    u = labels[t];
  }
  return ll;
}

void CRFCliqueSet::addExpectation(const DocFeatures& doc, const AssignmentMaps& maps, const Offsets& offset,
                                  double* counts) const {
  const std::uint64_t l = m_classCount;
  std::vector<double> edge(maps.edgeEntry.size()), node(maps.nodeEntry.size()), marginal(l);
  for (std::uint64_t t = 0; t < m_tokens; ++t) {
    const double* table = factor(t);
    // Table entry minus logZ is a log-probability. For one token, two classes and zero weights,
    // logZ is log 4, so each pair gets 0.25 and each label below 0.5.
    for (std::size_t k = 0; k < edge.size(); ++k) edge[k] = std::exp(table[maps.edgeEntry[k]] - logZ);
    for (std::uint64_t v = 0; v < l; ++v) marginal[v] = CRFMath::logsumexp(table + v, l, l);
    for (std::size_t k = 0; k < node.size(); ++k) node[k] = std::exp(marginal[maps.nodeEntry[k]] - logZ);
    for (const std::uint32_t f : doc[t][EDGE_CLIQUE]) {
      FeaturePoll::step();
      // Adds to what counts already holds, so documents can be accumulated. A feature number
      // repeated in the list counts each time, just as its weight was summed each time.
      double* c = counts + offset[f];
      for (std::size_t k = 0; k < edge.size(); ++k) c[k] += edge[k];
    }
    for (const std::uint32_t f : doc[t][NODE_CLIQUE]) {
      FeaturePoll::step();
      double* c = counts + offset[f];
      for (std::size_t k = 0; k < node.size(); ++k) c[k] += node[k];
    }
  }
}

}  // namespace CRF
}  // namespace ZFN_KIB
