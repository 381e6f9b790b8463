// FFT<double> against numpy.fft, and the FFT / FFT_ANY catalogue functions
// through the area object.
#include <cmath>
#include <complex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <qtk/allocator.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "Utilities/FFT/FFT.h"
#include "frame/ZFNKIBException.h"

namespace fft_test {

using namespace kibtest;
using ZFN_KIB::FFT;

namespace {

// re and im are the input, fre and fim the expected forward result, bre and bim the expected
// inverse of the same input. The included fixture fills the fields by position, so their order
// must not change.
struct NumpyCase {
  int n;
  bool hasRe, hasIm;
  std::vector<double> re, im, fre, fim, bre, bim;
};

// expected: numpy 1.24 numpy.fft.fft / numpy.fft.ifft (FFTFixtures.py)
const std::vector<NumpyCase>& numpyCases() {
  // Built on the first call and kept, so the references handed out stay valid.
  static const std::vector<NumpyCase> cases = {
#include "FFTNumpyFixtures.inc"
  };
  return cases;
}

// The largest magnitude in either list, 0 for empty ones: {1, -3} and {2, 0} give 3. b must be at
// least as long as a.
double maxAbs(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::max(std::fabs(a[i]), std::fabs(b[i])));
  return m;
}

void expectClose(const double* re, const double* im, const std::vector<double>& ere, const std::vector<double>& eim,
                 double tol, const std::string& what) {
  // The expected lists set the number of values compared, so re and im must hold at least that
  // many. ASSERT_NEAR leaves only this helper at the first mismatch; the calling test goes on with
  // its next check.
  for (std::size_t k = 0; k < ere.size(); ++k) {
    ASSERT_NEAR(re[k], ere[k], tol) << what << " k=" << k;
    ASSERT_NEAR(im[k], eim[k], tol) << what << " k=" << k;
  }
}

}  // namespace

TEST(FFTKernel, MatchesNumpyAtManyLengths) {
  // Guards the fixture: with an empty or shortened include the loop would pass without testing
  // those lengths.
  ASSERT_EQ(numpyCases().size(), 33u);
  for (const NumpyCase& c : numpyCases()) {
    const std::string what = "n=" + std::to_string(c.n) + (c.hasRe ? " re" : "") + (c.hasIm ? " im" : "");
    // The tolerance grows with the largest expected output but never falls below 1e-12. A largest
    // value of 500 allows 5e-10. The inverse is held to the same tolerance.
    const double scale = std::max(1.0, maxAbs(c.fre, c.fim));
    FFT<double> f(c.hasRe ? c.re.data() : nullptr, c.hasIm ? c.im.data() : nullptr, c.n);
    ASSERT_TRUE(f.solve(1));
    expectClose(f.resultReal(), f.resultImag(), c.fre, c.fim, 1e-12 * scale, what + " forward");
    // Transforms the original input again, not the forward result, so the expected values are the
    // inverse of c.re and c.im.
    ASSERT_TRUE(f.solve(-1));
    expectClose(f.resultReal(), f.resultImag(), c.bre, c.bim, 1e-12 * scale, what + " inverse");
  }
}

namespace {

// Expected values at selected frequencies only: fre[i] belongs to index k[i], not to i. maxAbs
// comes from the fixture because the scale cannot be worked out from a few samples.
struct SampledCase {
  int n;
  bool hasRe, hasIm;
  double maxAbs;
  std::vector<int> k;
  std::vector<double> fre, fim, bre, bim;
};

// expected: numpy 1.24 numpy.fft.fft / numpy.fft.ifft at sampled k (FFTSampledFixtures.py)
const std::vector<SampledCase>& sampledCases() {
  static const std::vector<SampledCase> cases = {
#include "FFTNumpySampledFixtures.inc"
  };
  return cases;
}

}  // namespace

