// The family and link pairs that can receive a fit, as types: a solver
// instantiates its template only for these pairs. visit is a generic callable
// invoked as visit.template operator()<F, L>() for the pair of the codes; the
// dispatch returns false (and calls nothing) for any other pair.
//
//   IRLS and coordinate descent: every family but the ordinal one.
//   Newton-Raphson: the ordinal family.
#pragma once

#include "Regression/GLM/GLMFamily.h"
#include "Regression/GLM/GLMLink.h"

namespace ZFN_KIB {

template <class F, class... Ls, class V>
bool glmVisitLinks(LinkFunc link, V& visit) {
  bool done = false;
  ((!done && link == Ls::code ? (visit.template operator()<F, Ls>(), done = true) : false), ...);
  return done;
}

template <class V>
bool glmDispatchNonOrdinal(ExpFml family, LinkFunc link, V&& visit) {
  switch (family) {
    case FAMILY_GAUSSIAN:
      return glmVisitLinks<Gaussian, IdentityLink, LogLink, InverseLink>(link, visit);
    case FAMILY_POISSON:
      return glmVisitLinks<Poisson, IdentityLink, LogLink>(link, visit);
    case FAMILY_BINOMIAL:
      return glmVisitLinks<Binomial, LogLink, LogitLink, ProbitLink, CloglogLink>(link, visit);
    case FAMILY_GAMMA:
      return glmVisitLinks<Gamma, IdentityLink, LogLink, InverseLink>(link, visit);
    case FAMILY_INVERSE_GAUSSIAN:
      return glmVisitLinks<InverseGaussian, IdentityLink, LogLink, InverseLink, InvSqLink>(link, visit);
    case FAMILY_NEGATIVE_BINOMIAL:
      return glmVisitLinks<NegativeBinomial, IdentityLink, LogLink, SqrtLink>(link, visit);
    default:
      return false;
  }
}

template <class V>
bool glmDispatchOrdinal(ExpFml family, LinkFunc link, V&& visit) {
  return family == FAMILY_ORDINAL && glmVisitLinks<Ordinal, LogitLink, ProbitLink, CloglogLink>(link, visit);
}

}  // namespace ZFN_KIB
