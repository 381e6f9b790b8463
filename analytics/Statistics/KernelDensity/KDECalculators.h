// Density calculators: each holds the training points of a model (pointers to
// rows of d doubles) and answers the log density at a query point,
// f(x) = (1/N) sum_j K_h(dist(x, p_j)) with the kernel's normalisation.
//  - CalculatorPseudoTree<D>: sums every kernel term (METHOD 0);
//  - CalculatorKDTree<D> (boxes) and CalculatorBallTree<D> (centroid and
//    radius): partition trees that bound whole nodes and refine them depth
//    first, left child before right, stopping once the sum is known within
//    the absolute and relative tolerances.
// On request a query appends the training positions of the points it
// evaluated one by one, leaf by leaf in list order. A built calculator is
// read-only: many threads may query it at once.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Statistics/KernelDensity/KDEBasicCalculator.h"

namespace ZFN_KIB {
namespace KDE {

using FittingList = qtk::vector<std::uint64_t>;

// Row pointers in training order, read where they lie (a calculator copies
// what it keeps): any contiguous list of them, or a pointer to one.
class RowPointers {
public:
  template <class List, class = decltype(std::declval<const List&>().data())>
  RowPointers(const List& list) : m_data(list.data()), m_size(list.size()) {}  // NOLINT: implicit on purpose
  template <class List>
  RowPointers(const List* list) : RowPointers(*list) {}  // NOLINT: implicit on purpose
  const double* operator[](std::uint64_t i) const { return m_data[i]; }
  std::uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const double* const* begin() const { return m_data; }
  const double* const* end() const { return m_data + m_size; }

private:
  const double* const* m_data;
  std::uint64_t m_size;
};

// A calculator's point list, node store and bounds live in the allocator
// it is made with (the estimator's).
template <class T>
class TreeBase {
public:
  explicit TreeBase(qtk::allocator& a) : m_points(a) {}
  virtual ~TreeBase() = default;
  // log density at the point; appends fitting positions to ids when given.
  virtual T kernelDensityEstimation(const T* point, FittingList* ids) const = 0;

protected:
  qtk::vector<const T*> m_points;
};

struct KernelSettings {
  std::uint64_t dimension = 0;
  std::uint8_t kernel = KERNEL_GAUSSIAN;
  double bandwidth = 1.0;
  double absoluteTolerance = 0.0;
  double relativeTolerance = 1e-8;
  double power = 3.0;  // Minkowski
};

template <DistanceType D>
class CalculatorPseudoTree final : public TreeBase<double> {
public:
  explicit CalculatorPseudoTree(const KernelSettings& s, qtk::allocator& a = qtk::allocator::adaptor_allocator());
  void setPoints(RowPointers rows) { m_points.assign(rows.begin(), rows.end()); }
  double kernelDensityEstimation(const double* point, FittingList* ids) const override;

private:
  Measure<D> m_measure;
  BasicCalculator m_calc;
  double m_logNorm;
};

enum class TreeType { KD = 1, Ball = 2 };

// The partition tree of both kinds: nodes cover contiguous ranges of the
// point list, appended in pre-order to a store whose elements never move.
template <TreeType TT, DistanceType D>
class BinaryTree : public TreeBase<double> {
public:
  struct Node {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const Node* left = nullptr;
    const Node* right = nullptr;
    std::uint64_t bounds = 0;  // offset of the node's bounds in m_bounds
    double logCount = 0.0;     // log(last - first)
  };

  explicit BinaryTree(const KernelSettings& s, qtk::allocator& a = qtk::allocator::adaptor_allocator());
  // Copies the row pointers (training order) and builds the tree.
  void build(RowPointers rows, std::uint64_t leafSize);
  double kernelDensityEstimation(const double* point, FittingList* ids) const override;

  const Node* root() const { return m_root; }
  std::uint64_t nodeCount() const { return m_nodes.size(); }
  // Training positions of the point list, in list order.
  const qtk::vector<std::uint64_t>& positions() const { return m_positions; }
  // Smallest and largest possible distance from the point to the node.
  void getMinMaxDistance(const Node& node, const double* point, double& minDist, double& maxDist) const;

private:
  const Node* recursiveBuild(RowPointers rows, std::uint64_t first, std::uint64_t last, std::uint64_t leafSize);
  void initTreeNode(Node& node, RowPointers rows);
  // The query's constants: the calculator, log N, log atol, log rtol.
  struct Query {
    BasicCalculator calc;
    double logN;
    double logAtol;
    double logRtol;
  };
  // A node waiting to be refined: its bounds as added to the globals.
  struct Pending {
    const Node* node;
    double localMin;
    double localSpread;
  };
  // Refines the global bounds G and S depth first, the left child before
  // the right one, until the tolerances are met or every node is exact; the
  // positions of the points of the leaves evaluated one by one are appended
  // to `ids` when given, leaf by leaf as they are evaluated.
  void refineKDE(const Query& q, const double* x, double& globalMin, double& globalSpread, FittingList* ids) const;
  // The trace lines of the nodes a stopped walk leaves at their bounds.
  void traceSettled(const Query& q, const std::vector<Pending>& pending, double globalMin) const;

  qtk::deque<Node> m_nodes;
  const Node* m_root = nullptr;
  Measure<D> m_measure;
  KernelSettings m_settings;
  double m_logNorm;
  qtk::vector<std::uint64_t> m_positions;
  qtk::vector<double> m_bounds;  // KD: lower d, upper d; ball: centroid d, radius
};

template <DistanceType D>
using CalculatorKDTree = BinaryTree<TreeType::KD, D>;
template <DistanceType D>
using CalculatorBallTree = BinaryTree<TreeType::Ball, D>;

// The median split of a range of row pointers along its widest dimension
// (the lowest dimension on ties): the split position, or last for an empty
// range. positions[first, last) (indices into rows) are reordered.
std::uint64_t kdeSplit(RowPointers rows, std::uint64_t* positions, std::uint64_t first, std::uint64_t last,
                       std::uint64_t d);
template <class Positions>
std::uint64_t kdeSplit(RowPointers rows, Positions& positions, std::uint64_t first, std::uint64_t last,
                       std::uint64_t d) {
  return kdeSplit(rows, positions.data(), first, last, d);
}

}  // namespace KDE
}  // namespace ZFN_KIB