// Lengths past the cache-blocked and tiled passes: powers of two up to 2^16,
// mixed-radix chirp lengths (1025, 10000, 30011) and primes, real, imaginary
// and complex input; the same object solved forward, inverse and forward again
// (the kept tables serve every call).
TEST(FFTKernel, LongLengthsMatchNumpyAtSampledFrequencies) {
  ASSERT_EQ(sampledCases().size(), 10u);
  for (const SampledCase& c : sampledCases()) {
    const std::string what = "n=" + std::to_string(c.n) + (c.hasRe ? " re" : "") + (c.hasIm ? " im" : "");
    std::vector<double> re(c.n), im(c.n);
    for (int j = 0; j < c.n; ++j) {
      // The input is rebuilt here from whole-number arithmetic, so it need not be stored. Values
      // lie from -0.5 to below 0.5; j = 1 gives 7919 % 1009 = 856 and so about 0.348. The product
      // is taken in 64 bits: for im it passes the 32-bit range from j = 20506 on.
      re[j] = static_cast<double>(static_cast<std::int64_t>(j) * 7919 % 1009) / 1009.0 - 0.5;
      im[j] = static_cast<double>(static_cast<std::int64_t>(j) * 104729 % 997) / 997.0 - 0.5;
    }
    FFT<double> f(c.hasRe ? re.data() : nullptr, c.hasIm ? im.data() : nullptr, c.n);
    const double tol = 1e-12 * std::max(1.0, c.maxAbs);
    // The second forward pass must give the first one's values again, so the inverse in between
    // may change neither the input nor the kept tables.
    for (int direction : {1, -1, 1}) {
      ASSERT_TRUE(f.solve(direction));
      const auto& er = direction == 1 ? c.fre : c.bre;
      const auto& ei = direction == 1 ? c.fim : c.bim;
      for (std::size_t i = 0; i < c.k.size(); ++i) {
        ASSERT_NEAR(f.resultReal()[c.k[i]], er[i], tol) << what << " direction " << direction << " k=" << c.k[i];
        ASSERT_NEAR(f.resultImag()[c.k[i]], ei[i], tol) << what << " direction " << direction << " k=" << c.k[i];
      }
    }
  }
}

// The kept tables are shared: objects of the same lengths transform at once
// on several threads and give the single-threaded result bit for bit.
TEST(FFTKernel, ConcurrentTransformsShareTheTables) {
  // Lengths 4096 and 3001 appear twice, so that different threads use the tables of the same
  // length together.
  const std::vector<std::uint64_t> lengths{4096, 3001, 4096, 3001, 1000, 2048};
  std::vector<std::vector<double>> inputs;
  for (std::uint64_t n : lengths) {
    std::vector<double> x(n);
    for (std::uint64_t j = 0; j < n; ++j) x[j] = std::sin(0.3 * static_cast<double>(j)) + static_cast<double>(j % 5);
    inputs.push_back(std::move(x));
  }
  const auto transform = [&](std::size_t i) {
    // The same array serves as real and imaginary part; the transform only reads it.
    FFT<double> f(inputs[i].data(), inputs[i].data(), lengths[i]);
    f.solve(1);
    // Copies the results out before f ends, first the n real values, then the n imaginary ones, so
    // that one comparison covers both.
    std::vector<double> out(f.resultReal(), f.resultReal() + lengths[i]);
    out.insert(out.end(), f.resultImag(), f.resultImag() + lengths[i]);
    return out;
  };
  std::vector<std::vector<double>> want;
  // The reference results are made one after another, before a thread starts.
  for (std::size_t i = 0; i < lengths.size(); ++i) want.push_back(transform(i));
  std::vector<std::vector<double>> got(lengths.size());
  std::vector<std::thread> threads;
  // got already has its full size, so each thread writes its own element and nothing is moved. i
  // is captured by value because the loop changes it.
  for (std::size_t i = 0; i < lengths.size(); ++i) threads.emplace_back([&, i] { got[i] = transform(i); });
  for (auto& t : threads) t.join();
  // Compares exactly, with no tolerance: sharing must not change even the last bit.
  for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(got[i], want[i]) << lengths[i];
}

