// Area methods of the one-way ANOVAs: ANOVAONEWAY and ANOVAONEWAY_ANY run the
// same body.
#include "frame/KIBObj.h"
#include "Statistics/Anova/OneWayAnova.h"
#include "Statistics/Anova/OneWayAnovaRM.h"
#include "dispatch/KIBMethodFrame.h"

// The one-way ANOVAs are plain functions, not driver classes, so each entry wraps its call in a
// lambda and gives that to kibRunGuarded. Tables go through in signature order, inputs first, and
// nothing is kept between calls.
void CKIB::ANOVAONEWAY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                       KIBTableHandle& anova, KIBTableHandle& multi) const {
  // The handles are captured by reference and get() is called inside the lambda, so taking the
  // table pointers is covered by the guard too.
  ZFN_KIB::kibRunGuarded(
      [&] { ZFN_KIB::runOneWayAnova(data.get(), params.get(), stats.get(), anova.get(), multi.get()); });
}

void CKIB::ANOVAONEWAY_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                           KIBTableHandle& anova, KIBTableHandle& multi) const {
  ZFN_KIB::kibRunGuarded(
      [&] { ZFN_KIB::runOneWayAnova(data.get(), params.get(), stats.get(), anova.get(), multi.get()); });
}

// Repeated-measures one-way ANOVA: ANOVAONEWAYRM and ANOVAONEWAYRM_ANY run the
// same body.
void CKIB::ANOVAONEWAYRM(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                         KIBTableHandle& mauchly, KIBTableHandle& anova, KIBTableHandle& multi) const {
  ZFN_KIB::kibRunGuarded([&] {
    // The mauchly table sits between stats and anova, one place more than in the ordinary ANOVA;
    // the four outputs share a type, so a wrong order would compile.
    ZFN_KIB::runOneWayAnovaRM(data.get(), params.get(), stats.get(), mauchly.get(), anova.get(), multi.get());
  });
}

void CKIB::ANOVAONEWAYRM_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                             KIBTableHandle& mauchly, KIBTableHandle& anova, KIBTableHandle& multi) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::runOneWayAnovaRM(data.get(), params.get(), stats.get(), mauchly.get(), anova.get(), multi.get());
  });
}
