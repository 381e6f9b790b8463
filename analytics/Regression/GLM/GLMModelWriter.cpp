/*
 * Writes a finished fit into the output tables: key and value statistics, coefficients, covariance
 * triangle and fitted values. rowNames fixes the row order and the names for both the coefficient
 * and the covariance table. The flags writeCoeff returns go to writeVCov, which uses them to leave
 * out the rows that have no estimate. The names and the level list are also what the model reader
 * parses, so their format has to change on both sides together.
 */
#include "Regression/GLM/GLMModelWriter.h"

#include <cmath>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Regression/GLM/GLMEstimation.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Regression/GLM/GLMTables.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

std::string_view glmView(const qtk::string& s) { return std::string_view(s.data(), s.size()); }

void putDouble(InternalTable* t, std::size_t col, std::uint64_t row, double v) { t->getColumn(col)->set(row, v); }

}  // namespace

// The reader splits at the delimiter, takes the first character after it as the tag and drops two
// characters to get the level, so the tag has to stay one character followed by a colon.
std::string GLMModelWriter::levelName(std::string_view column, char tag, std::string_view level) {
  std::string s(column);
  s += impl_kib::DELIMIT;
  s += tag;
  s += ':';
  s += level;
  return s;
}

// Threshold k lies between levels k and k + 1, so the level list needs one entry more than there
// are thresholds. Labels take precedence over integer levels; with labels low, mid, high, k = 1
// gives a name ending in S:mid|high. Without either list the plain intercept name is used.
std::string GLMModelWriter::thresholdName(const GLMEstimation& est, std::uint64_t k) {
  if (est.family != FAMILY_ORDINAL) return std::string(impl_kib::INTCP);
  if (est.factorLabels != nullptr)
    return levelName(
        impl_kib::INTCP, 'S',
        std::string(glmView((*est.factorLabels)[k])) + "|" + std::string(glmView((*est.factorLabels)[k + 1])));
  if (est.factorLevels != nullptr)
    return levelName(impl_kib::INTCP, 'I',
                     std::to_string((*est.factorLevels)[k]) + "|" + std::to_string((*est.factorLevels)[k + 1]));
  return std::string(impl_kib::INTCP);
}

// Collects the rows first, because which ones exist depends on family, solver and quasi, and then
// appends them to the table in one run.
void GLMModelWriter::writeStatistics(InternalTable* table) const {
  const GLMEstimation& e = m_est;
  std::vector<std::pair<const char*, std::string>> rows;
  auto add = [&](const char* key, std::string value) { rows.emplace_back(key, std::move(value)); };
  add(GLMModelName::family, GLMSerialisation::getFamilyName(e.family));
  add(GLMModelName::link, GLMSerialisation::getLinkName(e.link));
  add(GLMModelName::solver, GLMSerialisation::getSolverName(e.solver));
  if (e.family == FAMILY_BINOMIAL) add(GLMModelName::grouped, GLMSerialisation::flag(e.grouped));
  if (e.family == FAMILY_POISSON || e.family == FAMILY_BINOMIAL)
    add(GLMModelName::quasi, GLMSerialisation::flag(e.quasi));
  add(GLMModelName::p0, std::to_string(e.p0));
  add(GLMModelName::p, std::to_string(e.p));
  add(GLMModelName::c, std::to_string(e.c));
  add(GLMModelName::iter, std::to_string(e.iterations));
  add(GLMModelName::converged, GLMSerialisation::flag(e.converged));
  // The first c coefficients are the intercept or thresholds; the min keeps the list within a
  // shorter coefficient vector.
  add(GLMModelName::intercept,
      GLMSerialisation::list(e.coefficients->data(), std::min<std::size_t>(e.c, e.coefficients->size())));
  if (e.family == FAMILY_ORDINAL && (e.factorLabels != nullptr || e.factorLevels != nullptr)) {
    std::string levels;
    const std::size_t count = e.factorLabels ? e.factorLabels->size() : e.factorLevels->size();
    for (std::size_t k = 0; k < count; ++k) {
      // The reader splits the list at this same separator and expects c + 1 pieces.
      if (k > 0) levels += ", ";
      levels += e.factorLabels ? std::string(glmView((*e.factorLabels)[k])) : std::to_string((*e.factorLevels)[k]);
    }
    add(GLMModelName::factortype, e.factorLabels ? "string" : "integer");
    add(GLMModelName::factor, levels);
  }
  // The gradient and condition number are written for Newton-Raphson fits only.
  if (e.solver == SOLVER_NEWTON_RAPHSON) {
    add(GLMModelName::mgrad, GLMSerialisation::number(e.maxGradient));
    add(GLMModelName::condH, GLMSerialisation::number(e.conditionNumber));
  }
  add(GLMModelName::phi, GLMSerialisation::number(e.phi));
  if (e.family != FAMILY_ORDINAL) {
    add(GLMModelName::nulldegree, std::to_string(e.nullDegree));
    add(GLMModelName::nulldeviance, GLMSerialisation::number(e.nullDeviance));
    add(GLMModelName::residualdegree, std::to_string(e.residualDegree));
    add(GLMModelName::residualdeviance, GLMSerialisation::number(e.residualDeviance));
  }
  // Quasi fits get no log-likelihood or AIC row.
  if (!e.quasi) {
    add(GLMModelName::loglik, GLMSerialisation::number(e.loglik));
    add(GLMModelName::aic, GLMSerialisation::number(e.aic));
  }
  if (e.solver == SOLVER_COORDINATE_DESCENT) {
    add(GLMModelName::alpha, GLMSerialisation::number(e.alpha));
    add(GLMModelName::lambda, GLMSerialisation::number(e.lambda));
  }
  // Starts after the rows already in the table, so these are kept.
  const std::uint64_t base = table->size64();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    table->getColumn(0)->set(base + k, std::string_view(rows[k].first));
    table->getColumn(1)->set(base + k, std::string_view(rows[k].second));
  }
}