// An object given its own allocator keeps its work arrays and its tables
// there (none from the shared ones) and transforms exactly as one over the
// shared tables; all of it goes with the object.
TEST(FFTKernel, AnObjectGivenItsAllocatorKeepsItsTablesThere) {
  struct Case {
    std::uint64_t n;
    bool complex;
    std::uint64_t bytes;  // lower bound of what the object holds, by hand
  };
  // 1024 complex: the work arrays (2 x 1024), the twiddles of the radix-4
  // stages (1 + 4 + 16 + 64 + 256 = 341 each for re and im), 32 reversed
  // indices of 4 bytes; 1024 real: the work arrays, cos and sin of 257
  // angles, the half length's twiddles (2 x 4^4: 1 + 2 + 8 + 32 + 128 = 171
  // each) and 16 reversed indices; 1000 (Bluestein over m values): the
  // work arrays and the chirp's spectrum (4 m) and the chirp (2 x 1000),
  // m read from the object below.
  const std::vector<Case> cases{{1024, true, 8 * (2048 + 682) + 128},
                                {1024, false, 8 * (2048 + 514 + 342) + 64},
                                {1000, true, 0},
                                {1000, false, 0}};
  for (const Case& c : cases) {
    std::vector<double> re(c.n), im(c.n);
    for (std::uint64_t j = 0; j < c.n; ++j) {
      re[j] = std::sin(0.3 * static_cast<double>(j)) + static_cast<double>(j % 5);
      im[j] = std::cos(0.7 * static_cast<double>(j));
    }
    const double* imIn = c.complex ? im.data() : nullptr;
    FFT<double> shared(re.data(), imIn, c.n);
    ASSERT_TRUE(shared.solve(1));
    int options = 0;
    // The allocator node is declared outside the inner block, so it outlives the object and can be
    // asked afterwards what is still in use.
    const qtk::refcounted_handle<qtk::allocator> node =
        qtk::allocator::global_allocator().create_child("FFTTestAllocator", options);
    {
      FFT<double> own(*node, re.data(), imIn, c.n);
      ASSERT_TRUE(own.solve(1));
      const std::uint64_t m = own.transformLength();
      // A zero in the table means that the bound depends on m. For n = 1000 and m = 2000, for
      // example, it is 8 * (8000 + 2000) = 80000 bytes.
      const std::uint64_t bound = c.bytes != 0 ? c.bytes : 8 * (4 * m + 2 * c.n);
      EXPECT_GE(node->bytes_in_use(), bound) << c.n << (c.complex ? " complex" : " real");
      // Both comparisons are exact: where the tables are kept must not affect the result.
      EXPECT_EQ(std::vector<double>(own.resultReal(), own.resultReal() + c.n),
                std::vector<double>(shared.resultReal(), shared.resultReal() + c.n));
      EXPECT_EQ(std::vector<double>(own.resultImag(), own.resultImag() + c.n),
                std::vector<double>(shared.resultImag(), shared.resultImag() + c.n));
    }
    // The inner block has ended the object, so its arrays and tables must have gone back to this
    // node.
    EXPECT_EQ(node->bytes_in_use(), 0u) << c.n;
  }
}

TEST(FFTKernel, TransformLengths) {
  const double x[5] = {1, 2, 3, 4, 5};
  struct {
    std::uint64_t n, m;
  } cases[] = {{1, 1}, {2, 2}, {3, 5}, {4, 4}, {5, 9}, {1, 1}};
  // Powers of two keep their own length. The others need at least 2n - 1: length 3 gives 5 and
  // length 5 gives 9, which already have the wanted form. Length 1 comes again at the end, after
  // longer ones.
  for (auto c : cases) {
    FFT<double> f(x, nullptr, c.n);
    EXPECT_EQ(f.transformLength(), c.m) << c.n;
  }
  // Other lengths pad to a 2^a 3^b 5^c >= 2n - 1, not to the next power of two.
  FFT<double> big(nullptr, nullptr, 1025);
  // 2 * 1025 - 1 = 2049, and the next number of the form is 2160 = 16 * 27 * 5; the next power of
  // two would be 4096. No input is needed, as only the length is asked for.
  EXPECT_EQ(big.transformLength(), 2160u);
  FFT<double> prime(nullptr, nullptr, 1000003);
  // 2 * 1000003 - 1 = 2000005 is the least length that works, and 2097152 = 2^21 is the next power
  // of two. The exact choice between them is left open.
  EXPECT_GE(prime.transformLength(), 2000005u);
  EXPECT_LE(prime.transformLength(), 2097152u);
}

TEST(FFTKernel, NothingToTransform) {
  FFT<double> none(nullptr, nullptr, 4);
  // With both parts null there is no input, and solve reports that by returning false.
  EXPECT_FALSE(none.solve(1));
  const double x[1] = {1};
  // Here the input pointer is valid, so it is the length 0 alone that makes solve return false.
  FFT<double> empty(x, nullptr, 0);
  EXPECT_FALSE(empty.solve(1));
}

