// Grubbs' outlier tests on a column of doubles assumed normal: the single
// tests of the largest value (mode 0), the smallest (mode 1) or the one
// farther from the mean (mode 2, two-sided), against the critical value from
// Student's t, and the repeated two-sided test that removes each outlier found
// and tests again while more than 4 values remain.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

// One test round.
struct GrubbsTesterModel {
  enum GRUBBS_TEST_MODE : int { MAXIMUM = 0, MINIMUM = 1, TWO_SIDED = 2 };
  int mode = MAXIMUM;
  int side = 0;  // 0 the maximum was tested, 1 the minimum
  std::uint32_t n = 0;
  double alpha = 0.0;
  double mean = 0.0;
  double sd = 0.0;
  double critical = 0.0;
  double G = 0.0;
  double U = 0.0;
  std::uint32_t row = 0;  // row of the tested value in the data
  double value = 0.0;
};

// The rounds of a test, in the call's allocator.
using GrubbsModels = std::vector<GrubbsTesterModel, qtk::stl_allocator<GrubbsTesterModel>>;

// Results of check().
enum GrubbsResult : int {
  kGrubbsNoValues = 0,
  kGrubbsTooFew = 1,
  kGrubbsNoTester = 2,
  kGrubbsOutlier = 10,
  kGrubbsNoOutlier = 20
};

class GrubbsTestBase {
public:
  virtual ~GrubbsTestBase() = default;
  virtual int check() = 0;
  // The first model found (an all-zero model when none).
  virtual GrubbsTesterModel getGrubbsTesterModel() const = 0;
  // Every model found, in order (in the tester's allocator).
  virtual GrubbsModels models() const = 0;
};

class GrubbsTester {
public:
  // ((n - 1) / sqrt(n)) sqrt(t^2 / (n - 2 + t^2)), t the lower-tail p-quantile
  // of Student's t with n - 2 degrees of freedom.
  static double calculateT(double p, std::uint32_t n);
  // Mean, standard deviation (divisor n - 1) and critical value of the values.
  void checkAux(const double* first, const double* last, int mode, double alpha);
  // U: the sum of squares of the other values about their own mean over the
  // total sum of squares.
  double calculateU(const double* first, const double* last) const;
  GrubbsTesterModel& model() { return m_model; }
  const GrubbsTesterModel& model() const { return m_model; }

private:
  GrubbsTesterModel m_model;
};

template <int M>
class GrubbsTestWrapper final : public GrubbsTestBase {
public:
  GrubbsTestWrapper(const double* values, std::uint32_t count, double alpha, qtk::allocator& allocator)
      : m_values(values), m_count(count), m_alpha(alpha), m_allocator(allocator) {}
  int check() override;
  GrubbsTesterModel getGrubbsTesterModel() const override { return m_tester.model(); }
  GrubbsModels models() const override {
    return GrubbsModels(1, m_tester.model(), qtk::stl_allocator<GrubbsTesterModel>(m_allocator));
  }

private:
  const double* m_values;
  std::uint32_t m_count;
  double m_alpha;
  qtk::allocator& m_allocator;
  GrubbsTester m_tester;
};

class GrubbsRepeatTester final : public GrubbsTestBase {
public:
  // The sorted copy of the values and the rounds found live in `allocator`.
  GrubbsRepeatTester(const double* values, std::uint32_t count, double alpha, qtk::allocator& allocator)
      : m_values(values),
        m_count(count),
        m_alpha(alpha),
        m_allocator(allocator),
        m_models(qtk::stl_allocator<GrubbsTesterModel>(allocator)) {}
  int check() override;
  GrubbsTesterModel getGrubbsTesterModel() const override {
    return m_models.empty() ? GrubbsTesterModel{} : m_models.front();
  }
  GrubbsModels models() const override { return m_models; }

private:
  const double* m_values;
  std::uint32_t m_count;
  double m_alpha;
  qtk::allocator& m_allocator;
  GrubbsModels m_models;
};

extern template class GrubbsTestWrapper<0>;
extern template class GrubbsTestWrapper<1>;
extern template class GrubbsTestWrapper<2>;

}  // namespace ZFN_KIB
