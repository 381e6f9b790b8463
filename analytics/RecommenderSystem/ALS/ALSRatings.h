// The rating matrix of an ALS training (users x items, row-major and
// column-major copies of the same cells) built from mapped (user, item,
// rating) rows. A (user, item) pair given several times enters as the sum
// of its ratings, for explicit ratings and implicit feedback alike.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/FactorModel/ALSModel.h"

namespace ZFN_KIB {

// The mapped rows, in the allocator they are made with (the call's).
struct ALSRatingRows {
  explicit ALSRatingRows(qtk::allocator& a) : users(a), items(a), ratings(a) {}
  qtk::vector<int> users;
  qtk::vector<int> items;
  qtk::vector<double> ratings;
  std::size_t size() const noexcept { return users.size(); }
  void reserve(std::size_t n) {
    users.reserve(n);
    items.reserve(n);
    ratings.reserve(n);
  }
  void push(int u, int i, double r) {
    users.push_back(u);
    items.push_back(i);
    ratings.push_back(r);
  }
};

struct ALSRatingMatrix {
  ALSModel<double>::RowMajorMatrix rowMajor;
  ALSModel<double>::ColMajorMatrix colMajor;
};

// Rows `select` of `rows` (all rows when null); indices must lie in
// [0, nUser) x [0, nItem). The row order and the cells are worked out in
// `allocator` (the call's).
void buildALSRatingMatrix(const ALSRatingRows& rows, const std::vector<std::size_t>* select, int nUser, int nItem,
                          bool implicit, ALSRatingMatrix& out, qtk::allocator& allocator);

}  // namespace ZFN_KIB