// Only exact zeros make a part "absent": tiny values are transformed at every
// length, so power-of-two and other lengths agree.
TEST(FFTKernel, TinyImaginaryPartIsKeptAtEveryLength) {
  const double re[4] = {1, 2, 3, 4};
  const double im[4] = {1e-9, -5e-9, 2e-9, 0};
  FFT<double> f(re, im, 4);
  EXPECT_FALSE(f.realInput());
  f.solve(1);
  // expected: numpy.fft.fft([1+1e-9j, 2-5e-9j, 3+2e-9j, 4])
  const std::complex<double> e[4] = {
      {10, -2e-9}, {-2.000000005, 1.9999999989999999}, {-2, 8e-9}, {-1.999999995, -2.0000000010000001}};
  for (int k = 0; k < 4; ++k) {
    // The tolerance is far below the imaginary input. At k = 0 the imaginary parts add up to
    // -2e-9, so dropping them would miss by much more than 1e-15.
    EXPECT_NEAR(f.resultReal()[k], e[k].real(), 1e-15);
    EXPECT_NEAR(f.resultImag()[k], e[k].imag(), 1e-15);
  }
  const double zero[4] = {0, 0, 0, 0};
  // An array of zeros counts as an absent part, just like a null pointer. With the arguments
  // swapped, the input counts as purely imaginary.
  FFT<double> g(re, zero, 4);
  EXPECT_TRUE(g.realInput());
  FFT<double> h(zero, re, 4);
  EXPECT_TRUE(h.imagInput());
}

TEST(FFTKernel, ResetKeepsAResultFedBackIn) {
  const double x[3] = {1, 2, 3};
  FFT<double> f(x, nullptr, 3);
  f.solve(1);
  // These pointers must be taken before the reset, since the next solve puts its result in other
  // arrays.
  double* re = f.resultReal();
  double* im = f.resultImag();
  f.reset(re, im, 3);  // the previous result is now the caller's input
  f.solve(-1);
  for (int k = 0; k < 3; ++k) {
    // Forward and then inverse gives back the input without further scaling, so the inverse
    // contains the factor 1/n.
    EXPECT_NEAR(f.resultReal()[k], x[k], 1e-14);
    EXPECT_NEAR(f.resultImag()[k], 0, 1e-14);
  }
  // After the reset the arrays belong to the caller, who has to destroy them. It happens only here
  // because solve(-1) read them as its input.
  qtk::destroy_array(re);
  qtk::destroy_array(im);
}

TEST(FFTKernel, LongPrimeLengthRoundTripAndParseval) {
  const std::uint64_t n = 10007;
  std::vector<double> re(n), im(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    re[j] = std::sin(0.37 * j) + 0.1 * (j % 7);
    im[j] = std::cos(0.011 * j * j);
  }
  FFT<double> f(re.data(), im.data(), n);
  f.solve(1);
  double e1 = 0, e2 = 0;
  for (std::uint64_t j = 0; j < n; ++j) {
    e1 += re[j] * re[j] + im[j] * im[j];
    e2 += f.resultReal()[j] * f.resultReal()[j] + f.resultImag()[j] * f.resultImag()[j];
  }
  // The forward transform is not scaled, so its squared magnitudes add up to n times those of the
  // input. For 1, 2, 3, 4 the spectrum gives 100 + 8 + 4 + 8 = 120, and 120 / 4 = 30 = 1 + 4 + 9 +
  // 16.
  EXPECT_NEAR(e2 / n, e1, 1e-9 * e1);
  // DC term and one other against the direct sum.
  for (std::uint64_t k : {std::uint64_t(0), std::uint64_t(4321)}) {
    std::complex<long double> s = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
      // Taking j * k modulo n keeps the angle within one turn, where cosine and sine lose less
      // accuracy. It changes nothing else, as whole turns do not count.
      const long double a = -2.0L * 3.14159265358979323846264338327950288L * ((j * k) % n) / n;
      s += std::complex<long double>(re[j], im[j]) * std::complex<long double>(std::cos(a), std::sin(a));
    }
    EXPECT_NEAR(f.resultReal()[k], static_cast<double>(s.real()), 1e-9);
    EXPECT_NEAR(f.resultImag()[k], static_cast<double>(s.imag()), 1e-9);
  }
  // The spectrum is copied into vectors of its own, so b does not depend on the result arrays of
  // f.
  std::vector<double> fr(f.resultReal(), f.resultReal() + n), fi(f.resultImag(), f.resultImag() + n);
  FFT<double> b(fr.data(), fi.data(), n);
  b.solve(-1);
  // Looks at every 97th value only, which still spreads the check over the whole length.
  for (std::uint64_t j = 0; j < n; j += 97) {
    EXPECT_NEAR(b.resultReal()[j], re[j], 1e-11);
    EXPECT_NEAR(b.resultImag()[j], im[j], 1e-11);
  }
}

