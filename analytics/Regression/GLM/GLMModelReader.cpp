/*
 * Turns the stored model tables back into the numbers a prediction needs, matching by name and not
 * by row position. readModel has to run first, because readCoeff builds the threshold names from
 * the family, threshold count and factor levels it puts into the args. readVCM comes last, because
 * it looks up pairs of the names that readCoeff leaves in the object. Coefficients and covariance
 * share one order, thresholds first and then the covariates in map order, so one index serves
 * both.
 */
#include "Regression/GLM/GLMModelReader.h"

#include <array>
#include <cmath>
#include <utility>

#include <KoltCommonObjects/InternalTable.h>

#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/Kits/StringKit.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// The rows readModel keeps; other statistics, such as the deviances, are passed over. The array
// size also ends the scan after that many matching rows, and a size larger than the list would
// leave null pointers for isModelKey to compare.
constexpr std::array<const char*, 11> kGlmModelKeys = {
    GLMModelName::family, GLMModelName::link,       GLMModelName::solver, GLMModelName::grouped,
    GLMModelName::quasi,  GLMModelName::p,          GLMModelName::c,      GLMModelName::residualdegree,
    GLMModelName::phi,    GLMModelName::factortype, GLMModelName::factor};

bool isModelKey(const std::string& key) {
  for (const char* k : kGlmModelKeys)
    if (key == k) return true;
  return false;
}

// Empty text gives 0 without reaching convert; other text passes through an unsigned int before it
// is widened.
std::uint64_t unsignedValue(const std::string& text) {
  if (text.empty()) return 0;
  unsigned v = 0;
  convert(qtk::string(text), v);
  return v;
}

}  // namespace

void GLMModelReader::inconsistent(const std::string& a, const std::string& b) const {
  KIB_TRACE(TRACE_KIB_GLM, 1) << "GLM: inconsistency between table " << a << " and " << b;
  KIB_RAISE(ERR_KIB_GLM_INCONSISTENT_TABLE, "TAB", a, "TAB", b);
}

// Gathers the key rows into a map before interpreting them, so their order in the table does not
// matter. Among the rows scanned, the first readable value of a key stays, and a key without a
// readable value counts as missing.
void GLMModelReader::readModel(const InternalTable* model, GLMPredArgs& args) const {
  std::map<std::string, std::string> values;
  std::size_t counted = 0;
  std::string key, value;
  for (std::uint64_t r = 0; r < model->size64() && counted < kGlmModelKeys.size(); ++r) {
    if (!model->getColumn(0)->get(r, key) || !isModelKey(key)) continue;
    ++counted;
    if (values.count(key) == 0 && model->getColumn(1)->get(r, value)) values.emplace(key, value);
  }
  auto text = [&](const char* k) -> const std::string* {
    const auto it = values.find(k);
    return it == values.end() ? nullptr : &it->second;
  };
  const std::string* family = text(GLMModelName::family);
  const std::string* link = text(GLMModelName::link);
  const std::string* solver = text(GLMModelName::solver);
  args.family = family ? GLMSerialisation::getFamily(*family) : FAMILY_INVALID;
  args.link = link ? GLMSerialisation::getLink(*link) : LINK_INVALID;
  if (args.family == FAMILY_INVALID || args.link == LINK_INVALID) inconsistent(m_modelName, m_coeffName);
  // a solver name that is none of the three (or no solver row) leaves the
  // record's IRLS
  if (const std::int32_t solverCode = solver ? GLMSerialisation::getSolver(*solver) : 0; solverCode != 0)
    args.solver = solverCode;
  auto flag = [&](const char* k) {
    const std::string* t = text(k);
    if (t == nullptr || t->empty()) return false;
    int v = 0;
    convert(*t, v);
    return v != 0;
  };
  args.quasi = flag(GLMModelName::quasi);
  args.grouped = flag(GLMModelName::grouped);
  args.numCovariates = text(GLMModelName::p) ? unsignedValue(*text(GLMModelName::p)) : 0;
  // A missing threshold count reads as 1, the single intercept of a non-ordinal model, while an
  // empty one reads as 0, which the ordinal branch below refuses.
  args.numThresholds = text(GLMModelName::c) ? unsignedValue(*text(GLMModelName::c)) : 1;
  args.residualDegree = text(GLMModelName::residualdegree) ? unsignedValue(*text(GLMModelName::residualdegree)) : 0;
  // Without a phi row the args keep the value they came with; an empty phi sets 0.
  if (const std::string* t = text(GLMModelName::phi)) {
    args.phi = 0.0;
    if (!t->empty()) convert(*t, args.phi);
  }
  if (args.family != FAMILY_ORDINAL) return;
  const std::string* type = text(GLMModelName::factortype);
  // This choice puts I: or S: into the threshold names readCoeff rebuilds, so it has to agree with
  // the names in the coefficient table. A missing type counts as string.
  args.factorType = type && *type == "integer" ? 0 : 1;
  const std::string* factor = text(GLMModelName::factor);
  if (factor == nullptr || args.numThresholds == 0) inconsistent(m_modelName, m_coeffName);
  // c thresholds lie between c + 1 levels: with c = 2, the text "low, mid, high" fills all three
  // slots. Too few pieces are refused after the loop, and pieces beyond the last slot are dropped.
  args.factorLevels.assign(args.numThresholds + 1, std::string());
  std::size_t filled = 0;
  impl_kib::forEachPiece(*factor, ", ", [&](std::string_view piece) {
    if (filled < args.factorLevels.size()) args.factorLevels[filled++] = std::string(piece);
  });
  if (filled < args.factorLevels.size()) inconsistent(m_modelName, m_coeffName);
}

