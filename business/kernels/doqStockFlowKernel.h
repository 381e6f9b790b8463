// Arithmetic of STOCKFLOW, STOCKFLOWREVERSE and STOCKFLOWBATCH over plain
// arrays, and the rounding step of their output.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace businessFunctions {

struct StockFlowInputs {
  double prime = 0;
  DOQVector<std::string> time;
  DOQVector<double> forecastSales, forecastCover, actualSales, actualSupply, actualClosing, maxSupply, minSupply,
      wastageRate, periodLength, batchQuantity;
  int coverKind = 1;  // 0 days, 1 units, 2 periods
  int outlookMethod = 0;
  int endMethod = 1;
  int offset = -1;     // last history row
  bool batch = false;  // batch quantities apply
  std::string forecastSalesName = "FORECASTSALES", actualSalesName = "ACTUALSALES", actualClosingName = "ACTUALCLOSING",
              wastageName = "WASTAGERATE", endMethodName = "ENDMETHOD", periodLengthName = "PERIODLENGTH",
              timeName = "TIME", forecastCoverName = "FORECASTCOVER";
};

// OPENING, CLOSING, ACTUALCOVER, WASTAGE, SALESOUTLOOK, SUPPLYOUTLOOK into
// `out`, each column appended to as its rows are computed: after a failure
// each holds the rows written before it.
void stockFlow(const StockFlowInputs& in, DOQVector<DOQVector<double>>& out);

// Supply and closing stock of a planned period (batch quantity q, 0 = none).
void calculateSupplyandClosing(double D, double T, double O, double S, double W, double Min, double Max, double q,
                               double& P, double& E);

// 30/360 day count between two "YYYYMMDD" texts.
int calculate_Time(const std::string& early, const std::string& late);

// Rounds columns 0, 1, 3, 4, 5 in place by method 0..3 (checked by the caller).
void stockFlowRound(int method, DOQVector<DOQVector<double>>& cols);
void Preserv_SUM(DOQVector<double>& column);
double Preserv_Round(double v, double& rawSum, double& roundedSum);

}  // namespace businessFunctions