// ---- the catalogue functions ------------------------------------------------

namespace {

TableHandle resultTable(int typeCode = 100) {
  return makeTable("RESULT", {{"ID", 73, {}}, {"REAL", typeCode, {}}, {"IMAG", typeCode, {}}});
}

struct Row {
  int id;
  double re, im;
};

// The EXPECT on each get reports a cell that cannot be read, which would otherwise pass as the 0
// set beforehand.
std::vector<Row> rows(const TableHandle& t) {
  std::vector<Row> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    Row row{};
    std::int32_t id = 0;
    EXPECT_TRUE(t->getColumn(0)->get(r, id));
    row.id = id;
    EXPECT_TRUE(t->getColumn(1)->get(r, row.re));
    EXPECT_TRUE(t->getColumn(2)->get(r, row.im));
    out.push_back(row);
  }
  return out;
}

// Returns an empty text on success and the message when the function refuses its input. Other
// exceptions are not caught and fail the test. The area object is new for each call, so nothing
// carries over between calls.
std::string callFFT(const TableHandle& data, const TableHandle& params, TableHandle& result, bool any = false) {
  CKIB kib;
  try {
    if (any)
      kib.FFT_ANY(data, params, result);
    else
      kib.FFT(data, params, result);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

void expectRows(const std::vector<Row>& got, const std::vector<Row>& want, double tol = 1e-12) {
  // Stops before the loop on different sizes, since want[i] is read for each row of got. Rows are
  // compared by position, so their order is tested too.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_NEAR(got[i].re, want[i].re, tol) << i;
    EXPECT_NEAR(got[i].im, want[i].im, tol) << i;
  }
}

}  // namespace

TEST(FFTFunction, RealAndImaginarySequences) {
  auto data = makeTable("DATA", {{"ID", 73, {0, 1, 2, 3}}, {"X", 73, {1, 2, 3, 4}}});
  auto r1 = resultTable();
  EXPECT_EQ(callFFT(data, makeParams({{"INVERSE", 0, {}, {}}, {"NUMBER_TYPE", 1, {}, {}}}), r1), "");
  // For 1, 2, 3, 4 the value at index 1 is 1 - 2i - 3 + 4i = -2 + 2i.
  expectRows(rows(r1), {{0, 10, 0}, {1, -2, 2}, {2, -2, 0}, {3, -2, -2}});

  auto r2 = resultTable();
  // NUMBER_TYPE 2 takes the column as imaginary parts, so each result is i times the one above: -2
  // + 2i becomes -2 - 2i.
  EXPECT_EQ(callFFT(data, makeParams({{"NUMBER_TYPE", 2, {}, {}}}), r2, true), "");
  expectRows(rows(r2), {{0, 0, 10}, {1, -2, -2}, {2, 0, -2}, {3, 2, -2}});
}

TEST(FFTFunction, LengthOneAndThree) {
  // A single value is its own transform in both directions, because the factor 1/n is 1. The row
  // must also keep its ID of 7.
  for (int inverse : {0, 1}) {
    auto data = makeTable("DATA", {{"ID", 73, {7}}, {"RE", 100, {2.5}}, {"IM", 100, {-1.5}}});
    auto r = resultTable();
    EXPECT_EQ(callFFT(data, makeParams({{"INVERSE", inverse, {}, {}}}), r), "");
    expectRows(rows(r), {{7, 2.5, -1.5}});
  }
  auto impulse = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, 0.0, 0.0}}});
  auto r = resultTable();
  EXPECT_EQ(callFFT(impulse, makeParams({}), r), "");
  expectRows(rows(r), {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}});

  auto x = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, 2.0, 3.0}}});
  auto fwd = resultTable();
  EXPECT_EQ(callFFT(x, makeParams({}), fwd), "");
  // expected: numpy.fft.fft([1, 2, 3])
  expectRows(rows(fwd), {{1, 6, 0}, {2, -1.5, 0.8660254037844386}, {3, -1.5, -0.8660254037844386}});
  auto back = resultTable();
  // The forward result goes in as the data table as it stands: its three columns are read as ID,
  // real and imaginary part.
  EXPECT_EQ(callFFT(fwd, makeParams({{"INVERSE", 1, {}, {}}}), back), "");
  expectRows(rows(back), {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, 1e-14);
}

