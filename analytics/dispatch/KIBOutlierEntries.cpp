// Area methods of the outlier tests: Grubbs (plain and _ANY layouts), the
// interquartile-range and the variance test with their _ANY, NOEXCEPTION and
// MASSIVE_ forms.
#include "frame/KIBObj.h"
#include "DataPreProcessing/OutlierDetection/GrubbsTest/GrubbsTestDriver.h"
#include "DataPreProcessing/OutlierDetection/IQRTest/MassiveIqrTestDriverPop.h"
#include "DataPreProcessing/OutlierDetection/VarianceTest/MassiveKIBVarianceTestDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::GRUBBSTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& outliers,
                      KIBTableHandle& statistics) const {
  kibRunDriver<GrubbsTestDriver>(data.get(), params.get(), outliers.get(), statistics.get(), false);
}

void CKIB::GRUBBSTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& outliers,
                          KIBTableHandle& statistics) const {
  kibRunDriver<GrubbsTestDriver>(data.get(), params.get(), outliers.get(), statistics.get(), true);
}

void CKIB::IQRTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& quartiles,
                   KIBTableHandle& result) const {
  kibRunDriverWithAllocator<IqrTestDriverPop>("IQR_Allocator", data.get(), params.get(), quartiles.get(), result.get());
}

void CKIB::IQRTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                       KIBTableHandle& statistics) const {
  kibRunDriverWithAllocator<IqrTestDriverPop>("IQR_Allocator", data.get(), params.get(), nullptr, result.get(),
                                              statistics.get());
}

void CKIB::IQRTESTNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& quartiles,
                              KIBTableHandle& result, KIBTableHandle& errors) const {
  kibRunWithErrorRow(errors.get(), [&] {
    KIBSubAllocator sub("IQR_Allocator");
    IqrTestDriverPop driver(sub.get(), data.get(), params.get(), quartiles.get(), result.get());
    driver.execute();
  });
}

void CKIB::MASSIVE_IQRTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& quartiles,
                           KIBTableHandle& result, KIBTableHandle& errors) const {
  kibRunMassive<MassiveIqrTestDriverPop>("KIB_MASSIVE_IQR_TESTING", errors.get(), data.get(), params.get(),
                                         quartiles.get(), result.get());
}

void CKIB::VARIANCETEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                        KIBTableHandle& result) const {
  kibRunDriver<KIBVarianceTestDriverPop>(data.get(), params.get(), statistics.get(), result.get());
}

void CKIB::VARIANCETEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& statistics) const {
  kibRunDriver<KIBVarianceTestDriverPop>(data.get(), params.get(), nullptr, result.get(), statistics.get());
}

void CKIB::VARIANCETESTNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                                   KIBTableHandle& result, KIBTableHandle& errors) const {
  kibRunDriverWithErrorRow<KIBVarianceTestDriverPop>(errors.get(), data.get(), params.get(), statistics.get(),
                                                     result.get());
}

void CKIB::MASSIVE_VARIANCETEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                                KIBTableHandle& result, KIBTableHandle& errors) const {
  kibRunMassive<MassiveKIBVarianceTestDriverPop>("KIB_MASSIVE_VARIANCE_TESTING", errors.get(), data.get(), params.get(),
                                                 statistics.get(), result.get());
}
