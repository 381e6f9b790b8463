#include "Classification/DecisionTree/Driver/DcMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ZFN_KIB {
namespace DT {

namespace {

double parseNumber(const std::string& s)
{
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return (end == s.c_str()) ? 0.0 : v;
}

// Probability of the true class of a two-class row.
double twoClassP(const std::pair<std::string, double>& pair, const std::string& truth)
{
    return pair.first == truth ? pair.second : 1.0 - pair.second;
}

// Trapezoidal area over rows sorted by score (largest first), rows of equal
// score forming one step; isPos / isNeg classify a row (neither: not counted).
template <class Pos, class Neg>
double area(const std::vector<std::size_t>& order, const std::vector<double>& score, Pos isPos, Neg isNeg)
{
    double pos = 0, neg = 0, pos0 = 0, neg0 = 0, a = 0;
    double group = -std::numeric_limits<double>::max();
    for (std::size_t r : order) {
        if (std::fabs(score[r] - group) >= 1e-10) {
            a += (neg - neg0) * (pos0 + pos) * 0.5;
            pos0 = pos;
            neg0 = neg;
            group = score[r];
        }
        if (isPos(r))
            pos += 1;
        else if (isNeg(r))
            neg += 1;
    }
    if (pos == 0)
        return 0.0;
    if (neg == 0)
        return 1.0;
    return (a + (pos0 + pos) * (neg - neg0) * 0.5) / (neg * pos);
}

std::vector<std::size_t> sortedBy(const std::vector<double>& score)
{
    std::vector<std::size_t> order(score.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
    return order;
}

} // namespace

double worstMetric(std::uint32_t code)
{
    return (code == 7 || code == 8) ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

double evalMetric(std::uint32_t code, const TrueValues& truth, const DcScoringPairs& pairs)
{
    const std::size_t n = truth.texts.size();
    if (code > 8)
        return 0.0;
    if (n == 0)
        return code == 7 || code == 8 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    const std::size_t K = std::max<std::size_t>(1, pairs.size() / n);
    if (pairs.size() < n * K)
        return std::numeric_limits<double>::quiet_NaN();

    if (code == 7) {
        const std::string& positive = pairs[0].first;
        std::vector<double> score(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& p = pairs[i * K];
            score[i] = p.first == positive ? p.second : 1.0 - p.second;
        }
        return area(sortedBy(score), score, [&](std::size_t r) { return truth.texts[r] == positive; },
                    [&](std::size_t r) { return truth.texts[r] != positive; });
    }
    if (code == 8) {
        if (K < 2)
            return 0.0;
        double sum = 0;
        std::vector<double> score(n);
        for (std::size_t a = 0; a < K; ++a) {
            for (std::size_t i = 0; i < n; ++i)
                score[i] = pairs[i * K + a].second;
            const auto order = sortedBy(score);
            const std::string& la = pairs[a].first;
            for (std::size_t b = 0; b < K; ++b) {
                if (b == a)
                    continue;
                const std::string& lb = pairs[b].first;
                sum += area(order, score, [&](std::size_t r) { return truth.texts[r] == la; },
                            [&](std::size_t r) { return truth.texts[r] == lb; });
            }
        }
        return sum / static_cast<double>(K * (K - 1));
    }

    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& y = truth.texts[i];
        const auto& first = pairs[i * K];
        double v = 0;
        switch (code) {
        case 0: {
            const double d = parseNumber(first.first) - truth.numbers[i];
            v = d * d;
            break;
        }
        case 1: v = std::fabs(truth.numbers[i] - parseNumber(first.first)); break;
        case 2: {
            const double d = 1.0 - twoClassP(first, y);
            v = d * d;
            break;
        }
        case 3: v = 1.0 - twoClassP(first, y); break;
        case 4:
            if (K == 1) {
                v = first.first == y ? 0.0 : 1.0;
            } else {
                std::size_t best = 0;
                for (std::size_t j = 1; j < K; ++j)
                    if (pairs[i * K + j].second > pairs[i * K + best].second)
                        best = j;
                v = pairs[i * K + best].first == y ? 0.0 : 1.0;
            }
            break;
        case 5:
        case 6: {
            double P = 0.0;
            if (K == 1) {
                P = twoClassP(first, y);
            } else {
                for (std::size_t j = 0; j < K; ++j)
                    if (pairs[i * K + j].first == y) {
                        P = pairs[i * K + j].second;
                        break;
                    }
            }
            v = -std::log(std::max(P, kDtNllEpsilon));
            break;
        }
        default: break;
        }
        sum += v;
    }
    const double mean = sum / static_cast<double>(n);
    return (code == 0 || code == 2) ? std::sqrt(mean) : mean;
}

} // namespace DT
} // namespace ZFN_KIB