// Lists the coefficient table's rows in order: thresholds, covariates in data column order,
// excluded columns. Each name gets one flag, 1 where the row has no estimate, so both lists stay
// the same length.
std::vector<std::string> GLMModelWriter::rowNames(qtk::vector<std::uint8_t>& noEstimate) const {
  std::vector<std::string> names;
  noEstimate.clear();
  for (std::uint64_t k = 0; k < m_est.c; ++k) {
    names.push_back(thresholdName(m_est, k));
    noEstimate.push_back(0);
  }
  // The leading column records belong to the response: one, or two for a grouped binomial response
  // with its trials and successes.
  const std::size_t firstCovariate = m_est.grouped ? 2 : 1;
  for (std::size_t c = firstCovariate; c < m_cols.size(); ++c) {
    const ColInfo& info = m_cols[c];
    const std::string_view name = glmView(info.name);
    switch (info.kind) {
      case GLM_COLUMN_INT_CONTINUOUS:
      case GLM_COLUMN_DOUBLE_CONTINUOUS:
        names.emplace_back(name);
        noEstimate.push_back(0);
        break;
      case GLM_COLUMN_INT_CATEGORICAL:
        for (std::size_t l = 0; l < info.intLevels.size(); ++l) {
          names.push_back(levelName(name, 'I', std::to_string(info.intLevels[l])));
          // The first level of the sorted list is the reference: it has a row but no coefficient.
          // Levels a, b, c give the flags 1, 0, 0.
          noEstimate.push_back(l == 0 ? 1 : 0);
        }
        break;
      case GLM_COLUMN_STRING_CATEGORICAL:
        for (std::size_t l = 0; l < info.stringLevels.size(); ++l) {
          names.push_back(levelName(name, 'S', glmView(info.stringLevels[l])));
          noEstimate.push_back(l == 0 ? 1 : 0);
        }
        break;
      default:
        break;
    }
  }
  for (const auto& e : m_excluded) {
    names.push_back(levelName(glmView(e.second), 'E', ""));
    noEstimate.push_back(1);
  }
  return names;
}