// Collects the covariates from the coefficient names, gives each its place in the design, rebuilds
// the full name list in that order and then fetches each value by name. The maps are cleared
// first, so a second call does not mix two models.
void GLMModelReader::readCoeff(const InternalTable* coeff, GLMPredArgs& args) {
  // a name's coefficient and its row
  std::map<std::string, std::pair<double, std::uint64_t>> valueByName;
  covariates.clear();
  excluded.clear();
  auto covariate = [&](const std::string& name, std::int8_t kind) -> GLMCovariate& {
    auto it = covariates.find(name);
    if (it == covariates.end()) {
      it = covariates.emplace(name, GLMCovariate{}).first;
      it->second.kind = kind;
    }
    return it->second;
  };
  std::string name;
  for (std::uint64_t r = 0; r < coeff->size64(); ++r) {
    double beta = 0.0;
    // A row without a coefficient or a name contributes nothing, so a level without a stored value
    // does not get a design column.
    if (!coeff->getColumn(1)->get(r, beta) || !coeff->getColumn(0)->get(r, name)) continue;
    const auto pieces = impl_kib::splitStr<false, false>(name, impl_kib::DELIMIT);
    if (pieces.empty()) continue;
    const std::string column(pieces[0].data(), pieces[0].size());
    const char tag = pieces.size() >= 2 && !pieces[1].empty() ? pieces[1][0] : '\0';
    // Excluded columns leave the loop before their value is stored, so they add neither a
    // coefficient nor to the covariate count.
    if (tag == 'E') {
      excluded.push_back(column);
      continue;
    }
    if (tag == 'I' || tag == 'S') {
      // Drops the tag and its colon, so "I:3" gives the level "3"; the min keeps substr within
      // range when the piece is shorter than two characters.
      const std::string_view level = std::string_view(pieces[1]).substr(std::min<std::size_t>(2, pieces[1].size()));
      covariate(column, tag == 'I' ? GLM_COLUMN_INT_CATEGORICAL : GLM_COLUMN_STRING_CATEGORICAL)
          .levels.emplace_back(level);
    } else {
      covariate(column, GLM_COLUMN_DOUBLE_CONTINUOUS);
    }
    // emplace keeps the first row of a repeated name.
    valueByName.emplace(name, std::make_pair(beta, r));
  }
  // Intercept and threshold rows went through the same loop and made an entry of their own here.
  // It must go before the offsets are counted, or it would take up design columns; the values stay
  // in valueByName.
  covariates.erase(std::string(impl_kib::INTCP));
  std::uint64_t count = 0;
  for (auto& [key, cov] : covariates) {
    // Offsets are running sums of the widths in map order: a continuous A, a B with two levels and
    // a continuous C start at 0, 1 and 3, with a final count of 4.
    cov.offset = count;
    count += cov.kind == GLM_COLUMN_DOUBLE_CONTINUOUS ? 1 : cov.levels.size();
  }
  names.clear();
  for (std::uint64_t k = 0; k < args.numThresholds; ++k) {
    if (args.family != FAMILY_ORDINAL) {
      names.emplace_back(impl_kib::INTCP);
      continue;
    }
    std::string t(impl_kib::INTCP);
    t += impl_kib::DELIMIT;
    t += args.factorType == 0 ? "I:" : "S:";
    // Integer levels 1, 2, 3 with two thresholds give names ending in I:1|2 and I:2|3.
    t += args.factorLevels[k] + "|" + args.factorLevels[k + 1];
    names.push_back(t);
  }
  for (const auto& [key, cov] : covariates) {
    if (cov.kind == GLM_COLUMN_DOUBLE_CONTINUOUS) {
      names.push_back(key);
      continue;
    }
    for (const std::string& level : cov.levels)
      names.push_back(key + std::string(impl_kib::DELIMIT) + (cov.kind == GLM_COLUMN_INT_CATEGORICAL ? "I:" : "S:") +
                      level);
  }
  // Checked before any value is placed, because readVCM takes its dimension from numCovariates and
  // indexes names with it.
  if (count != args.numCovariates) {
    KIB_RAISE(ERR_KIB_GLM_INVALID_COVARIATE, "TAB", m_dataName, "VAL", static_cast<std::int64_t>(count), "VAL",
              static_cast<std::int64_t>(args.numCovariates));
  }
  coefficients.assign(names.size(), 0.0);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto it = valueByName.find(names[k]);
    // inconsistent does not return, so the iterator is valid below. A missing threshold is
    // reported against the model table, which supplied its levels.
    if (it == valueByName.end()) inconsistent(k < args.numThresholds ? m_modelName : m_coeffName, m_coeffName);
    // One coefficient that is not finite makes every prediction NaN: refused,
    // naming its cell. The dispersion and the covariances pass: a fit without
    // residual degrees (quasi) writes them infinite, and they reach only the
    // standard errors and bounds.
    const auto [beta, row] = it->second;
    if (!std::isfinite(beta)) raiseNonFiniteCell(*coeff, 1, row, beta);
    coefficients[k] = beta;
  }
}

