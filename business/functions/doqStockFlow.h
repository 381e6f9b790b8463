// Function objects of STOCKFLOW and of its reverse and batch variants.
#pragma once

#include "access/doqHost.h"

namespace businessFunctions {

struct DOQStockFlow {
  const Col *prime, *time, *forecastSales, *forecastCover, *actualSales, *actualSupply, *actualClosing, *switchOver,
      *switchOverDate, *coverUnits, *periodLength, *maxSupply, *minSupply, *wastageRate, *roundMethod, *endMethod,
      *outlookMethod;
  Tab* result;
  void execute();
};

// STOCKFLOWREVERSE; with a batch quantity column it is STOCKFLOWBATCH.
struct DOQStockFlowReverse {
  const Col *prime, *time, *forecastSales, *forecastCover, *actualSales, *actualSupply, *actualClosing, *forecastFlag,
      *coverUnits, *periodLength, *maxSupply, *minSupply, *batchQuantity, *wastageRate, *roundMethod, *endMethod,
      *outlookMethod;
  Tab* result;
  void execute();
};

}  // namespace businessFunctions
