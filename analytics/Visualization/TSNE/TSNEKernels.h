// The numeric kernels of t-SNE: squared distances through the matrix kit's
// parallel products, the calibration of every row's Gaussian similarities to
// the perplexity (bisection on the precision), the exact gradient with the
// Student-t kernel and the Kullback-Leibler objective, exact and Barnes-Hut.
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>

#include "Visualization/TSNE/SPTree.h"
#include "Visualization/TSNE/TSNETypes.h"

namespace ZFN_KIB {
namespace TSNE {

// D(i, j) = squared distance of rows i and j of X (D is rows x rows). The
// product jobs are made in `allocator` (the call's) when given.
void computeSquaredEuclideanDistance(const ConstRowMap& X, RowMap& D, std::uint32_t threads,
                                     qtk::allocator* allocator = nullptr);

// P (shape of D) = row-normalised exp(-beta_i D(i, j)) with every row's
// entropy ln(perplexity) within 1e-5 (at most 200 bisection passes). allPairs:
// D is the N x N matrix whose diagonal entries are the rows themselves.
// Returns the number of rows that did not converge.
std::uint64_t computeProbWithPerplexity(const ConstRowMap& D, RowMap& P, double perplexity, bool allPairs);

// dY(i) = sum_j (P - Q)(i, j) / (1 + |Yi - Yj|^2) (Yi - Yj); D receives the
// squared distances of Y. The N x N kernel and weight matrices live in
// `allocator` (as the buffers of the routines below do).
void computeExactGradient(const ConstRowMap& P, const ConstRowMap& Y, RowMap& D, RowMap& dY, std::uint32_t threads,
                          qtk::allocator& allocator);

// KL(P || Q) from the squared distances D of the embedding, with P as given
// (exaggerated while the run exaggerates it).
double evaluateError(const ConstRowMap& P, const ConstRowMap& D, qtk::allocator& allocator);
// The Barnes-Hut form: Z from the tree, q over the stored entries of P.
double evaluateError(const SPTree& tree, const RowSpRef& P, const ConstRowMap& Y, std::uint32_t threads,
                     qtk::allocator& allocator);

// The joint P of the Barnes-Hut method from each row's K calibrated
// neighbour similarities (row i's at i K .. i K + K - 1, their rows in
// `neighbours`): the conditional rows (a neighbour listed twice summed in slot
// order) plus their transpose, divided by the sum of all entries and times
// `exaggeration`. Every buffer lives in P's allocator.
void buildJointProbabilities(const TsneBuffer& similarities, const TsneIndexBuffer& neighbours, std::uint64_t N,
                             std::uint64_t K, double exaggeration, TsneSparseRows& P, qtk::allocator& allocator);

// dY = F+ - F- / Z with the tree's forces.
void computeBarnesHutGradient(const SPTree& tree, const RowSpRef& P, const ConstRowMap& Y, RowMap& dY,
                              std::uint32_t threads, qtk::allocator& allocator);

}  // namespace TSNE
}  // namespace ZFN_KIB
