// The allocator report of one call of some size, per entry: every named
// node the entry works in held bytes during the call (its working arrays,
// copies and objects come from it, not from the general heap).
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace allocator_holdings_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
constexpr int kRows = 600;

// Inputs of the table: NAME -> CSV text.
std::map<std::string, std::string> inputFiles() {
  std::map<std::string, std::string> f;
  std::string one = "X:DOUBLE\n", two = "Y:DOUBLE\n", idOne = "ID:INTEGER,X:DOUBLE\n", grp = "G:INTEGER,V:DOUBLE\n",
              ints = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n", pair = "X:DOUBLE,Y:DOUBLE\n";
  for (int i = 0; i < kRows; ++i) {
    const double x = (i * 37 % 101) * 0.5, y = (i * 53 % 89) * 0.25 + 1;
    one += std::to_string(x) + "\n";
    two += std::to_string(y) + "\n";
    pair += std::to_string(x) + "," + std::to_string(y) + "\n";
    idOne += std::to_string(i) + "," + std::to_string(i == 7 ? 500.0 : x) + "\n";
    grp += std::to_string(i % 3) + "," + std::to_string(x + i % 3) + "\n";
    ints += std::to_string(i) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
            std::to_string((i * 17 % 31) * 1.5) + "\n";
  }
  f["one.csv"] = one;
  f["two.csv"] = two;
  f["pair.csv"] = pair;
  f["chifit.csv"] = "ID:INTEGER,O:DOUBLE,P:DOUBLE\n";
  for (int i = 0; i < 10; ++i) f["chifit.csv"] += std::to_string(i) + "," + std::to_string(i + 5) + ",0.1\n";
  f["one_id.csv"] = idOne;
  f["grp.csv"] = grp;
  f["ints.csv"] = ints;
  // 200 categories of 41 characters
  std::string cats = "ID:INTEGER,C:VARCHAR\n";
  for (int i = 0; i < kRows; ++i) {
    std::string id = std::to_string(i % 200);
    cats += std::to_string(i) + ",category-" + std::string(3 - id.size(), '0') + id + "-" + std::string(28, 'x') + "\n";
  }
  f["cats.csv"] = cats;
  std::string probs = "P:DOUBLE\n";
  for (int i = 0; i < kRows; ++i) probs += std::to_string((i + 0.5) / kRows) + "\n";
  f["probs.csv"] = probs;
  std::string groups100 = "G:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < kRows; ++i)
    groups100 += std::to_string(i % 100) + "," + std::to_string((i * 37 % 101) * 0.5) + "\n";
  f["grp100.csv"] = groups100;
  // 50 number columns of 20 rows, one cell in seven null
  std::string nulls50;
  for (int j = 0; j < 50; ++j) nulls50 += (j ? ",C" : "C") + std::to_string(j) + ":DOUBLE";
  nulls50 += "\n";
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 50; ++j)
      nulls50 += (j ? "," : "") + ((i + j) % 7 == 0 ? std::string() : std::to_string((i * j) % 13 * 0.5));
    nulls50 += "\n";
  }
  f["nulls50.csv"] = nulls50;
  // an ID and 1,000 number columns of 3 rows
  std::string wide1000 = "ID:INTEGER";
  for (int j = 0; j < 1000; ++j) wide1000 += ",C" + std::to_string(j) + ":DOUBLE";
  wide1000 += "\n";
  for (int i = 0; i < 3; ++i) {
    wide1000 += std::to_string(i);
    for (int j = 0; j < 1000; ++j) wide1000 += "," + std::to_string((i * 7 + j) % 11 * 0.5);
    wide1000 += "\n";
  }
  f["wide1000.csv"] = wide1000;
  f["params_zscore.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSCALING_METHOD,1,,\nZ-SCORE_METHOD,0,,\n"
      "THREAD_NUMBER,3,,\n";
  f["params_empty.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";
  f["params_trend2.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMETHOD,2,,\n";
  f["params_iqr.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMULTIPLIER,,1.5,\n";
  f["params_paired.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nPAIRED,1,,\n";
  f["params_ci.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nINCLUDE_INTERCEPT,1,,\n";
  std::string fft = "ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < 512; ++i) fft += std::to_string(i) + "," + std::to_string((i * 29 % 61) * 0.1) + "\n";
  f["fft.csv"] = fft;
  std::string cox = "ID:INTEGER,T:DOUBLE,S:INTEGER,X:DOUBLE\n";
  for (int i = 0; i < kRows; ++i)
    cox += std::to_string(i) + "," + std::to_string(1 + (i * 37 % 101) * 0.5) + "," + std::to_string(i % 4 ? 1 : 0) +
           "," + std::to_string((i * 53 % 89) * 0.1) + "\n";
  f["cox.csv"] = cox;
  std::string km = "T:DOUBLE,S:INTEGER,C:INTEGER,G:INTEGER\n";
  for (int i = 0; i < kRows; ++i)
    km += std::to_string(1 + (i * 37 % 101) * 0.5) + "," + std::to_string(i % 4 ? 1 : 0) + "," +
          std::to_string(1 + i % 3) + "," + std::to_string(i % 2) + "\n";
  f["km.csv"] = km;
  // the same rows in 200 groups
  std::string km200 = "T:DOUBLE,S:INTEGER,C:INTEGER,G:INTEGER\n";
  for (int i = 0; i < kRows; ++i)
    km200 += std::to_string(1 + (i * 37 % 101) * 0.5) + "," + std::to_string(i % 4 ? 1 : 0) + "," +
             std::to_string(1 + i % 3) + "," + std::to_string(i % 200) + "\n";
  f["km200.csv"] = km200;
  std::string auc = "ID:INTEGER,Y:INTEGER,P:DOUBLE\n", small = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n";
  for (int i = 0; i < kRows; ++i) {
    auc += std::to_string(i) + "," + std::to_string(i % 3 == 0 ? 1 : 0) + "," + std::to_string((i * 41 % 97) / 97.0) +
           "\n";
    if (i < 120)
      small += std::to_string(i) + "," + std::to_string((i * 7 % 23) * 0.5) + "," + std::to_string(i % 9) + "," +
               std::to_string((i * 5 % 13) * 0.25) + "\n";
  }
  f["auc.csv"] = auc;
  f["params_sampling.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSAMPLING_METHOD,5,,\n"
      "SAMPLING_SIZE,100,,\nRANDOM_SEED,3,,\n";
  f["params_grubbs.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMETHOD,4,,\n";
  f["params_strata.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSAMPLING_METHOD,8,,\n"
      "SAMPLING_SIZE,100,,\nCOLUMN_CHOOSE,1,,\nRANDOM_SEED,3,,\nPARTITION_METHOD,1,,\nSTRATIFIED_COLUMN,,,G\n";
  f["params_random.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nNUM_RANDOM,600,,\nSEED,1,,\n";
  f["params_fit.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nDISTRIBUTIONNAME,,,NORMAL\n";
  f["params_fitgamma.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nDISTRIBUTIONNAME,,,GAMMA\n"
      "OPTIMAL_METHOD,0,,\n";
  f["dgamma.csv"] = "NAME:VARCHAR,VALUE:VARCHAR\nDISTRIBUTIONNAME,GAMMA\nSHAPE,2\nSCALE,3\n";
  f["params_fs.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nFORECAST_MODEL_NAME,,,DESM\n"
      "FORECAST_NUM,2,,\nOPTIMIZER_RANDOM_SEED,1,,\n";
  f["params_sigma.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSIGMA_NUM,,2.0,\nTHREAD_NUMBER,3,,\n";
  std::string seqs = "C:INTEGER,T:INTEGER,I:INTEGER\n";
  for (int c = 0; c < 60; ++c)
    for (int t = 0; t < 5; ++t)
      seqs += std::to_string(c) + "," + std::to_string(t) + "," + std::to_string((c + t * 3) % 4) + "\n";
  f["seqs.csv"] = seqs;
  // the same customers with two items at each time, so that item pairs occur
  std::string pairedSeqs = "C:INTEGER,T:INTEGER,I:INTEGER\n";
  for (int c = 0; c < 60; ++c)
    for (int t = 0; t < 5; ++t)
      for (int i : {(c + t) % 3, 3 + (c + t * 3) % 2})
        pairedSeqs += std::to_string(c) + "," + std::to_string(t) + "," + std::to_string(i) + "\n";
  f["seqs_pairs.csv"] = pairedSeqs;
  f["gmminit.csv"] = "ID:INTEGER,VALUE:INTEGER\n0,3\n";
  f["params_seed.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nRANDOM_SEED,1,,\n";
  f["params_gmm.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nINIT_MODE,0,,\nSEED,1,,\n";
  f["params_hc.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nCLUSTER_NUM,3,,\n";
  f["params_som.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHEIGHT_OF_MAP,20,,\nWIDTH_OF_MAP,20,,\n"
      "MAX_ITERATION,1,,\nRANDOM_SEED,1,,\n";
  f["params_km.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nGROUP_NUMBER,3,,\nINIT_TYPE,1,,\n";
  f["params_kselect.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nGROUP_NUMBER_MIN,2,,\nGROUP_NUMBER_MAX,4,,\n"
      "INIT_TYPE,1,,\n";
  f["params_spm.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMIN_SUPPORT,,0.3,\n";
  f["params_tsne.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nPERPLEXITY,,5.0,\nMAX_ITER,50,,\n";
  f["params_tsne_exact.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nPERPLEXITY,,5.0,\nMAX_ITER,50,,\n"
      "THETA,,0.0,\n";
  f["small.csv"] = small;
  f["params_bin.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nBINNING_METHOD,0,,\nSMOOTH_METHOD,0,,\n"
      "BIN_NUMBER,5,,\n";
  f["params_kde.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nBANDWIDTH,,0.8,\n";
  f["params_kdecv.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nRESAMPLING_METHOD,,,loocv\n"
      "EVALUATION_METRIC,,,NLL\nPARAM_SEARCH_STRATEGY,,,grid\nBANDWIDTH_VALUES,,,\"{0.4,0.8}\"\n";
  f["params_hgbt.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nITER_NUM,3,,\n";
  f["apnoseeds.csv"] = "ID:INTEGER,SEED:INTEGER\n";
  f["params_ap.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nDISTANCE_METHOD,1,,\n";
  f["htsorig.csv"] =
      "NAME:VARCHAR,T:INTEGER,VALUE:DOUBLE,RESIDUAL:DOUBLE\nTOTAL,1,10,0.5\nTOTAL,2,12,-0.5\nTOTAL,3,11,0.25\n"
      "A,1,4,0.25\nA,2,5,-0.25\nA,3,5,0.5\nB,1,6,-0.5\nB,2,7,0.25\nB,3,6,-0.25\n";
  f["htspred.csv"] = "NAME:VARCHAR,T:INTEGER,VALUE:DOUBLE\nTOTAL,4,13\nTOTAL,5,14\nA,4,5\nA,5,6\nB,4,7\nB,5,7\n";
  f["htsstruct.csv"] = "KEY:INTEGER,NAME:VARCHAR,CHILDREN:INTEGER\n1,TOTAL,2\n2,A,0\n3,B,0\n";
  std::string mlp = "ID:INTEGER,A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n", bpnn = "A:DOUBLE,B:DOUBLE,CLASS:VARCHAR\n";
  for (int i = 0; i < 120; ++i) {
    const std::string row = std::to_string((i * 7 % 23) * 0.5) + "," + std::to_string((i * 5 % 13) * 0.25) + "," +
                            (i % 3 == 0 ? "yes" : "no") + "\n";
    mlp += std::to_string(i) + "," + row;
    bpnn += row;
  }
  f["mlp.csv"] = mlp;
  f["bpnn.csv"] = bpnn;
  const std::string net =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHIDDEN_LAYER_SIZE,,,\"4,2\"\n"
      "HIDDEN_LAYER_ACTIVE_FUNC,3,,\nOUTPUT_LAYER_ACTIVE_FUNC,3,,\nTRAINING_STYLE,0,,\nMAX_ITERATION,5,,\n";
  f["params_bpnn.csv"] = net;
  f["params_mlp.csv"] = net + "HAS_ID,1,,\n";
  std::string crf = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  const char* words[] = {"Mr", "Smith", "in", "Paris", "Ms", "Jones", "at", "Rome"};
  const char* labels[] = {"O", "PER", "O", "LOC"};
  for (int d = 0; d < 40; ++d)
    for (int t = 0; t < 4; ++t)
      crf += std::to_string(d) + "," + std::to_string(t) + "," + words[(t + 4 * (d % 2)) % 8] + "," + labels[t] + "\n";
  f["crf.csv"] = crf;
  f["params_crf.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMAX_ITERATION,5,,\n";
  std::string docs = "ID:INTEGER,TEXT:VARCHAR\n";
  const char* fruit[] = {"apple", "pear", "plum", "fig", "kiwi", "lime", "date", "nut"};
  for (int d = 0; d < 60; ++d) {
    docs += std::to_string(d) + ",\"";
    for (int k = 0; k < 12; ++k) docs += std::string(k ? " " : "") + fruit[(d * 3 + k * 5) % 8];
    docs += "\"\n";
  }
  f["docs.csv"] = docs;
  f["params_lda.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nTOPICS,2,,\nSEED,1,,\nITERATION,20,,\n";
  f["params_hts.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMETHOD,0,,\nWEIGHTS,2,,\n";
  // ratings of 40 users on 30 items, and the pairs to score
  std::string ratings = "USER:INTEGER,ITEM:INTEGER,RATING:DOUBLE\n", pairs = "ID:INTEGER,USER:INTEGER,ITEM:INTEGER\n";
  for (int i = 0; i < kRows; ++i) {
    ratings += std::to_string(i % 40) + "," + std::to_string(i * 7 % 30) + "," +
               std::to_string(((i % 40) * 3 + (i * 7 % 30) * 5) % 9 * 0.5 + 1) + "\n";
    pairs += std::to_string(i) + "," + std::to_string(i % 40) + "," + std::to_string(i * 11 % 30) + "\n";
  }
  f["ratings.csv"] = ratings;
  f["pairs.csv"] = pairs;
  f["users.csv"] = "USER:INTEGER,AGE:INTEGER\n1,3\n2,5\n3,2\n4,4\n";
  f["items.csv"] = "ITEM:INTEGER,PRICE:INTEGER\n10,1\n11,3\n12,2\n";
  f["params_frm.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSEED,1,,\nMAX_ITERATION,5,,\n";
  f["params_ffm.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nSEED,1,,\n";
  std::string baskets = "T:INTEGER,I:INTEGER\n";
  for (int t = 0; t < 200; ++t)
    for (int k = 0; k <= t % 4; ++k) baskets += std::to_string(t) + "," + std::to_string((t * 3 + k * 5) % 12) + "\n";
  f["baskets.csv"] = baskets;
  f["params_prefix.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMIN_SUPPORT,,0.1,\nMIN_CONFIDENCE,,0.3,\n"
      "IS_USE_PREFIX_TREE,1,,\n";
  f["params_vertical.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMIN_SUPPORT,,0.1,\nMIN_CONFIDENCE,,0.3,\n"
      "IS_USE_PREFIX_TREE,0,,\n";
  f["params_rare.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMIN_SUPPORT,,0.9,\n";
  // a table of three partitions and the run's configuration for the distributed trainer
  f["parts.csv"] =
      "P:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,8,7,1\n1,4,12,0\n1,11,4,1\n1,7,9,0\n2,3,14,0\n2,10,6,1\n"
      "2,6,11,1\n2,2,3,0\n3,9,8,0\n3,5,13,1\n3,1,5,0\n3,8,10,1\n";
  f["runconfig.csv"] = "KEY:VARCHAR,SCHEMA:VARCHAR,NAME:VARCHAR\ndata_table,S,D\nclone_table,S,D_CLONE\n";
  f["params_dgbdt.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nITER_NUM,2,,\n";
  std::string reg = "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n", regX = "ID:INTEGER,X:DOUBLE\n",
              lda = "ID:INTEGER,A:DOUBLE,B:DOUBLE,L:INTEGER\n", ldaRows = "ID:INTEGER,A:DOUBLE,B:DOUBLE\n";
  for (int i = 0; i < kRows; ++i) {
    const double x = 0.5 + (i * 37 % 101) * 0.5, y = 2 + 0.3 * x + (i * 53 % 89) * 0.01;
    reg += std::to_string(i) + "," + std::to_string(y) + "," + std::to_string(x) + "\n";
    regX += std::to_string(i) + "," + std::to_string(x) + "\n";
    const int label = i % 3;
    const double a = label * 2 + (i * 37 % 101) / 50.0, b = (i * 53 % 89) / 40.0 - label;
    lda += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(label) + "\n";
    ldaRows += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "\n";
  }
  std::string knn = "ID:INTEGER,L:INTEGER,A:DOUBLE,B:DOUBLE\n";
  for (int i = 0; i < kRows; ++i) {
    const int label = i % 3;
    knn += std::to_string(i) + "," + std::to_string(label) + "," + std::to_string(label * 2 + (i * 37 % 101) / 50.0) +
           "," + std::to_string((i * 53 % 89) / 40.0 - label) + "\n";
  }
  f["knn.csv"] = knn;
  f["params_knn.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nK_NEAREST_NEIGHBOURS,3,,\nTHREAD_NUMBER,2,,"
      "\n";
  f["params_knntree.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nK_NEAREST_NEIGHBOURS,3,,\nTHREAD_NUMBER,2,,"
      "\nMETHOD,1,,\n";
  f["params_dbscan.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nAUTO_PARAM,,,false\nMINPTS,3,,\n"
      "RADIUS,,0.5,\nTHREAD_NUMBER,2,,\n";
  f["params_knncv.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,3,,\n"
      "EVALUATION_METRIC,,,ACCURACY\n";
  f["reg.csv"] = reg;
  f["reg_x.csv"] = regX;
  f["params_hasid.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\n";
  f["lda.csv"] = lda;
  f["lda_rows.csv"] = ldaRows;
  f["params_reg.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nTHREAD_NUMBER,2,,\n";
  f["params_svr.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nTYPE,2,,\n";
  // two and three classes over three features, and a series, for the
  // quasi-Newton fits
  std::string logr = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE,Y:INTEGER\n",
              logrX = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n",
              logrmc = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE,CLASS:VARCHAR\n", series = "ID:INTEGER,Y:DOUBLE\n";
  const char* colours[] = {"red", "green", "blue"};
  for (int i = 0; i < kRows; ++i) {
    const double a = (i * 37 % 101) / 50.0, b = (i * 53 % 89) / 40.0, c = (i * 17 % 31) / 15.0;
    const int k = (i * 7 + i / 5) % 3;
    const std::string tail = "," + std::to_string(c) + ",";
    logrX += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "\n";
    logr += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + tail +
            (a - b + 0.5 * c + (i * 29 % 61) / 30.0 - 1 > 0 ? "1" : "0") + "\n";
    logrmc += std::to_string(i) + "," + std::to_string(a + k) + "," + std::to_string(b - k) + tail + colours[k] + "\n";
    series += std::to_string(i) + "," +
              std::to_string(10 + 0.01 * i + std::sin(0.3 * i) + (i * 37 % 101 - 50) / 100.0) + "\n";
  }
  f["logr.csv"] = logr;
  f["logr_x.csv"] = logrX;
  f["params_nbauc.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nRESAMPLING_METHOD,,,cv\n"
      "FOLD_NUM,5,,\nEVALUATION_METRIC,,,AUC\nSEED,1,,\n";
  f["params_svmauc.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nTYPE,1,,\nRESAMPLING_METHOD,,,cv\n"
      "FOLD_NUM,3,,\nEVALUATION_METRIC,,,AUC\nSEED,1,,\nPARAM_SEARCH_STRATEGY,,,grid\nSVM_C_VALUES,,,\"{0.5,1}\"\n";
  f["params_rf.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nTREES_NUM,20,,\nSEED,1,,\n";
  f["logrmc.csv"] = logrmc;
  f["psmerf.csv"] = "ID:INTEGER,NAME:VARCHAR\n1,RANDOMFOREST\n";
  f["params_psmerf.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nPARAM_SELECTION,1,,\nTRY_NUM_MAX,2,,\n"
      "TREES_NUM,20,,\nSEED,1,,\n";
  f["series.csv"] = series;
  f["params_logr.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nMETHOD,3,,\nLBFGS_M,300,,\n";
  f["params_logrmc.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\n";
  f["params_logrmccv.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nRESAMPLING_METHOD,,,cv\n"
      "FOLD_NUM,3,,\nPARAM_SEARCH_STRATEGY,,,grid\nENET_LAMBDA_VALUES,,,\"{0.01,0.1}\"\nENET_ALPHA,,0.5,\n"
      "EVALUATION_METRIC,,,ACCURACY\n";
  f["params_glmcv.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,3,,\n"
      "PARAM_SEARCH_STRATEGY,,,grid\nLINK_VALUES,,,\"{identity,log}\"\nEVALUATION_METRIC,,,RMSE\n";
  f["params_dtcv.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,3,,\nHAS_ID,1,,\n"
      "RESAMPLING_METHOD,,,cv\nFOLD_NUM,3,,\nPARAM_SEARCH_STRATEGY,,,grid\nMAX_DEPTH_VALUES,,,\"{2,4}\"\n"
      "EVALUATION_METRIC,,,ERROR_RATE\nCATEGORICAL_VARIABLE,,,L\n";
  f["params_arima.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nP,2,,\nQ,1,,\n";
  f["params_fc.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nFORECAST_LENGTH,10,,\n";
  f["params_poly.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nPOLYNOMIAL_NUM,2,,\nTHREAD_NUMBER,2,,\n";
  f["params_dt.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,3,,\nHAS_ID,1,,\n";
  f["params_ldafit.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nDO_PROJECTION,1,,\n";
  // 30 rows of 200 variables
  std::string wide = "ID:INTEGER";
  for (int j = 0; j < 200; ++j) wide += ",V" + std::to_string(j) + ":DOUBLE";
  wide += "\n";
  for (int i = 0; i < 30; ++i) {
    wide += std::to_string(i);
    for (int j = 0; j < 200; ++j) wide += "," + std::to_string(((i + 1) * (j + 3) * 37 % 101) * 0.25);
    wide += "\n";
  }
  f["wide.csv"] = wide;
  f["params_pca.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSCORES,1,,\n";
  // a graph of 60 nodes and 300 edges
  std::string edges = "A:INTEGER,B:INTEGER\n";
  for (int i = 0; i < 300; ++i) edges += std::to_string(i % 60) + "," + std::to_string((i * 7 + 3) % 60) + "\n";
  f["edges.csv"] = edges;
  f["params_katz.csv"] = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMETHOD,4,,\n";
  // 600 rows of a text attribute of 10 levels and a numeric one, their maps
  std::string wdata = "ID:INTEGER,LEVEL:VARCHAR,SIZE:DOUBLE\n", wmap = "K1:VARCHAR,V1:DOUBLE,K2:DOUBLE,V2:DOUBLE\n";
  for (int i = 0; i < kRows; ++i)
    wdata += std::to_string(i) + ",level" + std::to_string(i % 10) + "," + std::to_string((i * 37 % 101) * 0.5) + "\n";
  for (int k = 0; k < 10; ++k)
    wmap += "level" + std::to_string(k) + "," + std::to_string(k) + "," + std::to_string(k * 5) + "," +
            std::to_string(k + 1) + "\n";
  f["wdata.csv"] = wdata;
  f["wmap.csv"] = wmap;
  f["wweights.csv"] = "W:DOUBLE,D:INTEGER,R:INTEGER\n2,1,10\n1,0,10\n";
  // 20 candidates of a method no comparison trains: each leaves its MESSAGE row
  std::string mcConfig = "ID:VARCHAR,METHOD:VARCHAR,CONFIG:VARCHAR\n";
  for (int k = 0; k < 20; ++k) mcConfig += "m" + std::to_string(k) + ",NONE,{}\n";
  f["mcnone.csv"] = mcConfig;
  f["params_mc.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nDEPENDENT_VARIABLE,,,Y\n";
  // a name-keyed logistic model of 20,001 coefficients (10,000 features X<k>
  // and 10,000 levels of C) and 3 rows that use two of them
  std::string logrWide = "NAME:VARCHAR,VALUE:DOUBLE\n__KIB_INTERCEPT__,0.25\n",
              logrWideX = "ID:INTEGER,X0:DOUBLE,C:VARCHAR\n";
  for (int k = 0; k < 10000; ++k) {
    logrWide += "X" + std::to_string(k) + "," + std::to_string((k % 7 - 3) * 0.01) + "\n";
    logrWide += "C__KIB_DELIMIT__l" + std::to_string(k) + "," + std::to_string((k % 5 - 2) * 0.1) + "\n";
  }
  for (int i = 0; i < 3; ++i)
    logrWideX += std::to_string(i) + "," + std::to_string(i * 0.5) + ",l" + std::to_string(i * 7) + "\n";
  f["logrwide.csv"] = logrWide;
  f["logrwide_x.csv"] = logrWideX;
  // 3,000 rows, each of its own level of C (28 characters)
  std::string logrLevels = "ID:INTEGER,A:DOUBLE,C:VARCHAR,Y:INTEGER\n";
  for (int i = 0; i < 3000; ++i) {
    const double a = (i * 37 % 101) * 0.5;
    const std::string id = std::to_string(i);
    logrLevels += id + "," + std::to_string(a) + ",level-" + std::string(4 - id.size(), '0') + id + "-" +
                  std::string(17, 'x') + "," + (a + (i * 17 % 31) > 40 ? "1" : "0") + "\n";
  }
  f["logrlevels.csv"] = logrLevels;
  f["params_logrpgd.csv"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nMETHOD,6,,\nMAX_ITERATION,5,,\n";
  for (const char* alg : {"4", "6", "8"})
    f[std::string("params_lrenet") + alg + ".csv"] =
        std::string("NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nHAS_ID,1,,\nALG,") + alg +
        ",,\nENET_LAMBDA,,0.01,\nENET_ALPHA,,0.5,\n";
  return f;
}

struct Case {
  const char* entry;
  // NAME=file, >NAME=file for an output kept for a later case, !NAME=file
  // for a host table registered under NAME, or an option and its value
  // ("--layout NAME=columns")
  std::vector<std::string> inputs;
  // Named nodes that must have held bytes: a name (one node of it at
  // least), a path tail "PARENT/NAME" (the node below that parent), with a
  // leading '*' every node of that name or tail, and with a trailing
  // ">=BYTES" at least that many bytes; a leading '!' names a node the call
  // does not make.
  std::vector<const char*> nodes;
};

// One case per entry: the nodes its work takes memory from.
const Case kCases[] = {
    {"TTEST", {"DATA=one.csv"}, {"KIBTTestAllocator"}},
    {"TTEST_ANY", {"DATA=pair.csv", "PARAMETERS=params_paired.csv"}, {"KIBTTestAllocator"}},
    {"TTEST", {"DATA=pair.csv"}, {"KIBTTestAllocator"}},
    {"VAREQUALTEST", {"INPUT_1=one.csv", "INPUT_2=two.csv"}, {"KIBVarEqualTestAllocator"}},
    // the column's copy
    {"SIGNTEST", {"DATA=one.csv"}, {"KIBSignTestAllocator>=4800"}},
    // the four columns' copy
    {"MULTIVARSTAT", {"DATA=ints.csv"}, {"KIBMultiStatFunctionAllocator>=19200"}},
    // the counts and proportions with the expected counts and residuals
    {"CHISQTESTFIT", {"DATA=chifit.csv"}, {"KIBChisqTestFitAllocator>=320"}},
    // the 600 x 3 counts and their expected counts
    {"CHISQTESTIND", {"DATA=ints.csv"}, {"KIBChisqTestIndAllocator>=28800"}},
    {"ANOVAONEWAY", {"DATA=grp.csv"}, {"KIBOneWayAnova"}},
    // 100 groups: the 4,950 comparison rows of 104 bytes (two texts and five
    // numbers): 514,800
    {"ANOVAONEWAY", {"DATA=grp100.csv"}, {"KIBOneWayAnova>=514800"}},
    {"CONDITIONINDEX", {"DATA=ints.csv", "PARAMETERS=params_ci.csv"}, {"KIBConditionIndexAllocator"}},
    // the 600 values' copy (4800 bytes) and the tester
    {"GRUBBSTEST", {"DATA=one_id.csv"}, {"KIBGrubbsTest>=4800"}},
    // the repeated test's sorted copy too: the 600 values' copy, their
    // sorted row numbers and values (4800 + 2400 + 4800 bytes)
    {"GRUBBSTEST", {"DATA=one_id.csv", "PARAMETERS=params_grubbs.csv"}, {"KIBGrubbsTest>=12000"}},
    // the 598 sampled values and their row map (2 x 4784 bytes) beside the
    // cost's sums and squares of 599 entries each (2 x 4792 bytes)
    {"CPDETECTION_ANY", {"DATA=one_id.csv"}, {"KIBCPDAllocator>=19152"}},
    {"IQRTEST", {"DATA=one_id.csv", "parameters=params_iqr.csv"}, {"IQR_Allocator"}},
    {"IQRTEST_ANY", {"DATA=one_id.csv", "PARAMETERS=params_iqr.csv"}, {"IQR_Allocator"}},
    {"IQRTESTNOEXCEPTION", {"input=one_id.csv", "parameters=params_iqr.csv"}, {"IQR_Allocator"}},
    // the 512 values read (4096 bytes) and the transform's work arrays (2 x
    // 4096), cos and sin of 129 angles and the 256-value half transform's
    // twiddles (1 + 4 + 16 + 64 = 85 each for re and im) and 16 reversed
    // indices of 4 bytes: 8 x (512 + 1024 + 258 + 170) + 64 = 15776 bytes
    {"FFT", {"DATA=fft.csv"}, {"KIBFFTAllocator>=15776"}},
    // the 600 rows' times, statuses and counts by group (4800 + 2400 + 4800
    // bytes) beside their records
    {"KMSURV", {"DATA=km.csv"}, {"KIB_KMSurv>=12000"}},
    // 600 rows read in ID order: the row order and the IDs (2 x 2400 bytes)
    // and the values as read (4800) beside the series being built (4800)
    {"CORRELATIONFUNCTION", {"DATA=one_id.csv"}, {"KIBSampleCorrelationAllocator>=14400"}},
    // the difference-sign test of 600 rows: the periods, their order and the
    // values as read (2400 + 2400 + 4800) beside the sorted series (2400 +
    // 4800) and the test object
    {"TRENDTEST", {"DATA=one_id.csv", "PARAMETERS=params_trend2.csv"}, {"Trend_Test_Allocator>=16800"}},
    // 200 groups: the log-rank covariance of the first 199 and its
    // pseudo-inverse, 2 x 199 x 199 x 8 = 633616 bytes
    {"KMSURV", {"DATA=km200.csv"}, {"KIB_KMSurv>=633616"}},
    // 600 rows of one covariate: while the groups are read, the time,
    // status and covariate columns as doubles (3 x 4800 bytes), the row
    // flags and the used rows in time order (600 + 2400 bytes), the times
    // and the grouped data sized for 600 groups (4800 + 9600 bytes) and the
    // groups' starts (4808 bytes): 36608 bytes
    {"COXPHESTIMATE",
     {"DATA=cox.csv", ">COEFFICIENT=coxcoeff.csv", ">VCOV=coxvcov.csv"},
     {"KIBCoxEstimateAllocator>=36608"}},
    // the 600 rows' covariate and their flags (4800 + 600 bytes), beside the
    // predictions and errors (2 x 4800 bytes) and their bounds (9600 bytes)
    {"COXPHPREDICT",
     {"DATA=cox.csv", "COEFFICIENT=coxcoeff.csv", "VCOV=coxvcov.csv"},
     {"KIBCoxPredictAllocator>=24600"}},
    // A ~ B + C by IRLS on the 600 rows: while a step forms X'WX, the
    // response and design (600 + 1200 doubles), the coefficients, means and
    // linear predictors (3 + 600 + 600), the [1 B C] block (1800), the
    // weights, working responses, variance and centring (600 + 600 + 1 +
    // 4), the normal equations with X'Wz (9 + 3 + 3 + 600), their
    // factorisation (12 doubles, 3 pivots of 4 bytes), the previous
    // coefficients (3) and the product's weighted rows with its sum (1800 +
    // 9): 67588 bytes
    {"GLMESTIMATE",
     {"DATA=ints.csv", "PARAMETERS=params_empty.csv", ">MODEL=glmmodel.csv", ">COEFFICIENT=glmcoeff.csv",
      ">VCOV=glmvcov.csv"},
     {"KIBGLMEstimateAllocator>=67588"}},
    // the same model searched over two links in 3 folds: while a fold's IRLS
    // step forms X'WX, the call's response and design (1800 doubles,
    // 14400 bytes), the search's stratum, folds and contiguous fold rows
    // (4 x 600 row positions, 19200), the fold's 400 training rows (3200)
    // with their response and design (400 + 800 doubles, 9600), and the
    // fold's fit counted as above for 400 rows (4447 doubles and 3 pivots,
    // 35588): 81988 bytes, every fold in the call's node
    {"GLMESTIMATE", {"DATA=ints.csv", "PARAMETERS=params_glmcv.csv"}, {"KIBGLMEstimateAllocator>=81988"}},
    // A ~ B + C scored on the 600 rows: the design of B and C (9600 bytes)
    // and the linear predictors (4800 bytes), beside [1 B C] and its
    // product with the covariance (2 x 600 x 3 doubles, 28800 bytes), the
    // standard errors (4800 bytes) and the confidence and prediction bounds
    // (2 x 9600 bytes): 67200 bytes
    {"GLMPREDICT",
     {"DATA=ints.csv", "MODEL=glmmodel.csv", "COEFFICIENT=glmcoeff.csv", "VCOV=glmvcov.csv",
      "PARAMETERS=params_empty.csv"},
     {"KIBGLMPredictAllocator>=67200"}},
    // the variance test's node is the library's, made when it is loaded; it
    // holds the 600 values' copy (4800 bytes) that both sums read
    {"VARIANCETEST", {"DATA=one_id.csv", "PARAMETERS=params_sigma.csv"}, {"KIBVarianceTestAllocator>=4800"}},
    // when the run is taken: the 600 values the driver reads in time order,
    // the model's copy of them and the residuals of its 600 fitted values
    // (3 x 4800 bytes), the process's 601 output times, values and errors
    // and the run's copy of them (2 x 3 x 4808 bytes) with the run's four
    // interval bounds (4 x 4808 bytes): 62480 bytes; each optimiser's node
    // below the call's; the quantiles of the intervals
    {"FORECASTSMOOTHING",
     {"DATA=one_id.csv", "PARAMETERS=params_fs.csv"},
     {"*KIBFORECASTSMOOTHINGAllocator/aheadOptimizerThreadAllocator", "*aheadOptimizerThreadAllocator",
      "KIBFORECASTSMOOTHINGAllocator>=62480", "KIBHoltExpSmoothingAlloc"}},
    // the 600 values read and their 600 probabilities
    {"DISTRPROB", {"DATA=one.csv", "DISTRIBUTION_PARAMETER=dgamma.csv"}, {"KibDistrProbabilityPopAlloc>=9600"}},
    // the statistics of the 50 columns (120 bytes each: three texts and four
    // numbers) and the list of their column objects (50 x 8): 6,000 + 400,
    // besides the column objects and their jobs
    {"SUBSTITUTE_MISSING_VALUES", {"DATA=nulls50.csv"}, {"KIB_Handling_Missing_Values>=6400"}},
    // the centres, spreads and flags of the 1,000 columns: 1,000 x (8 + 8 + 4)
    {"SCALINGRANGE", {"DATA=wide1000.csv", "PARAMETERS=params_zscore.csv"}, {"KIBScalingRangeAllocator>=20000"}},
    // the 600 probabilities and their 600 quantiles (4,800 + 4,800) and the
    // distribution parameter map: three 96-byte nodes and the 17 bytes of
    // the one name too long for a short text, DISTRIBUTIONNAME
    {"DISTRQUANTILE", {"DATA=probs.csv", "DISTRIBUTION_PARAMETER=dgamma.csv"}, {"KibDistrQuantilePopAlloc>=9905"}},
    // the sample of 600 values
    {"DISTRFIT_ANY", {"DATA=two.csv", "PARAMETERS=params_fit.csv"}, {"KIBDistributionFitAllocator>=4800"}},
    // the gamma likelihood's search: the sample of 600 values and the
    // likelihood's buffer of the count and the values (4800 + 4808 bytes)
    // beside the adapter and the maps, the search's node below the call's
    {"DISTRFIT_ANY",
     {"DATA=two.csv", "PARAMETERS=params_fitgamma.csv"},
     {"KIBDistributionFitAllocator>=9608", "KIBDistributionFitAllocator/aheadOptimizerThreadAllocator"}},
    // the 600 values drawn
    {"DISTRRANDOM_ANY",
     {"DISTRIBUTION_PARAMETER=dgamma.csv", "PARAMETERS=params_random.csv"},
     {"KIB_RandomGenerator>=4800"}},
    {"SAMPLING", {"DATA=ints.csv", "PARAMETERS=params_sampling.csv"}, {"KIBSamplingAllocator"}},
    // stratified by the 3 groups of 600 rows: the rows' codes, strata
    // numbers and stratum lists (3 x 2400 bytes) and the 100 drawn (400)
    {"SAMPLING", {"DATA=grp.csv", "PARAMETERS=params_strata.csv"}, {"KIBSamplingAllocator>=7600"}},
    // the shuffled 600 rows, the three sets of them and their set numbers
    // (3 x 2400 bytes)
    {"PARTITION", {"DATA=ints.csv", "PARAMETERS=params_seed.csv"}, {"KIB_Partition>=7200"}},
    // stratified by the 3 groups: the 600 rows' texts (600 x 32 bytes) beside
    // their strata numbers and the strata (2 x 2400 bytes)
    {"PARTITION", {"DATA=grp.csv", "PARAMETERS=params_strata.csv"}, {"KIB_Partition>=24000"}},
    // 3 full components over 600 rows of 3 columns: the encoded rows (14400
    // bytes), the responsibilities (14400), the weights and means (96) and
    // the covariances (216): 29112 bytes, beside the iterations' scratch on
    // one thread: the centred rows (600 x 3 doubles, 14400), the square
    // roots of the responsibilities (14400), the rows' log-likelihoods
    // (4800), the factor, the partial product and its sum (3 x 72): 33816
    // bytes, still held when the 1800 assignment rows' cluster numbers (1800
    // x 4 bytes) are written: 70128 bytes
    {"GMM_ANY",
     {"DATA=ints.csv", "INITIALIZE_PARAMETERS=gmminit.csv", "PARAMETERS=params_gmm.csv", ">MODELS=gmmmodel.csv"},
     {"KIBGMM>=70128"}},
    // the 600 encoded rows (14400 bytes) and their posteriors of the 3
    // components (14400) beside the kept mixture's weights, means and
    // covariances (312): 29112 bytes, and the estimate's scratch: the
    // centred rows (14400), the rows' log-likelihoods (4800) and the factor
    // (72): 19272 bytes; 48384 bytes
    {"CLUSTERASSIGNMENT_ANY",
     {"DATA=ints.csv", "MODEL=gmmmodel.csv", "PARAMETERS=params_empty.csv"},
     {"KIBGMMPREDICT>=48384"}},
    // 120 rows while they merge: the 7140 condensed distances (57120 bytes),
    // the row IDs as texts (120 x 32), the merge lists and the cluster
    // numbers (120 x (4 + 4 + 8 + 4)) and the slots' sizes, neighbours,
    // neighbour distances and flags (120 x 25): 66360 bytes
    {"HCAGGLOMERATE", {"DATA=small.csv", "PARAMETERS=params_hc.csv"}, {"KIBClusterAnalysisAllocator>=66360"}},
    // a 20 x 20 map over the 600 rows of 3 features: the 400 cells'
    // neighbour lists of 400 entries (400 x 400 x 16 bytes), the rows' block
    // (14400 bytes), the cells' weights and previous weights (2 x 400 x 3
    // doubles) and the rows' best cells, distances and second cells (600 x
    // 16 bytes): 2603200 bytes
    {"SOM_ANY", {"DATA=ints.csv", "PARAMETERS=params_som.csv"}, {"KIB_SOM_Allocator>=2603200"}},
    {"KMEANS_ANY", {"DATA=ints.csv", "PARAMETERS=params_km.csv", ">MODEL=kmmodel.csv"}, {}},
    // K from 2 to 4 over the 600 rows: each K's slight silhouette works in
    // a "KIBSilhouette" of its own, holding the 600 row values (4800 bytes)
    {"KMEANS", {"DATA=ints.csv", "PARAMETERS=params_kselect.csv"}, {"*KIBSilhouette>=4800"}},
    // 3 medians of 600 rows of 3 doubles: the continuous block (14400 bytes),
    // the rows' clusters and distances (2400 + 4800), the rows grouped by
    // cluster (2400) and their values grouped by cluster and attribute
    // (14400): 38400 bytes
    {"KMEDIANS", {"DATA=ints.csv", "PARAMETERS=params_km.csv"}, {"KIBKmediansAllocator>=38400"}},
    // the same with a text attribute of 3 values: its one-hot block too (600
    // x 3 x 4 bytes): 45600 bytes
    {"KMEDIANS", {"DATA=logrmc.csv", "PARAMETERS=params_km.csv"}, {"KIBKmediansAllocator>=45600"}},
    // 3 medoids: the continuous block, the rows' clusters and distances, the
    // clusters' member lists (600 x 4) and the rows' costs (600 x 8): 28800
    // bytes
    {"KMEDOIDS", {"DATA=ints.csv", "PARAMETERS=params_km.csv"}, {"KIBKmedoidAllocator>=28800"}},
    // the loaded model of 3 centres of 3 continuous attributes: the
    // centres' coordinates (3 x 3 x 8 bytes), the rows of its two centre
    // arrays (2 x 3 x 32 bytes) and the 4 column types (16 bytes): 280 bytes
    {"CLUSTERASSIGNMENT", {"DATA=ints.csv", "MODEL=kmmodel.csv"}, {"ClusterAssignmentAllocator>=280"}},
    {"SPM", {"DATA=seqs.csv", "PARAMETERS=params_spm.csv"}, {"KIBSPMAllocator"}},
    // the common times of the item pairs each customer holds
    {"SPM", {"DATA=seqs_pairs.csv", "PARAMETERS=params_spm.csv"}, {"KIBSPMAllocator", "KIBLAPINItemStructAllocator"}},
    {"TSNE_ANY", {"DATA=small.csv", "PARAMETERS=params_tsne.csv"}, {"KIBTSNEAllocator"}},
    // exact: the probabilities and the embedding's distances (2 x 120 x 120
    // doubles) beside the gradient's kernel and weight matrices (2 x 120 x
    // 120 doubles): 460800 bytes
    {"TSNE_ANY", {"DATA=small.csv", "PARAMETERS=params_tsne_exact.csv"}, {"KIBTSNEAllocator>=460800"}},
    // 30 rows of 200 variables: the data (30 x 200 doubles) beside the 30
    // components' V (200 x 30 doubles): 96000 bytes
    {"PCA_ANY", {"DATA=wide.csv", "PARAMETERS=params_pca.csv"}, {"KIB_PCA>=96000"}},
    // the 600 testing IDs as texts and their actual values in ID order
    // (600 x 32 + 600 x 8 bytes) beside the 20 candidates' three texts
    // (20 x 96 bytes): 25920 bytes
    {"MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY",
     {"TRAINING_DATA=reg.csv", "TESTING_DATA=reg.csv", "CONFIG=mcnone.csv", "PARAMETERS=params_mc.csv"},
     {"KIBModelCompDriverPop>=25920"}},
    // Katz over 60 nodes: the adjacency matrix, I - beta A, its LU factors
    // and its inverse (4 x 60 x 60 doubles): 115200 bytes, beside the node
    // coding and the scores
    {"LINKPREDICTION", {"DATA=edges.csv", "PARAMETERS=params_katz.csv"}, {"KIBLinkPrediction>=115200"}},
    // the 600 rows' scores (600 x 4 bytes) beside the text attribute's 600
    // values (600 x 32 bytes) and its map: 21600 bytes
    {"WEIGHTEDTABLE",
     {"DATA=wdata.csv", "MAP_FUNCTION=wmap.csv", "WEIGHTS=wweights.csv"},
     {"KIBWeightTableAllocator>=21600"}},
    // the copy of the four columns (600 x 4 x 8 bytes) and the 8 x 4
    // statistics: 19,200 + 256
    {"UNIVARSTAT", {"DATA=ints.csv"}, {"KIBUniStatFunctionAllocator>=19456"}},
    // the ID column's working array (600 x 8 bytes), and the 200 category
    // texts of 41 bytes four times: the count map, the hashed counts and
    // the two result rows of each: 4,800 + 32,800
    {"DATASUMMARY", {"DATA=cats.csv"}, {"KIBDataSummaryAllocator>=37600"}},
    {"AUC", {"DATA=auc.csv"}, {"KIBAUCAllocator"}},
    {"AUC_ANY", {"DATA=auc.csv"}, {"KIBAUCAllocator"}},
    // the 600 values and their sorted copy for the quartiles
    {"BINNING__OVERLOAD_2_2",
     {"DATA=one_id.csv", "PARAMETERS=params_bin.csv", ">MODEL=binmodel.csv"},
     {"KIBBinningAllocator>=9600"}},
    {"BINNINGASSIGNMENT", {"DATA=one_id.csv", "MODEL=binmodel.csv"}, {"BinningAssignmentAllocator"}},
    // 600 fitting and 600 scoring rows of 3 features, while the rows are
    // scored: both matrices (2 x 14400 bytes), the KD tree's point list and
    // positions (2 x 600 x 8), the fitting IDs' texts (600 x 32) and the
    // densities (600 x 8): 62400 bytes, beside the tree's nodes and bounds
    {"KDE_ANY",
     {"FITTING_DATA=ints.csv", "SCORING_DATA=ints.csv", "PARAMETERS=params_kde.csv"},
     {"KIBKDEAllocator>=62400"}},
    {"KDE_CV_ANY", {"FITTING_DATA=small.csv", "PARAMETERS=params_kdecv.csv"}, {"KIBKDECVAllocator"}},
    // one tree per round over the 600 rows: their tree sums and predictions
    // (2 x 4800 bytes) and gradient pairs (9600 bytes) beside the trees
    {"GBDT_ANY", {"DATA=logr.csv", "PARAMETERS=params_hgbt.csv"}, {"KIBGBDTTrain>=19200"}},
    // the same of the second engine: the cached margins and a round's
    // margins of the 600 rows (2 x 4800 bytes) and their gradient pairs
    {"HGBT_ANY", {"DATA=ints.csv", "PARAMETERS=params_hgbt.csv", ">MODEL=hgbtmodel.csv"}, {"KIBGBTTrain>=19200"}},
    // the prepared feature values too: two double features of 600 rows
    {"HGBTPREDICT_ANY", {"DATA=ints.csv", "MODEL=hgbtmodel.csv"}, {"KIBGBTPredict>=9600"}},
    // the weighted reconciliation of 3 series (2 at the bottom, 1 above)
    // over 2 steps, as G is formed: the time stamps (8 bytes), the base and
    // the reconciled forecasts (2 x 48), the residuals and the weights
    // (2 x 72), U^t and U^t W (2 x 24), U^t W U (8), J, J W and G (3 x 48),
    // J W U and its product with the inverse (2 x 16), and the inverse of
    // U^t W U (8): 488 bytes
    {"HTS_ANY",
     {"ORIGINAL=htsorig.csv", "PREDICT=htspred.csv", "STRUCT=htsstruct.csv", "ARGS=params_hts.csv"},
     {"KIBHierarchyTimeSeriesAllocator>=488"}},
    {"AP_ANY", {"DATA=small.csv", "SEED_DATA=apnoseeds.csv", "PARAMETERS=params_ap.csv"}, {"KIBAPClusterAllocator"}},
    // while the rating matrix's cells are gathered from the 600 mapped rows
    // (600 x (4 + 4 + 8) bytes): the rows' order (600 x 8) and the cells
    // (600 x 16): 24000 bytes
    {"ALS_ANY",
     {"DATA=ratings.csv", ">MODEL_METADATA=alsmeta.csv", ">MODEL_MAP=alsmap.csv", ">MODEL_FACTORS=alsfactors.csv"},
     {"KIBALS>=24000"}},
    // the model's factors, 8 of 40 users and 30 items (4480 bytes), beside
    // the 600 predictions (4800 bytes), the 600 rows' user and item indices
    // (2 x 2400 bytes) and the 70 identifier maps' keys and indices (70 x
    // 36 bytes)
    {"ALSPREDICT_ANY",
     {"DATA=pairs.csv", "MODEL_METADATA=alsmeta.csv", "MODEL_MAP=alsmap.csv", "MODEL_FACTORS=alsfactors.csv"},
     {"KIBALSPREDICT>=16600"}},
    {"FRMTRAIN",
     {"DATA=ratings.csv", "USER_INFO=users.csv", "ITEM_INFO=items.csv", "PARAMETERS=params_frm.csv",
      ">MODEL_METADATA=frmmeta.csv", ">MODEL=frmmodel.csv", ">MODEL_FACTORS=frmfactors.csv"},
     {"KIBFRM"}},
    {"FRMTRAIN_ANY",
     {"DATA=ratings.csv", "USER_INFO=users.csv", "ITEM_INFO=items.csv", "PARAMETERS=params_frm.csv"},
     {"KIBFRM"}},
    {"FRMPREDICT",
     {"DATA=pairs.csv", "USER_INFO=users.csv", "ITEM_INFO=items.csv", "MODEL_METADATA=frmmeta.csv",
      "MODEL=frmmodel.csv", "MODEL_FACTORS=frmfactors.csv"},
     {"KIBFRMPREDICT"}},
    {"FRMPREDICT_ANY",
     {"DATA=pairs.csv", "USER_INFO=users.csv", "ITEM_INFO=items.csv", "MODEL_METADATA=frmmeta.csv",
      "MODEL=frmmodel.csv", "MODEL_FACTORS=frmfactors.csv"},
     {"KIBFRMPREDICT"}},
    {"FFM_ANY",
     {"DATA=ints.csv", "PARAMETERS=params_ffm.csv", ">META=ffmmeta.csv", ">COEFF=ffmcoeff.csv"},
     {"FFMEstimateDriverPop"}},
    {"FFMPREDICT_ANY", {"DATA=ints.csv", "META=ffmmeta.csv", "COEFF=ffmcoeff.csv"}, {"FFMPredictDriverPop"}},
    {"APRIORIRULE2", {"DATA=baskets.csv", "PARAMETERS=params_prefix.csv"}, {"KibAprioriAlloc", "PrefixTree"}},
    // the vertical searcher's item index: the texts, numbers and counts of
    // the 9 frequent items (9 x 32 + 2 x 9 x 4 bytes)
    {"APRIORIRULE2", {"DATA=baskets.csv", "PARAMETERS=params_vertical.csv"}, {"KibAprioriAlloc>=360"}},
    {"KORD", {"DATA=baskets.csv"}, {"KIBKORD", "PrefixTree"}},
    // The baskets of baskets.csv and their item texts, held together once
    // converted: 200 baskets (200 x 24 bytes) of 500 item numbers (500 x 4
    // bytes) beside the texts of its 12 items, each held in place (12 x 32
    // bytes): 7184 bytes. KORD with no frequent item builds no tree above
    // them.
    {"KORD", {"DATA=baskets.csv", "PARAMETERS=params_rare.csv"}, {"KIBKORD>=7184"}},
    {"APRIORIRULE2", {"DATA=baskets.csv", "PARAMETERS=params_vertical.csv"}, {"KibAprioriAlloc>=7184"}},
    {"LITEAPRIORIRULE", {"DATA=baskets.csv", "PARAMETERS=params_prefix.csv"}, {"KibSampleFreqMining>=7184"}},
    {"FPGROWTH", {"DATA=baskets.csv", "PARAMETERS=params_prefix.csv"}, {"KIB_FPGrowth>=7184"}},
    {"DISTRIBUTED_GBDT",
     {"!S.D:P=parts.csv", "IN=runconfig.csv", "PARAMETERS=params_dgbdt.csv"},
     {"ZFN_KIB_KWIPO_GBDT"}},
    // batch training of a 2-4-2-2 network on 120 rows in one job: the coded
    // rows (120 x 4 doubles, 3840 bytes), the job's block of the 120 rows'
    // net inputs, values and deltas over the 8 units after the inputs, one
    // layer's values transposed and a weight gradient (3368 doubles, 26944
    // bytes), its values, net inputs and deltas of the 10 neurons (240
    // bytes) and its gradient slice of the 30 parameters with its error sum
    // (248 bytes), beside the optimizer's state: the point, gradient and
    // direction with the previous point and gradient (5 x 30 doubles), the
    // 6 L-BFGS pairs (2 x 6 x 30 doubles) and their 2 x 6 scalars (4176
    // bytes): 35448 bytes
    {"CREATEMLP_ANY",
     {"DATA=mlp.csv", "PARAMETERS=params_mlp.csv", ">MODEL=mlpmodel.csv"},
     {"ZFN_KIB_NN_MLP_CreateModel>=35448"}},
    // the 2-4-2-2 network loaded from that model to score the 120 rows: its
    // 10 neurons (10 x 80 bytes), 20 connections (20 x 32) and their 40 list
    // entries (40 x 8) beside the rows' inputs (120 x 2 x 8): 3680 bytes
    {"PREDICTWITHMLP_ANY", {"DATA=mlp.csv", "MODEL=mlpmodel.csv"}, {"ZFN_KIB_NN_MLP_PredictDriver>=3680"}},
    {"CREATEBPNN", {"DATA=bpnn.csv", "PARAMETERS=params_bpnn.csv"}, {"ZFN_KIB_NN_MLP_CreateModel_old>=35448"}},
    // 137 node and 45 edge features (816 weights): the empirical and one
    // job's expected counts (2 x 6528 bytes) beside the token features of
    // the 40 documents of 4 tokens (40 x 24 bytes of documents, 160 x 48
    // bytes of tokens, 320 lists of at least one 4-byte number): 22976
    // bytes, and the optimizer's state of the 816 weights: 5 vectors of the
    // two iterates, the 25 L-BFGS pairs (2 x 25 x 816 doubles) and their
    // 2 x 25 scalars (359440 bytes): 382416 bytes
    {"CRF_ANY", {"DATA=crf.csv", "PARAMETERS=params_crf.csv"}, {"KIBCRFPredictAllocator>=382416"}},
    // the optimizer's state of the 4 coefficients: 5 vectors of the two
    // iterates, the 300 L-BFGS pairs (2 x 300 x 4 doubles) and their
    // 2 x 300 scalars (24160 bytes), beside the objective's pass: the 600
    // rows' probabilities and the 4 gradient sums (4832 bytes): 28992 bytes
    {"LOGISTICREGRESSION",
     {"DATA=logr.csv", "PARAMETERS=params_logr.csv", ">COEFFICIENTS=logrcoef.csv"},
     {"KIBLogisticRegressionAllocator>=28992", "!KIBFeatureSelectorDefault"}},
    // the 600 rows scored by name: the design matrix of the intercept and
    // the 3 features (600 x 4 doubles) and the linear predictors (600
    // doubles): 24000 bytes; the feature selector works in the driver's node
    {"FORECASTWITHLOGISTICR",
     {"DATA=logr_x.csv", "COEFFICIENTS=logrcoef.csv", "PARAMETERS=params_reg.csv"},
     {"KIBLogisticRegressionForecast>=24000", "!KIBFeatureSelectorForecastDefault"}},
    // the kept model of 20,001 coefficients read by name: its two maps'
    // 20,001 entries of at least 72 bytes each (a tree node's 32, the name's
    // 32, the coefficient's 8): 1440072 bytes
    {"FORECASTWITHLOGISTICR",
     {"DATA=logrwide_x.csv", "COEFFICIENTS=logrwide.csv", "PARAMETERS=params_reg.csv"},
     {"KIBLogisticRegressionForecast>=1440072"}},
    // proximal gradient over 3,000 rows of A and a level of C each: the
    // training data (the 3000 labels, the intercept and A columns, C's 2999
    // indicator entries of 12 bytes and the 3001 means and scales: 24000 +
    // 48000 + 35988 + 48016 bytes) and the fitted model: its 2999 level
    // texts of C (a 32-byte string and its 29-byte text each) and its three
    // vectors of 3001 coefficients (72024): 410967 bytes
    {"LOGISTICREGRESSION_ANY",
     {"DATA=logrlevels.csv", "PARAMETERS=params_logrpgd.csv"},
     {"KIBLogisticRegressionAllocator>=410967"}},
    // 4 x 2 coefficients: the optimizer's state (5 vectors of 8 doubles, 6
    // L-BFGS pairs of 8 doubles each and their 2 x 6 scalars: 1184 bytes)
    // beside the rows' class numbers (600 x 4), the 600 x 4 design matrix
    // (19200) and the objective's indicators and probabilities of the 3
    // classes (2 x 600 x 3 x 8), scores and residuals of the 2 classes
    // beside the reference (2 x 600 x 2 x 8): 70784 bytes; the objective's
    // products run on the calling thread and its scores go through the
    // likelihood step inline
    {"LRMCTR",
     {"DATA=logrmc.csv", "PARAMETERS=params_logrmc.csv"},
     {"KIBMCLRTrainDriverPop>=70784", "!KIBFeatureSelectorDefault"}},
    // the search of 2 candidates over 3 folds of the 600 rows: the stratum
    // and the folds (600 row positions each, 2 x 4800 bytes), a fold's 400
    // training rows (3200) and the row lists of its two views (400 + 200
    // rows, 4800): 17600 bytes, beside the loaded fold data and the tasks
    {"LRMCTR_ANY", {"DATA=logrmc.csv", "PARAMETERS=params_logrmccv.csv"}, {"KIBMCLRTrainDriverPop>=17600"}},
    // an ARMA(2, 1) with its mean: the optimizer's state of the 4
    // coefficients (5 vectors of the two iterates, 6 L-BFGS pairs and their
    // 2 x 6 scalars: 640 bytes) beside the working series and its intercept
    // column (2 x 4800 bytes) and a likelihood evaluation's adjusted series
    // with the filter's innovations and variances (3 x 4800 bytes): 24640
    // bytes
    {"ARIMATRAIN",
     {"DATA=series.csv", "PARAMETERS=params_arima.csv", ">MODEL=arimamodel.csv"},
     {"KIBARIMAAllocator>=24640"}},
    // the default orders: the 600 responses and stamps read in time order
    // (4800 + 2400 bytes) held while the fit's working series, its column
    // of ones and the residuals (3 x 4800 bytes) are: 21600 bytes
    {"ARIMATRAIN", {"DATA=series.csv", "PARAMETERS=params_empty.csv"}, {"KIBARIMAAllocator>=21600"}},
    // 10 steps of that model by the innovations algorithm over its 600
    // working values: the centred series, the autocovariances, the one-step
    // predictions, their variances and the extended series (610 each) and
    // the band of 2 coefficients per time (1220): 8 x (600 + 4 x 610 + 1220)
    // = 34080 bytes
    {"ARIMAFORECAST", {"MODEL=arimamodel.csv", "PARAMETERS=params_fc.csv"}, {"KIBARIMAAllocator>=34080"}},
    // the same 10 steps, one per row of the data table
    {"ARIMAXFORECAST",
     {"DATA=chifit.csv", "MODEL=arimamodel.csv", "PARAMETERS=params_empty.csv"},
     {"KIBARIMAAllocator>=34080"}},
    // the working and the best topics: 2 topics of 60 document and 8 word
    // counts and probabilities each (2 x 2 x 68 x 2 x 8 bytes), and the 720
    // tokens of the corpus and of the best sample (2 x 720 x 8 bytes)
    {"LDAESTIMATE_ANY", {"DATA=docs.csv", "PARAMETERS=params_lda.csv"}, {"KibLDAEstimate>=15872"}},
    {"LDAESTIMATE",
     {"DATA=docs.csv", "PARAMETERS=params_lda.csv", ">TOPIC_WORD_DISTRIBUTION=ldatw.csv", ">DICTIONARY=ldadict.csv",
      ">GENERAL_INFORMATION=ldagi.csv"},
     {"KibLDAEstimate>=15872"}},
    // the same topics, corpus and best sample
    {"LDAINFERENCE",
     {"DATA=docs.csv", "PARAMETERS=params_lda.csv", "TOPIC_WORD_DISTRIBUTION=ldatw.csv", "DICTIONARY=ldadict.csv",
      "GENERAL_INFORMATION=ldagi.csv"},
     {"KibLDAInference>=15872"}},
    {"LRREGRESSION_ANY", {"DATA=reg.csv", "PARAMETERS=params_hasid.csv", ">COEFFICIENTS=lrcoef.csv"}, {}},
    // the elastic net (coordinate descent, ADMM, coordinate descent) of Y ~ X
    // over the 600 rows: the design with its intercept column (600 x 2
    // doubles) and the response (600 doubles): 14400 bytes
    {"LRREGRESSION_ANY", {"DATA=reg.csv", "PARAMETERS=params_lrenet4.csv"}, {"KIBMLRDriverPop>=14400"}},
    {"LRREGRESSION_ANY", {"DATA=reg.csv", "PARAMETERS=params_lrenet6.csv"}, {"KIBMLRDriverPop>=14400"}},
    {"LRREGRESSION_ANY", {"DATA=reg.csv", "PARAMETERS=params_lrenet8.csv"}, {"KIBMLRDriverPop>=14400"}},
    // Y ~ X scored on the 600 rows: the design matrix with its intercept
    // column (600 x 2 doubles) and the predictions (600 doubles): 14400 bytes
    {"FORECASTWITHLR",
     {"DATA=reg_x.csv", "COEFFICIENTS=lrcoef.csv", "PARAMETERS=params_reg.csv"},
     {"LinearRegressionForecast>=14400"}},
    {"LNREGRESSION", {"DATA=reg.csv", "PARAMETERS=params_reg.csv"}, {"LogarithmicRegressionTraining"}},
    {"EXPREGRESSION", {"DATA=reg.csv", "PARAMETERS=params_reg.csv"}, {"ExponentialRegressionTraining"}},
    {"GEOREGRESSION", {"DATA=reg.csv", "PARAMETERS=params_reg.csv"}, {"GeometricRegressionTraining"}},
    {"POLYNOMIALREGRESSION", {"DATA=reg.csv", "PARAMETERS=params_poly.csv"}, {"PolynomialRegressionTraining"}},
    {"LDAFIT",
     {"DATA=lda.csv", "PARAMETERS=params_ldafit.csv", "--layout CLASSIFIER=L INTEGER, A DOUBLE, B DOUBLE, C DOUBLE",
      "--layout PROJECTION_MODEL=NAME VARCHAR(100), A DOUBLE, B DOUBLE", ">PRIOR=ldaprior.csv",
      ">CLASSIFIER=ldaclf.csv", ">PROJECTION_MODEL=ldapm.csv"},
     {"KIBLDAFITAllocator"}},
    {"KNN", {"TRAINING_DATA=knn.csv", "CLASS_DATA=lda_rows.csv", "PARAMETERS=params_knn.csv"}, {"KIBKNNAllocator"}},
    // the KD-tree over 600 training rows of 2 continuous attributes: the
    // loaded rows and values (2 x 9600 bytes) and class codes (2400), the
    // tree's records and its copy of the points in leaf order with their
    // positions (2 x 14400) beside its nodes, the 600 training IDs as texts
    // (600 x 32), and the query's rows and values (19200) with the 600
    // predictions (4800): 93600 bytes
    {"KNN",
     {"TRAINING_DATA=knn.csv", "CLASS_DATA=lda_rows.csv", "PARAMETERS=params_knntree.csv"},
     {"KIBKNNAllocator>=93600"}},
    {"KNN_CV_ANY", {"TRAINING_DATA=knn.csv", "PARAMETERS=params_knncv.csv"}, {"KIBKNNCVAllocator"}},
    // 600 rows of 2 continuous attributes: the values and the rows (2 x
    // 9600 bytes), the KD-tree's records and copy of the points (2 x 14400)
    // beside its nodes, and the rows' states, parents and owners (2400 +
    // 2 x 4800): 60000 bytes
    {"DBSCAN", {"DATA=lda_rows.csv", "PARAMETERS=params_dbscan.csv"}, {"KIBDbscanAllocator>=60000"}},
    {"DECISIONTREE_ANY", {"DATA=lda.csv", "PARAMETERS=params_dt.csv", ">MODEL=dtmodel.csv"}, {}},
    // the search of 2 candidates over 3 folds of the 600 rows: the stratum,
    // the folds and the folds twice in a row (4 x 600 row positions, 19200
    // bytes) and a task's container of its 400 training rows (2 double
    // columns and the coded class: 400 x (2 x 8 + 4) = 8000): 27200 bytes,
    // every task in the driver's node
    {"DECISIONTREE_ANY", {"DATA=lda.csv", "PARAMETERS=params_dtcv.csv"}, {"*KIB_DcCreateTreeModel>=27200"}},
    {"PREDICTWITHDT",
     {"DATA=lda_rows.csv", "PARAMETERS=params_reg.csv", "MODEL=dtmodel.csv"},
     {"KIB_ScoringWtTreeModel"}},
    // 20 trees over 600 rows of 3 double features and a text class, while
    // the last tree grows: the container's values and null flags (4 x 600 x
    // 9 bytes), the features' sorted row lists (3 x 600 x 4), the trees'
    // out-of-bag marks (20 x 600) and importances (20 x 3 x 8), the classes'
    // row lists (600 x 4), the tree's draws (600 x 4) and row sides (600):
    // 46680 bytes, beside the nodes grown
    {"RANDOMFOREST_ANY",
     {"DATA=logrmc.csv", "PARAMETERS=params_rf.csv", ">MODEL=rfmodel.csv"},
     {"KIB_RandomForest_Allocator>=46680"}},
    // the try-number search's two forests and the final one over the same
    // rows without their ID: each training in a node of its own under the
    // host's global allocator, 46680 bytes each as above
    {"PSME__OVERLOAD_3_6",
     {"FUNCTION_NAME=psmerf.csv", "DATA=logrmc.csv", "PARAMETERS=params_psmerf.csv"},
     {"*KIB_RandomForest_Allocator>=46680"}},
    // 600 rows of 3 double predictors scored by 20 trees: the loaded columns
    // (3 x 600 x (8 + 1 null flag) = 16200 bytes), the flat rows (600 x 3 x
    // 8 = 14400), the votes (20 x 600 x 8 = 96000) and the result pairs (600
    // x 40, a string and a double): 150600 bytes
    {"RANDOMFORESTSCORING",
     {"DATA=logr_x.csv", "PARAMETERS=params_reg.csv", "MODEL=rfmodel.csv"},
     {"KIB_RandomForestScoring>=150600"}},
    // regression over 600 rows: the kernel's cache of 600 row heads (600 x
    // 32 bytes), its two row buffers of the 1200 variables (2 x 1200 x 8)
    // and the two kernel rows a step fetches at least (2 x 600 x 8): 48000
    // bytes; the kernel's copy of the labels (600 x 8), its signs, real
    // indices and diagonal of the 1200 variables (1200 x (4 + 8 + 8)) and
    // its index copy (600 x 4): 31200; the solver's alpha, gradients (G and
    // G bar), diagonal, signs and linear term (6 x 1200 x 8), its status
    // and active set (1200 x (1 + 8)): 68400; the trainer's row positions
    // (600 x 4): 2400. 150000 bytes
    {"SVMTRAIN_ANY", {"DATA=reg.csv", "PARAMETERS=params_svr.csv"}, {"KIBSVMAllocator>=150000"}},
    // the search's area of each fold of 200 of the 600 rows, in a
    // "KIBAUCAllocator" of its own: the rows' true values as texts (200 x 32
    // bytes), their probabilities of the 2 classes (200 x 2 x 8) and the 400
    // pooled items (400 x 16): 16000 bytes
    {"SVMTRAIN_ANY", {"DATA=logr.csv", "PARAMETERS=params_svmauc.csv"}, {"*KIBAUCAllocator>=16000"}},
    // the naive Bayes evaluation over 5 folds of the 600 rows: each fold's
    // area in a "KIBAUCAllocator" of its own, holding the fold's 120 items
    // (120 x 16 bytes) and its ROC points with their thresholds (121 x 24):
    // 4824 bytes; the pooled confusion matrix of the 2 classes in a
    // "KIBCMAllocator": its counts (2 x 2 x 4) and its report (3 x 4
    // doubles): 112 bytes
    {"NBCTRAIN_ANY",
     {"DATA=logr.csv", "PARAMETERS=params_nbauc.csv"},
     {"*KIBAUCAllocator>=4824", "KIBCMAllocator>=112"}},
    // the older interface's regression over the same 600 rows: the same
    // kernel and solver objects, 150000 bytes as above
    {"SVMTRAIN", {"DATA=reg.csv", "PARAMETERS=params_svr.csv"}, {"KIBSVMAllocator>=150000"}},
    {"LDACLASSIFY",
     {"DATA=lda_rows.csv", "PRIOR=ldaprior.csv", "CLASSIFIER=ldaclf.csv", "PARAMETERS=params_empty.csv"},
     {"KIBLDACLASSIFYAllocator"}},
    {"LDAPROJECT",
     {"DATA=lda_rows.csv", "PROJECTION_MODEL=ldapm.csv", "PARAMETERS=params_empty.csv",
      "--layout RESULT=ID INTEGER, D1 DOUBLE, D2 DOUBLE"},
     {"KIBLDAPROJECTAllocator"}},
};

struct Node {
  std::string path;
  unsigned long long peak;
};

// The rows of a report file.
std::vector<Node> nodesOf(const std::string& csv) {
  std::vector<Node> m;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream row(line);
    while (std::getline(row, cell, ',')) f.push_back(cell);
    if (f.size() != 4) continue;
    m.push_back({f[0], std::stoull(f[2])});
  }
  return m;
}

// The peaks of the nodes whose path ends in the given name or tail.
std::vector<unsigned long long> peaksOf(const std::vector<Node>& nodes, const std::string& tail) {
  std::vector<unsigned long long> out;
  for (const Node& n : nodes)
    if (n.path.size() > tail.size() && n.path.compare(n.path.size() - tail.size(), tail.size(), tail) == 0 &&
        n.path[n.path.size() - tail.size() - 1] == '/')
      out.push_back(n.peak);
  return out;
}

}  // namespace

TEST(AllocatorHoldings, EveryNamedNodeOfACallHoldsItsWork) {
  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  for (const auto& [name, text] : inputFiles()) runner.file(name, text);
  // every call a process of its own, through one batch: the library loaded once
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> reports;
  for (const Case& c : kCases) {
    reports.push_back(runner.dir() + "/alloc_" + std::to_string(reports.size() + 1) + ".csv");
    std::vector<std::string> args{"call", kLib, c.entry, "-q", "--allocators", reports.back()};
    for (const auto& in : c.inputs) {
      if (in[0] == '-') {
        const size_t space = in.find(' ');
        args.insert(args.end(), {in.substr(0, space), in.substr(space + 1)});
        continue;
      }
      const bool out = in[0] == '>', host = in[0] == '!';
      const size_t from = out || host ? 1 : 0, eq = in.find('=');
      args.insert(args.end(), {out    ? "--out"
                               : host ? "--register"
                                      : "--in",
                               in.substr(from, eq + 1 - from) + runner.dir() + "/" + in.substr(eq + 1)});
    }
    calls.push_back(std::move(args));
  }
  const std::vector<zfntest::ZfncallResult> results = runner.batch(calls);
  std::size_t k = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    const std::string& report = reports[k];
    const zfntest::ZfncallResult& r = results[k++];
    ASSERT_EQ(0, r.exit) << r.err;
    const std::string text = zfntest::slurp(report);
    const auto nodes = nodesOf(text);
    for (const char* node : c.nodes) {
      if (node[0] == '!') {
        EXPECT_TRUE(peaksOf(nodes, node + 1).empty()) << node + 1 << " made:\n" << text;
        continue;
      }
      const bool every = node[0] == '*';
      std::string tail = every ? node + 1 : node;
      unsigned long long atLeast = 1;
      if (const std::size_t ge = tail.find(">="); ge != std::string::npos) {
        atLeast = std::stoull(tail.substr(ge + 2));
        tail.resize(ge);
      }
      const auto held = peaksOf(nodes, tail);
      ASSERT_FALSE(held.empty()) << node << " not made:\n" << text;
      const auto most = *std::max_element(held.begin(), held.end());
      const auto least = *std::min_element(held.begin(), held.end());
      EXPECT_GE(every ? least : most, atLeast) << node << " held too little:\n" << text;
    }
  }
}

}  // namespace allocator_holdings_test

#endif