TEST(FFTFunction, DescendingIdsComeOutAscending) {
  // Ordered by ID the sequence is 1, 2, 3, 4, so the expected rows are those of the ascending
  // table. Taken in table order, the values 4, 3, 2, 1 would give 2 - 2i at index 1 instead of -2
  // + 2i.
  auto data = makeTable("DATA", {{"ID", 73, {3, 2, 1, 0}}, {"X", 73, {4, 3, 2, 1}}});
  auto r = resultTable();
  EXPECT_EQ(callFFT(data, makeParams({}), r), "");
  expectRows(rows(r), {{0, 10, 0}, {1, -2, 2}, {2, -2, 0}, {3, -2, -2}});
}

TEST(FFTFunction, ThreeColumnsIgnoreNumberTypeAndExtraColumns) {
  auto data =
      makeTable("DATA", {{"ID", 73, {0, 1}}, {"RE", 100, {1.0, 2.0}}, {"IM", 100, {0.5, -0.5}}, {"EXTRA", 73, {9, 9}}});
  auto r = resultTable();
  EXPECT_EQ(callFFT(data, makeParams({{"NUMBER_TYPE", 2, {}, {}}}), r), "");
  // The inputs are 1 + 0.5i and 2 - 0.5i: their sum is 3 and their difference -1 + i. The fourth
  // column has no part in it.
  expectRows(rows(r), {{0, 3, 0}, {1, -1, 1}});
}

TEST(FFTFunction, RefusedInputsLeaveTheResultAlone) {
  const auto good = [] { return makeTable("DATA", {{"ID", 73, {0, 1}}, {"X", 100, {1.0, 2.0}}}); };
  struct Case {
    TableHandle data, params;
    std::string message;
  };
  // The refused inputs are parameter values out of range, a missing value, an empty table, an ID
  // of the wrong type and a table without a value column. The message is only searched for as a
  // part of the full text.
  std::vector<Case> cases;
  cases.push_back({good(), makeParams({{"INVERSE", 2, {}, {}}}), "INVERSE"});
  cases.push_back({good(), makeParams({{"NUMBER_TYPE", 0, {}, {}}}), "NUMBER_TYPE"});
  cases.push_back(
      {makeTable("DATA", {{"ID", 73, {0, 1}}, {"X", 100, {1.0, {}}}}), makeParams({}), "KIB error[73001020]"});
  cases.push_back({makeTable("DATA", {{"ID", 73, {}}, {"X", 100, {}}}), makeParams({}), "Input table DATA is empty"});
  cases.push_back({makeTable("DATA", {{"ID", 83, {"a"}}, {"X", 100, {1.0}}}), makeParams({}), "DATA"});
  cases.push_back({makeTable("DATA", {{"ID", 73, {0}}}), makeParams({}), "DATA"});
  for (Case& c : cases) {
    // The result table starts with one row, which must still be there after the refusal. The
    // checks therefore have to come before anything clears or writes the result.
    auto r = makeTable("RESULT", {{"ID", 73, {42}}, {"REAL", 100, {4.5}}, {"IMAG", 100, {-4.5}}});
    const std::string msg = callFFT(c.data, c.params, r);
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    expectRows(rows(r), {{42, 4.5, -4.5}});
  }
  // Data and parameters are good here, so the refusal comes from the type of the REAL column, and
  // the message must name the result table.
  auto wrongResult = makeTable("RESULT", {{"ID", 73, {}}, {"REAL", 83, {}}, {"IMAG", 100, {}}});
  EXPECT_NE(callFFT(good(), makeParams({}), wrongResult).find("RESULT"), std::string::npos);
}

TEST(FFTFunction, InputTablesAreNotChanged) {
  // The IDs run downwards, so the function has to reorder them for its own use. Sorting the
  // caller's table in place would leave ID 0 and value 3.0 in the first row instead of 2 and 1.0.
  auto data = makeTable("DATA", {{"ID", 73, {2, 1, 0}}, {"X", 100, {1.0, 2.0, 3.0}}});
  auto r = resultTable();
  EXPECT_EQ(callFFT(data, makeParams({}), r), "");
  std::int32_t id = 0;
  data->getColumn(0)->get(0, id);
  EXPECT_EQ(id, 2);
  double v = 0;
  data->getColumn(1)->get(0, v);
  EXPECT_EQ(v, 1.0);
}

}  // namespace fft_test