// Walks the named rows while k counts only those with an estimate. An intercept, a column with
// levels a, b, c and a continuous x make five rows that take coefficients 0, none, 1, 2 and 3. The
// returned flags are the ones writeVCov needs.
qtk::vector<std::uint8_t> GLMModelWriter::writeCoeff(InternalTable* table) const {
  qtk::vector<std::uint8_t> noEstimate;
  const std::vector<std::string> names = rowNames(noEstimate);
  const std::uint64_t rows = names.size();
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) table->getColumn(c)->resize(rows);
  // Coordinate descent fits get only names and coefficients, and their standard errors are not
  // dereferenced.
  const bool withStatistics = m_est.solver != SOLVER_COORDINATE_DESCENT;
  const std::size_t m = m_est.coefficients->size();
  std::size_t k = 0;  // coefficient index of the rows with an estimate
  for (std::uint64_t r = 0; r < rows; ++r) {
    table->getColumn(0)->set(r, std::string_view(names[r]));
    if (noEstimate[r]) {
      // Both reference levels and excluded columns are flagged, and the row number tells them
      // apart, since excluded columns come last. They get an explicit 0 because the reader skips
      // rows without a coefficient and would otherwise not see the exclusion.
      if (r >= m_est.c + m_est.levelCount) putDouble(table, 1, r, 0.0);  // excluded column
      continue;
    }
    putDouble(table, 1, r, (*m_est.coefficients)[k]);
    if (withStatistics) {
      putDouble(table, 2, r, (*m_est.standardErrors)[k]);
      if (m_est.statistics) putDouble(table, 3, r, (*m_est.statistics)[k]);
      if (m_est.pValues) putDouble(table, 4, r, (*m_est.pValues)[k]);
      // The bounds are two blocks of m values one after the other: with m = 4, coefficient 1 has
      // its pair at 1 and 5.
      if (m_est.bounds) {
        putDouble(table, 5, r, (*m_est.bounds)[k]);
        putDouble(table, 6, r, (*m_est.bounds)[m + k]);
      }
    }
    // Reached only by rows with an estimate, which keeps k in step with the coefficient vector.
    ++k;
  }
  return noEstimate;
}

// Expects the flags from writeCoeff of the same fit, because they are indexed by the row positions
// that rowNames gives again here.
void GLMModelWriter::writeVCov(InternalTable* table, const qtk::vector<std::uint8_t>& noEstimate) const {
  qtk::vector<std::uint8_t> flags;
  const std::vector<std::string> all = rowNames(flags);
  // Points into all, which therefore has to stay unchanged until the rows are written.
  std::vector<const std::string*> names;
  for (std::size_t r = 0; r < all.size(); ++r)
    if (!noEstimate[r]) names.push_back(&all[r]);
  const GLMVector& cov = *m_est.covariance;
  const std::uint64_t base = table->size64();
  std::uint64_t t = 0;
  for (std::size_t a = 0; a < names.size(); ++a) {
    kibPollCancel();  // a row of the triangle per covariate: a million rows for a thousand
    // The covariance is a lower triangle packed row by row, so pair (a, b) sits at a(a + 1) / 2 +
    // b: a = 2, b = 1 is entry 4. Three names use six entries, and the bound on t ends the writing
    // when the vector holds fewer.
    for (std::size_t b = 0; b <= a && t < cov.size(); ++b, ++t) {
      // The earlier name goes into the first column, the order the reader looks up first.
      table->getColumn(0)->set(base + t, std::string_view(*names[b]));
      table->getColumn(1)->set(base + t, std::string_view(*names[a]));
      putDouble(table, 2, base + t, cov[t]);
    }
  }
}

// Fills columns 1 and 2 with linear predictor and mean; column 0 is left to the caller. The row
// count comes from the means.
void GLMModelWriter::writeFitted(InternalTable* table) const {
  const GLMVector& mu = *m_est.mu;
  const GLMVector& eta = *m_est.eta;
  const std::uint64_t n = mu.size();
  table->getColumn(1)->resize(n);
  table->getColumn(2)->resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // eta may be shorter than mu; rows past its end get no linear predictor.
    if (i < eta.size()) putDouble(table, 1, i, eta[i]);
    glmSetNumber(table->getColumn(2), i, mu[i]);
  }
}

}  // namespace ZFN_KIB