// Fills the full symmetric matrix from one stored entry per pair. It relies on names holding
// numThresholds + numCovariates entries, which readCoeff has checked.
void GLMModelReader::readVCM(const InternalTable* vcov, const GLMPredArgs& args) {
  const std::uint64_t n = args.numCovariates + args.numThresholds;
  covariance.assign(n * n, 0.0);
  std::map<std::pair<std::string, std::string>, double> entries;
  std::string a, b;
  for (std::uint64_t r = 0; r < vcov->size64(); ++r) {
    if (!vcov->getColumn(0)->get(r, a) || !vcov->getColumn(1)->get(r, b)) continue;
    double v = 0.0;
    // An entry without a value is kept as 0, unlike an absent entry, which is refused below.
    if (!vcov->getColumn(2)->get(r, v)) v = 0.0;
    entries.emplace(std::make_pair(a, b), v);
  }
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t j = 0; j <= i; ++j) {
      // The writer stores each pair once, following the data's column order, while names follows
      // byte-wise name order. A pair may therefore be stored the other way round, and both orders
      // are tried.
      auto it = entries.find({names[j], names[i]});
      if (it == entries.end()) it = entries.find({names[i], names[j]});
      if (it == entries.end()) inconsistent(m_coeffName, m_vcovName);
      covariance[i * n + j] = it->second;
      covariance[j * n + i] = it->second;
    }
}

}  // namespace ZFN_KIB
