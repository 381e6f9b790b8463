// The analytics library as a user meets it through zfncall: every built
// entry called with integer-typed inputs (no type refusal), output names and
// numbers on integer inputs against scipy, pandas and scikit-learn, what
// describe, list --built and topics tell, and the outputs printed.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace {

#include "ZfncallScipyFixtures.inc"

using zfntest::ZfncallResult;

const std::string kLib = ZFNKIB_LIBRARY_PATH;

// describe's output of an analytics entry: the same in every test, so shown
// once in the program (each describe starts zfncall and loads the library).
std::map<std::string, ZfncallResult>& shownDescriptions() {
  static std::map<std::string, ZfncallResult> shown;
  return shown;
}

ZfncallResult described(const zfntest::ZfncallRunner& runner, const std::string& entry) {
  std::map<std::string, ZfncallResult>& shown = shownDescriptions();
  auto it = shown.find(entry);
  if (it == shown.end()) it = shown.emplace(entry, runner.run({"describe", kLib, entry})).first;
  return it->second;
}

// describe's output of each of `entries` from one zfncall describe of them
// all, which prints them in order, a blank line between two: each from its
// first line ("NAME  (index ...") up to the blank line before the next.
std::vector<std::string> describedEach(const std::string& out, const std::vector<std::string>& entries) {
  std::vector<std::string> texts;
  size_t from = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ(out.compare(from, entries[k].size() + 9, entries[k] + "  (index "), 0) << entries[k];
    const size_t next =
        k + 1 < entries.size() ? out.find("\n\n" + entries[k + 1] + "  (index ", from) : std::string::npos;
    texts.push_back(out.substr(from, next == std::string::npos ? std::string::npos : next + 1 - from));
    from = next == std::string::npos ? out.size() : next + 2;
  }
  return texts;
}

// Shows the entries not shown yet with one describe of them all (what
// described() then returns for each): where that describe writes anything
// to standard error, or fails, each is left to a describe of its own.
void describeTogether(const zfntest::ZfncallRunner& runner, const std::vector<std::string>& entries) {
  std::vector<std::string> missing;
  for (const std::string& e : entries)
    if (!shownDescriptions().count(e) && std::find(missing.begin(), missing.end(), e) == missing.end())
      missing.push_back(e);
  if (missing.empty()) return;
  std::vector<std::string> args{"describe", kLib};
  args.insert(args.end(), missing.begin(), missing.end());
  const ZfncallResult all = runner.run(args);
  if (all.exit != 0 || !all.err.empty()) return;
  const std::vector<std::string> texts = describedEach(all.out, missing);
  for (size_t k = 0; k < missing.size(); ++k) shownDescriptions()[missing[k]] = ZfncallResult{0, texts[k], ""};
}

// Input files of the sweep: every numeric column typed INTEGER.
const std::map<std::string, std::string> kFiles = {
    {"ints.csv",
     "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n1,8,7,4\n2,4,12,7\n3,11,4,3\n4,7,9,6\n5,3,14,2\n6,10,6,5\n"
     "7,6,11,1\n8,2,3,4\n9,9,8,7\n10,5,13,3\n11,1,5,6\n12,8,10,2\n"},
    {"gmminit.csv", "ID:INTEGER,VALUE:INTEGER\n0,2\n"},
    {"apseeds.csv", "ID:INTEGER,SEED:INTEGER\n1,0\n2,5\n3,9\n"},
    {"apnoseeds.csv", "ID:INTEGER,SEED:INTEGER\n"},
    {"vkcls.csv", "ID:INTEGER,CLASS:INTEGER\n12,1\n11,0\n10,2\n9,1\n8,0\n7,2\n6,1\n5,2\n4,1\n3,0\n2,2\n1,1\n"},
    {"one.csv", "X:INTEGER\n8\n4\n11\n7\n3\n10\n6\n2\n9\n5\n1\n8\n"},
    {"alspairs.csv", "ID:INTEGER,USER:INTEGER,ITEM:INTEGER\n1,8,7\n2,4,12\n3,99,4\n"},
    // a geometry column read as the catalogue's kind G (cells "POINT (x y)")
    {"points.csv",
     "ID:INTEGER,SHAPE\n1,POINT (1 2)\n2,POINT (1 3)\n3,POINT (2 2)\n4,POINT (8 9)\n5,POINT (9 9)\n"
     "6,POINT (8 8)\n7,POINT (20 0)\n"},
    {"two.csv", "Y:INTEGER\n7\n12\n4\n9\n14\n6\n11\n3\n8\n13\n5\n10\n"},
    {"one_id.csv", "ID:INTEGER,X:INTEGER\n1,1\n2,4\n3,9\n4,16\n5,8\n6,2\n7,15\n8,13\n9,13\n10,15\n"},
    {"grp.csv", "G:INTEGER,V:INTEGER\n1,7\n2,10\n0,10\n1,6\n2,9\n0,9\n1,5\n2,8\n0,8\n1,4\n2,11\n0,7\n1,3\n2,14\n0,6\n"},
    {"fit.csv", "ID:INTEGER,OBS:INTEGER,EXP:DOUBLE\n1,10,0.25\n2,20,0.25\n3,30,0.25\n4,40,0.25\n"},
    {"golf.csv",
     "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n"
     "0,Sunny,75,70,1,Play\n1,Sunny,80,90,1,Do not Play\n2,Sunny,85,85,0,Do not Play\n3,Sunny,72,95,0,Do not Play\n"
     "4,Sunny,69,70,0,Play\n5,Overcast,72,90,1,Play\n6,Overcast,83,78,0,Play\n7,Overcast,64,65,1,Play\n"
     "8,Overcast,81,75,0,Play\n9,Rain,71,80,1,Do not Play\n10,Rain,65,70,1,Do not Play\n11,Rain,75,80,0,Play\n"
     "12,Rain,68,80,0,Play\n13,Rain,70,96,0,Play\n"},
    // the golf rows without their ID (naive Bayes takes every column but the last as an attribute)
    {"golfnb.csv",
     "OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n"
     "Sunny,75,70,1,Play\nSunny,80,90,1,Do not Play\nSunny,85,85,0,Do not Play\nSunny,72,95,0,Do not Play\n"
     "Sunny,69,70,0,Play\nOvercast,72,90,1,Play\nOvercast,83,78,0,Play\nOvercast,64,65,1,Play\n"
     "Overcast,81,75,0,Play\nRain,71,80,1,Do not Play\nRain,65,70,1,Do not Play\nRain,75,80,0,Play\n"
     "Rain,68,80,0,Play\nRain,70,96,0,Play\n"},
    {"svmx.csv", "ID:INTEGER,B:INTEGER,C:INTEGER\n1,7,4\n2,12,7\n3,4,3\n"},
    {"crf.csv",
     "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n1,0,Mr,O\n1,1,Smith,PER\n1,2,in,O\n1,3,Paris,LOC\n"
     "2,0,Mr,O\n2,1,Jones,PER\n"},
    {"crfnew.csv", "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR\n1,0,Mr\n1,1,Smith\n2,0,in\n2,1,Paris\n"},
    // ratings (ID, USER, ITEM, rating) with user and item side tables
    {"frmdata.csv",
     "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,R:INTEGER\n1,1,10,4\n2,1,11,2\n3,2,10,5\n4,2,12,3\n5,3,11,1\n"
     "6,3,12,4\n7,4,10,3\n8,4,11,2\n"},
    {"frmusers.csv", "USER:INTEGER,AGE:INTEGER\n1,3\n2,5\n3,2\n4,4\n"},
    {"frmitems.csv", "ITEM:INTEGER,PRICE:INTEGER\n10,1\n11,3\n12,2\n"},
    {"frmnew.csv", "ID:INTEGER,USER:INTEGER,ITEM:INTEGER\n1,1,12\n2,3,10\n3,5,11\n"},
    {"golfnew.csv",
     "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER\n100,Sunny,70,65,0\n"
     "101,Rain,79,90,1\n"},
    {"golfnoid.csv",
     "OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n"
     "Sunny,75,70,1,Play\nSunny,80,90,1,Do not Play\nSunny,85,85,0,Do not Play\nSunny,72,95,0,Do not Play\n"
     "Overcast,72,90,1,Play\nRain,71,80,1,Do not Play\nRain,65,70,1,Do not Play\nRain,75,80,0,Play\n"},
    {"miss.csv", "ID:INTEGER,A:INTEGER,B:INTEGER\n1,3,\n2,,5\n3,4,6\n4,5,7\n"},
    {"mgrp.csv", "G:INTEGER,A:INTEGER,B:INTEGER\n1,3,\n1,,5\n2,4,6\n2,5,\n"},
    {"kmgrp.csv", "G:INTEGER,ID:INTEGER,X:INTEGER\n1,1,1\n1,2,2\n1,3,9\n1,4,10\n2,5,10\n2,6,11\n2,7,30\n2,8,31\n"},
    {"kmparams.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,GROUP_NUMBER,2,,\n"
     "2,GROUP_NUMBER,2,,\n"},
    {"kmsparams.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,GROUP_NUMBER,2,,\n"
     "2,GROUP_NUMBER,2,,\n"},
    {"iqrgargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,MULTIPLIER,,1,\n"},
    {"vargargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n2,SIGMA_NUM,,1,\n"},
    {"mparams.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,HAS_ID,0,,\n"},
    {"arima.csv",
     "ID:INTEGER,Y:INTEGER\n1,12\n2,15\n3,14\n4,18\n5,21\n6,19\n7,17\n8,22\n9,25\n10,24\n11,21\n12,26\n13,29\n14,"
     "27\n15,25\n16,30\n17,33\n18,31\n19,28\n20,34\n21,36\n22,35\n23,32\n24,38\n"},
    {"arimax.csv",
     "ID:INTEGER,Y:INTEGER,X:INTEGER\n1,12,3\n2,15,5\n3,14,2\n4,18,6\n5,21,7\n6,19,4\n7,17,3\n8,22,8\n9,25,9\n10,24,"
     "6\n11,21,4\n12,26,9\n13,29,10\n14,27,7\n15,25,5\n16,30,11\n17,33,12\n18,31,8\n19,28,6\n20,34,12\n21,36,13\n22,35,"
     "10\n23,32,7\n24,38,14\n"},
    {"arimaxnew.csv", "ID:INTEGER,X:INTEGER\n25,9\n26,11\n27,6\n"},
    {"arimagargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,P,1,,\n2,P,1,,\n"},
    {"arimasargs.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nS1,P,1,,\n"},
    {"autogargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,SEASONAL_PERIOD,1,,\n2,"
     "SEASONAL_PERIOD,1,,\n"},
    {"autoargs.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nS1,SEASONAL_PERIOD,1,,\n"},
    {"arimagfargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,FORECAST_LENGTH,2,,\n"},
    {"arimagnew.csv", "G:INTEGER,T:INTEGER,X:INTEGER\n1,11,3\n1,12,4\n2,11,5\n"},
    {"fft.csv", "ID:INTEGER,V:INTEGER\n1,1\n2,2\n3,0\n4,-1\n"},
    {"aucbin.csv", "ID:INTEGER,Y:INTEGER,P:DOUBLE\n1,1,1\n2,0,0\n3,1,0\n4,0,1\n5,1,1\n6,0,0\n"},
    {"auclab.csv", "ID:INTEGER,CLASS:INTEGER\n1,0\n2,1\n3,2\n4,1\n"},
    {"aucprob.csv",
     "ID:INTEGER,CLASS:INTEGER,P:DOUBLE\n1,0,1\n1,1,0\n1,2,0\n2,0,0\n2,1,1\n2,2,0\n3,0,1\n3,1,0\n3,2,0\n"
     "4,0,0\n4,1,1\n4,2,0\n"},
    {"cmdata.csv", "ID:INTEGER,A:INTEGER,P:INTEGER\n1,1,1\n2,2,1\n3,2,2\n4,3,3\n"},
    {"psmename.csv", "ID:INTEGER,NAME:VARCHAR\n1,RANDOMFOREST\n"},
    // the forms without the random forest's three tables: naive Bayes on the golf rows with an ID
    {"psmenbc.csv", "ID:INTEGER,NAME:VARCHAR\n1,NBCTRAIN\n"},
    {"psmegolf.csv",
     "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n"
     "1,Sunny,75,70,1,Play\n2,Sunny,80,90,1,Do not Play\n3,Sunny,85,85,0,Do not Play\n4,Sunny,72,95,0,Do not Play\n"
     "5,Sunny,69,70,0,Play\n6,Overcast,72,90,1,Play\n7,Overcast,83,78,0,Play\n8,Overcast,64,65,1,Play\n"
     "9,Overcast,81,75,0,Play\n10,Rain,71,80,1,Do not Play\n11,Rain,65,70,1,Do not Play\n12,Rain,75,80,0,Play\n"
     "13,Rain,68,80,0,Play\n14,Rain,70,96,0,Play\n"},
    {"mcconfig.csv", "MODEL_ID:VARCHAR,METHOD:VARCHAR,MODEL_CONFIG:VARCHAR\nm1,MLR,{}\nm2,CART,{}\n"},
    {"mcpart.csv", "ID:INTEGER,TYPE:INTEGER\n1,1\n2,1\n3,1\n4,2\n5,1\n6,1\n7,1\n8,2\n9,1\n10,1\n11,1\n12,2\n"},
    {"lrbin.csv",
     "ID:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,8,7,1\n2,4,12,0\n3,11,4,1\n4,7,9,0\n5,3,14,0\n6,10,6,1\n"
     "7,6,11,1\n8,2,3,0\n9,9,8,0\n10,5,13,1\n11,1,5,0\n12,8,10,1\n"},
    {"gbgrp.csv",
     "G:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,1,3,2\n1,2,6,4\n1,3,2,3\n1,4,5,5\n1,5,1,7\n1,6,4,6\n1,7,0,8\n1,8,3,"
     "10\n2,1,3,3\n2,2,6,6\n2,3,2,6\n2,4,5,9\n2,5,1,12\n2,6,4,12\n2,7,0,15\n2,8,3,18\n"},
    {"gbgnew.csv", "G:INTEGER,ID:INTEGER,A:INTEGER,B:INTEGER\n1,1,1,3\n1,2,5,1\n2,3,4,5\n"},
    // the second engine's per-group entries take text group columns
    {"hgrp.csv",
     "G:VARCHAR,A:INTEGER,B:INTEGER,Y:INTEGER\ng1,1,3,2\ng1,2,6,4\ng1,3,2,3\ng1,4,5,5\ng1,5,1,7\ng1,6,4,6\ng1,7,0,8\n"
     "g1,8,3,10\ng2,1,3,3\ng2,2,6,6\ng2,3,2,6\ng2,4,5,9\ng2,5,1,12\ng2,6,4,12\ng2,7,0,15\ng2,8,3,18\n"},
    {"hgnew.csv", "G:VARCHAR,ID:INTEGER,A:INTEGER,B:INTEGER\ng1,1,1,3\ng1,2,5,1\ng2,3,4,5\n"},
    {"hgparams.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\ng1,ITER_NUM,2,,\n"
     "g2,ITER_NUM,3,,\n"},
    {"gbparams.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,ITER_NUM,2,,\n2,ITER_NUM,3,"
     ",\n"},
    {"gbsparams.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,ITER_NUM,2,,\n2,ITER_NUM,3,"
     ",\n"},
    {"lrnew.csv", "ID:INTEGER,A:INTEGER,B:INTEGER\n1,8,7\n2,4,12\n"},
    {"mlrnew.csv", "ID:INTEGER,B:INTEGER,C:INTEGER\n1,7,4\n2,12,7\n"},
    {"mlrmparams.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,ALG,2,,\n"},
    {"mlrmnew.csv", "P:INTEGER,ID:INTEGER,Y:INTEGER\n1,1,1\n2,2,0\n3,3,1\n"},
    {"mlrmargs.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,THREAD_NUMBER,1,,\n"},
    {"lrpart.csv",
     "P:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,8,7,1\n1,4,12,0\n1,11,4,1\n1,7,9,0\n2,3,14,0\n2,10,6,1\n"
     "2,6,11,1\n2,2,3,0\n3,9,8,0\n3,5,13,1\n3,1,5,0\n3,8,10,1\n"},
    {"lrparts.csv", "P:INTEGER\n1\n2\n3\n"},
    {"lrsparams.csv", "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nENET_LAMBDA,,0.01,\n"},
    {"lrconfig.csv", "KEY:VARCHAR,SCHEMA:VARCHAR,NAME:VARCHAR\ndata_table,S,D\nclone_table,S,D_CLONE\n"},
    {"lrpbin.csv",
     "PID:VARCHAR,A:INTEGER,B:INTEGER,Y:INTEGER\nP1,8,7,1\nP1,4,12,0\nP1,11,4,1\nP1,7,9,0\nP1,3,14,0\n"
     "P1,10,6,1\n"},
    {"lrpids.csv", "PID:VARCHAR\nP1\n"},
    {"lrpmap.csv", "PID:VARCHAR,STATE:VARCHAR\nP1,s1\n"},
    {"lrstep.csv", "S:INTEGER\n0\n"},
    {"ts.csv",
     "ID:INTEGER,X:INTEGER,Y:INTEGER\n1,10,5\n2,14,7\n3,9,12\n4,6,8\n5,12,6\n6,16,9\n7,11,13\n8,8,9\n9,14,7\n"
     "10,18,10\n11,13,14\n12,10,10\n"},
    {"tsg.csv",
     "G:INTEGER,T:INTEGER,V:INTEGER\n1,1,10\n1,2,14\n1,3,9\n1,4,6\n1,5,12\n1,6,16\n1,7,11\n1,8,8\n1,9,14\n1,10,18\n"
     "2,1,10\n2,2,17\n2,3,9\n2,4,9\n2,5,12\n2,6,19\n2,7,11\n2,8,11\n2,9,14\n2,10,21\n"},
    {"tsgs.csv",
     "G:VARCHAR,T:INTEGER,V:INTEGER\nS1,1,10\nS1,2,14\nS1,3,9\nS1,4,6\nS1,5,12\nS1,6,16\nS1,7,11\nS1,8,8\nS1,9,14\n"
     "S1,10,18\nS2,1,10\nS2,2,17\nS2,3,9\nS2,4,9\nS2,5,12\nS2,6,19\nS2,7,11\nS2,8,11\nS2,9,14\nS2,10,21\n"},
    {"tsargs.csv", "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,LAG,3,,\n"},
    {"tscpargs.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nS1,PENALTY,,,BIC\n"},
    {"htsorig.csv",
     "NAME:VARCHAR,T:INTEGER,VALUE:DOUBLE,RESIDUAL:DOUBLE\nTOTAL,1,10,0.5\nTOTAL,2,12,-0.5\nTOTAL,3,11,0.25\n"
     "A,1,4,0.25\nA,2,5,-0.25\nA,3,5,0.5\nB,1,6,-0.5\nB,2,7,0.25\nB,3,6,-0.25\n"},
    {"htspred.csv", "NAME:VARCHAR,T:INTEGER,VALUE:DOUBLE\nTOTAL,4,13\nTOTAL,5,14\nA,4,5\nA,5,6\nB,4,7\nB,5,7\n"},
    {"htsstruct.csv", "KEY:INTEGER,NAME:VARCHAR,CHILDREN:INTEGER\n1,TOTAL,2\n2,A,0\n3,B,0\n"},
    {"rvm.csv",
     "ID:INTEGER,DAY:INTEGER,FOR_DAY:INTEGER,ROOMS:DOUBLE\n0,0,0,6\n1,0,1,8\n2,0,2,10\n3,1,1,8\n4,1,2,10\n"
     "5,1,3,12\n6,2,2,9\n7,2,3,11\n8,2,4,13\n9,3,3,7\n10,3,4,9\n11,3,5,11\n12,4,4,5\n13,4,5,7\n14,4,6,9\n"
     "15,5,5,7\n16,5,6,9\n17,5,7,11\n"},
    {"cox.csv",
     "ID:INTEGER,TIME:INTEGER,STATUS:INTEGER,X1:INTEGER,X2:INTEGER\n1,5,1,3,0\n2,8,1,1,1\n3,12,0,2,0\n4,3,1,4,1\n"
     "5,9,1,2,1\n6,14,0,1,0\n7,6,1,3,0\n8,11,1,1,1\n9,4,0,4,0\n10,15,1,0,1\n11,7,1,2,0\n12,10,0,3,1\n"},
    {"coxnew.csv", "ID:INTEGER,X1:INTEGER,X2:INTEGER\n1,2,0\n2,3,1\n"},
    {"km.csv",
     "TIME:INTEGER,STATUS:INTEGER,COUNT:INTEGER,ARM:INTEGER\n2,0,3,1\n12,1,4,1\n17,0,3,1\n5,1,2,1\n9,1,3,2\n"
     "14,1,1,2\n20,0,4,2\n7,1,2,2\n"},
    {"fsargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,FORECAST_MODEL_NAME,,,"
     "SESM\n"
     "1,OPTIMIZER_RANDOM_SEED,1,,\n1,FORECAST_NUM,2,,\n2,FORECAST_MODEL_NAME,,,DESM\n2,OPTIMIZER_RANDOM_SEED,1,,\n"
     "2,FORECAST_NUM,2,,\n"},
    {"mfsargs.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nS1,FORECAST_MODEL_NAME,,,"
     "SESM\n"
     "S1,OPTIMIZER_RANDOM_SEED,1,,\nS2,FORECAST_MODEL_NAME,,,DESM\nS2,OPTIMIZER_RANDOM_SEED,1,,\n"},
    {"smargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,FORECAST_NUM,2,,\n"
     "1,MEASURE_NAME,,,MSE\n2,FORECAST_NUM,2,,\n2,MEASURE_NAME,,,MSE\n"},
    {"lrargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,FORECAST_LENGTH,2,,\n"
     "2,FORECAST_LENGTH,2,,\n"},
    {"pairs.csv", "A:INTEGER,F:INTEGER\n10,11\n12,11\n9,10\n14,13\n11,12\n"},
    {"pairsg.csv", "G:INTEGER,A:INTEGER,F:INTEGER\n1,10,11\n1,12,11\n1,9,10\n2,14,13\n2,11,12\n2,8,8\n"},
    {"tr.csv", "ID:INTEGER,Y:INTEGER,X:INTEGER\n1,3,1\n2,11,2\n3,28,3\n4,47,4\n5,76,5\n6,107,6\n7,148,7\n8,191,8\n"},
    {"trnew.csv", "ID:INTEGER,X:INTEGER\n20,2\n21,9\n"},
    {"trexpnew.csv", "ID:INTEGER,B:INTEGER,C:INTEGER\n20,7,3\n21,9,5\n"},
    {"trg.csv",
     "G:INTEGER,ID:INTEGER,Y:INTEGER,X:INTEGER\n1,1,3,1\n1,2,11,2\n1,3,28,3\n1,4,47,4\n2,5,5,1\n2,6,9,2\n2,7,"
     "12,3\n2,8,14,4\n"},
    {"trgnew.csv", "G:INTEGER,ID:INTEGER,X:INTEGER\n1,20,2\n2,21,3\n"},
    {"trmp.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,POLYNOMIAL_NUM,2,,\n"
     "2,POLYNOMIAL_NUM,1,,\n"},
    {"baskets.csv", "T:INTEGER,I:INTEGER\n1,1\n1,2\n1,3\n2,1\n2,2\n3,1\n3,3\n4,2\n4,3\n5,1\n5,2\n5,3\n6,1\n6,2\n"},
    {"bskgrp.csv",
     "G:INTEGER,T:INTEGER,I:INTEGER\n1,1,1\n1,1,2\n1,2,1\n1,2,2\n1,3,1\n2,4,1\n2,4,3\n2,5,1\n2,5,3\n2,6,3\n"},
    {"bskparams.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,MIN_SUPPORT,,0.3,\n"
     "2,MIN_SUPPORT,,0.3,\n"},
    {"bsksparams.csv",
     "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,MIN_SUPPORT,,0.3,\n"
     "2,MIN_SUPPORT,,0.3,\n"},
    {"seqs.csv", "C:INTEGER,T:INTEGER,I:INTEGER\n1,1,1\n1,2,2\n1,3,3\n2,1,1\n2,3,2\n3,1,2\n3,2,1\n3,4,2\n"},
    {"trmargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,THREAD_NUMBER,1,,\n"
     "2,THREAD_NUMBER,1,,\n"},
    {"measargs.csv",
     "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n1,MEASURE_NAME,,,MSE\n"
     "2,MEASURE_NAME,,,MAPE\n"},
    {"dgamma.csv", "NAME:VARCHAR,VALUE:VARCHAR\nDISTRIBUTIONNAME,GAMMA\nSHAPE,2\nSCALE,3\n"},
    {"probs.csv", "P:DOUBLE\n0.1\n0.5\n0.9\n"},
    {"dmulti.csv", "TRIALS:VARCHAR,P1:DOUBLE,P2:DOUBLE\n10,0.4,0.6\n"},
    {"cens.csv", "L:INTEGER,R:INTEGER\n1,1\n2,\n3,5\n,4\n6,6\n2,2\n"},
    {"edges.csv", "A:INTEGER,B:INTEGER\n1,2\n1,3\n2,3\n3,4\n4,5\n2,5\n5,1\n"},
    {"docs.csv", "ID:INTEGER,TEXT:VARCHAR\n1,apple banana apple\n2,cat dog cat\n3,banana apple\n4,dog cat mouse\n"},
    {"wdata.csv", "ID:INTEGER,LEVEL:INTEGER,SIZE:INTEGER\n1,2,50\n2,3,5\n3,1,200\n"},
    {"wmap.csv", "K1:INTEGER,V1:INTEGER,K2:INTEGER,V2:INTEGER\n1,1,0,1\n2,2,10,5\n3,3,100,9\n"},
    {"wweights.csv", "W:INTEGER,D:INTEGER,R:INTEGER\n2,1,3\n1,0,3\n"},
};

// One call of the sweep: the entry and its arguments. "TABLE=@p:N=V;..."
// stands for a parameter table of those rows (integers in INTARGS, numbers
// with a point in DOUBLEARGS, others in STRINGARGS); "--out T=f" keeps an
// output that later calls read. No call declares a layout: every output is
// written in its default layout. Producers come before their readers.
struct SweepCase {
  const char* entry;
  const char* args;
  bool runs = true;  // false: a step on state an earlier process made (kept models, scale-out states)
  // What the call may say on stderr: the warning about a parameter the
  // function reads but its catalogue row does not document. A text ending in
  // "..." is what stderr begins with (lines after it vary from run to run).
  const char* warns = "";
};

// The text without the model comparison's "<place> num of tables = N" lines,
// which its jobs write as each candidate's output tables are made (their
// place among the jobs' other lines varies with the jobs' progress), and the
// number of those lines.
std::pair<std::string, std::size_t> withoutTableCounts(const std::string& text) {
  std::string kept;
  std::size_t counts = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind("ModelEvaluation/ModelComparison/MCHelpers:", 0) == 0 &&
        line.find(" num of tables = ") != std::string::npos)
      ++counts;
    else
      kept += line + (end == std::string::npos ? "" : "\n");
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return {kept, counts};
}

// What a model comparison writes to the host's standard output, which
// zfncall sends to standard error: two jobs for the sweep's two candidates
// (and the table counts, see withoutTableCounts).
constexpr const char* kComparisonLines =
    "KIBModelComparisonRegression:: read Parms BEGIN\nnJobs = 2\n"
    "KIBModelComparisonRegression::getModelJob BEGIN-----------\n"
    "KIBModelComparisonRegression::getModelJob BEGIN-----------\n"
    "ModelingJobBase executed\nModelingJobBase executed\n";

const SweepCase kSweep[] = {
    {"DECISIONTREE_ANY", "DATA=golf.csv PARAMETERS=@p:ALGORITHM=3;HAS_ID=1 --out MODEL=model.csv"},
    {"CREATEDT", "training=golf.csv args=@p:ALGORITHM=1;HAS_ID=1"},
    {"GBDT_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=3 --out MODEL=gbdtmodel.csv"},
    {"GBDTTRAIN", "DATA=golf.csv PARAMETERS=@p:FOLD_NUM=0;ITER_NUM=2", true,
     "zfncall: warning: GBDTTRAIN takes the first column ID of DATA as data, not as an ID: HAS_ID is 0 "
     "unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the row "
     "HAS_ID,1,, takes it as the ID\n"},
    {"GBDTPREDICT", "DATA=golfnew.csv MODEL=gbdtmodel.csv"},
    {"GBDTPREDICT_ANY", "DATA=golfnew.csv MODEL=gbdtmodel.csv"},
    {"MASSIVE_GBDTTRAIN", "DATA=gbgrp.csv PARAMETERS=gbparams.csv --out MODEL=gbgmodel.csv"},
    {"MASSIVE_GBDTTRAIN__OVERLOAD_2_6", "DATA=gbgrp.csv PARAMETERS=gbsparams.csv"},
    {"MASSIVE_GBDTPREDICT", "DATA=gbgnew.csv PARAMETERS=gbparams.csv MODEL=gbgmodel.csv"},
    {"FRMTRAIN",
     "DATA=frmdata.csv USER_INFO=frmusers.csv ITEM_INFO=frmitems.csv PARAMETERS=@p:HAS_ID=1;SEED=1;MAX_ITERATION=5 "
     "--out MODEL_METADATA=frmmeta.csv --out MODEL=frmmodel.csv --out MODEL_FACTORS=frmfactors.csv"},
    {"FRMTRAIN_ANY",
     "DATA=frmdata.csv USER_INFO=frmusers.csv ITEM_INFO=frmitems.csv PARAMETERS=@p:HAS_ID=1;SEED=1;MAX_ITERATION=5"},
    {"FRMPREDICT",
     "DATA=frmnew.csv USER_INFO=frmusers.csv ITEM_INFO=frmitems.csv MODEL_METADATA=frmmeta.csv MODEL=frmmodel.csv "
     "MODEL_FACTORS=frmfactors.csv"},
    {"FRMPREDICT_ANY",
     "DATA=frmnew.csv USER_INFO=frmusers.csv ITEM_INFO=frmitems.csv MODEL_METADATA=frmmeta.csv MODEL=frmmodel.csv "
     "MODEL_FACTORS=frmfactors.csv"},
    {"HGBT_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=3 --out MODEL=hgbtmodel.csv"},
    {"HGBTPREDICT_ANY", "DATA=golfnew.csv MODEL=hgbtmodel.csv"},
    {"SVMTRAIN_ANY", "DATA=golf.csv PARAMETERS=@p:TYPE=1;PROBABILITY=1 --out MODEL=svmmodel.csv"},
    {"SVMTRAIN__OVERLOAD_2_1", "DATA=golf.csv PARAMETERS=@p:TYPE=1"},
    {"SVMPREDICT_ANY", "DATA=golfnew.csv MODEL=svmmodel.csv"},
    {"SVMPREDICT__OVERLOAD_3_1", "DATA=golfnew.csv MODEL=svmmodel.csv"},
    {"SVMTRAIN", "DATA=ints.csv PARAMETERS=@p:TYPE=2 --out MODEL1=svmm1.csv --out MODEL2=svmm2.csv"},
    {"SVMTRAIN__OVERLOAD_2_3",
     "DATA=ints.csv PARAMETERS=@p:TYPE=2 --out MODEL1=svmc1.csv --out MODEL2=svmc2.csv --out MODEL3=svmc3.csv"},
    {"SVMPREDICT", "DATA=svmx.csv MODEL1=svmm1.csv MODEL2=svmm2.csv"},
    {"SVMPREDICT__OVERLOAD_5_1", "DATA=svmx.csv MODEL1=svmc1.csv MODEL2=svmc2.csv MODEL3=svmc3.csv"},
    {"CRF_ANY", "DATA=crf.csv PARAMETERS=@p:MAX_ITERATION=5 --out MODEL=crfmodel.csv"},
    {"CRF_PREDICT_ANY", "DATA=crfnew.csv MODEL=crfmodel.csv"},
    {"MASSIVE_HGBT", "DATA=hgrp.csv PARAMETERS=hgparams.csv --out MODEL=hgbgmodel.csv"},
    {"MASSIVE_HGBTPREDICT", "DATA=hgnew.csv MODEL=hgbgmodel.csv PARAMETERS=hgparams.csv"},
    {"CREATEMLP_ANY",
     "DATA=golf.csv "
     "PARAMETERS=@p:HAS_ID=1;HIDDEN_LAYER_SIZE=4,2;HIDDEN_LAYER_ACTIVE_FUNC=3;OUTPUT_LAYER_ACTIVE_FUNC=3;TRAINING_"
     "STYLE=0;MAX_ITERATION=20 --out MODEL=mlpmodel.csv"},
    {"PREDICTWITHMLP_ANY", "DATA=golfnew.csv MODEL=mlpmodel.csv"},
    {"CREATEBPNN",
     "DATA=golfnoid.csv "
     "PARAMETERS=@p:HIDDEN_LAYER_SIZE=4,2;HIDDEN_LAYER_ACTIVE_FUNC=3;OUTPUT_LAYER_ACTIVE_FUNC=3;TRAINING_STYLE=0;MAX_"
     "ITERATION=20 --out MODEL=bpnnmodel.csv"},
    {"CREATEBPNN__OVERLOAD_2_3",
     "DATA=golfnoid.csv "
     "PARAMETERS=@p:HIDDEN_LAYER_SIZE=4,2;HIDDEN_LAYER_ACTIVE_FUNC=3;OUTPUT_LAYER_ACTIVE_FUNC=3;TRAINING_STYLE=0;MAX_"
     "ITERATION=20"},
    {"PREDICTWITHBPNN", "DATA=golfnew.csv MODEL=bpnnmodel.csv"},
    {"PREDICTWITHBPNN__OVERLOAD_3_2", "DATA=golfnew.csv MODEL=bpnnmodel.csv"},
    {"ALS_ANY",
     "DATA=ints.csv PARAMETERS=@p:HAS_ID=1;SEED=1 --out MODEL_METADATA=alsmeta.csv --out MODEL_MAP=alsmap.csv "
     "--out MODEL_FACTORS=alsfactors.csv"},
    {"ALSPREDICT_ANY", "DATA=alspairs.csv MODEL_METADATA=alsmeta.csv MODEL=alsmap.csv MODEL_FACTORS=alsfactors.csv"},
    {"FFM_ANY", "DATA=ints.csv PARAMETERS=@p:HAS_ID=1;SEED=1 --out META=ffmmeta.csv --out COEFF=ffmcoeff.csv"},
    {"FFMPREDICT_ANY", "DATA=ints.csv META=ffmmeta.csv COEFF=ffmcoeff.csv"},
    {"CREATEDTWITHC45", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1"},
    {"CART", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1"},
    {"DECISIONTREE", "DATA=golf.csv PARAMETERS=@p:ALGORITHM=2;HAS_ID=1"},
    {"CREATEDTWITHCHAID", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1"},
    {"PREDICTWITHDT", "DATA=golfnew.csv PARAMETERS=@p:THREAD_NUMBER=1 MODEL=model.csv"},
    {"DTPREDICT_ANY", "DATA=golfnew.csv MODEL=model.csv"},
    {"NBCTRAIN_ANY", "DATA=golfnb.csv PARAMETERS=@p:LAPLACE=1.0 --out MODEL=nbmodel.csv"},
    {"NBCTRAIN", "DATA=golfnb.csv PARAMETERS=@p:LAPLACE=1.0"},
    {"NBCPREDICT", "DATA=golfnew.csv MODEL=nbmodel.csv"},
    {"NBCPREDICT_ANY", "DATA=golfnew.csv MODEL=nbmodel.csv"},
    {"ALGORITHMINTERFACE", ""},
    {"ALGORITHMINTERFACEFIXED", ""},
    {"BINNING", "DATA=one_id.csv PARAMETERS=@p:BINNING_METHOD=0;SMOOTH_METHOD=0;BIN_NUMBER=3"},
    {"BINNING__OVERLOAD_2_2",
     "DATA=one_id.csv PARAMETERS=@p:BINNING_METHOD=0;SMOOTH_METHOD=0;BIN_NUMBER=3 --out MODEL=binmodel.csv"},
    {"BINNINGASSIGNMENT", "DATA=one_id.csv MODEL=binmodel.csv"},
    {"BINNING_ANY", "DATA=one_id.csv PARAMETERS=@p:BINNING_METHOD=0;SMOOTH_METHOD=0;BIN_NUMBER=3"},
    {"BINNINGASSIGNMENT_ANY", "DATA=one_id.csv MODEL=binmodel.csv"},
    {"MULTIPLEBINNING_ANY",
     "DATA=ints.csv PARAMETERS=@p:BINNING_VARIABLE=A;METHOD=0;BIN_NUMBER=3 --out MODEL=mbin.csv"},
    {"MULTIPLEBINNINGASSIGNMENT_ANY", "DATA=ints.csv MODEL=mbin.csv"},
    {"SCALINGRANGE", "DATA=ints.csv PARAMETERS=@p:SCALING_METHOD=0;NEW_MAX=1.0;NEW_MIN=0.0"},
    {"SCALINGRANGE__OVERLOAD_2_2",
     "DATA=ints.csv PARAMETERS=@p:SCALING_METHOD=1;Z-SCORE_METHOD=0 --out MODEL=scalemodel.csv"},
    {"SCALINGRANGE_ANY", "DATA=ints.csv PARAMETERS=@p:SCALING_METHOD=0;NEW_MAX=1.0;NEW_MIN=0.0"},
    {"POSTERIORSCALING", "DATA=ints.csv MODEL=scalemodel.csv"},
    {"POSTERIORSCALING_ANY", "DATA=ints.csv MODEL=scalemodel.csv"},
    {"UNIVARSTAT", "DATA=ints.csv"},
    {"PARTITION", "DATA=ints.csv PARAMETERS=@p:RANDOM_SEED=1"},
    {"PARTITION_ANY", "DATA=ints.csv PARAMETERS=@p:PARTITION_METHOD=1;STRATIFIED_COLUMN=A;RANDOM_SEED=2"},
    {"SAMPLING", "DATA=ints.csv PARAMETERS=@p:SAMPLING_METHOD=7;SAMPLING_SIZE=4;COLUMN_CHOOSE=2;RANDOM_SEED=3"},
    {"SAMPLING_ANY", "DATA=ints.csv PARAMETERS=@p:SAMPLING_METHOD=8;SAMPLING_SIZE=4;COLUMN_CHOOSE=2;RANDOM_SEED=3"},
    {"GRUBBSTEST", "DATA=one_id.csv PARAMETERS=@p:METHOD=4"},
    {"GRUBBSTEST_ANY", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.1"},
    {"IQRTEST", "DATA=one_id.csv parameters=@p:MULTIPLIER=1.5"},
    {"IQRTEST_ANY", "DATA=one_id.csv PARAMETERS=@p:MULTIPLIER=1.0"},
    {"IQRTESTNOEXCEPTION", "input=one_id.csv parameters=@p:MULTIPLIER=1.0"},
    {"MASSIVE_IQRTEST", "input=kmgrp.csv parameters=iqrgargs.csv"},
    {"VARIANCETEST", "DATA=one_id.csv PARAMETERS=@p:SIGMA_NUM=2.0"},
    {"VARIANCETEST_ANY", "DATA=one_id.csv PARAMETERS=@p:SIGMA_NUM=1.0"},
    {"VARIANCETESTNOEXCEPTION", "data=one_id.csv iargs=@p:SIGMA_NUM=2.0"},
    {"MASSIVE_VARIANCETEST", "data=kmgrp.csv iargs=vargargs.csv"},
    {"PCA", "DATA=ints.csv PARAMETERS=@p:SCORES=1"},
    {"PCA__OVERLOAD_2_4",
     "DATA=ints.csv PARAMETERS=@p:SCALING=1 --out LOADINGS=pcaload.csv --out SCALING_INFORMATION=pcascale.csv"},
    {"PCA_ANY", "DATA=ints.csv PARAMETERS=@p:SCALING=1;SCORES=1"},
    {"PCAPROJECTION", "DATA=ints.csv PARAMETERS=@p:SCALING=1 LOADINGS=pcaload.csv SCALING_INFORMATION=pcascale.csv"},
    {"PCAPROJECTION_ANY",
     "DATA=ints.csv LOADINGS=pcaload.csv SCALING_INFORMATION=pcascale.csv PARAMETERS=@p:MAX_COMPONENTS=2"},
    {"MDS", "DATA=ints.csv PARAMETERS=@p:INPUT_TYPE=0;K=2"},
    {"MDS_ANY", "DATA=ints.csv PARAMETERS=@p:INPUT_TYPE=0;DISTANCE_LEVEL=1"},
    {"CONDITIONINDEX", "DATA=ints.csv PARAMETERS=@p:INCLUDE_INTERCEPT=1"},
    {"CONDITIONINDEX_ANY", "DATA=ints.csv PARAMETERS=@p:SCALING=1"},
    {"CONV2BINARYVECTOR", "DATA=vkcls.csv PARAMETERS=@p:OUT_PUT_COLUMNS=4"},
    {"MULTIVARSTAT", "DATA=ints.csv"},
    {"MULTIVARSTAT_ANY", "DATA=ints.csv"},
    {"CHISQTESTFIT", "DATA=fit.csv"},
    {"CHISQTESTFIT_ANY", "DATA=fit.csv"},
    {"CHISQTESTIND", "DATA=ints.csv"},
    {"CHISQTESTIND_ANY", "DATA=ints.csv"},
    {"VAREQUALTEST", "INPUT_1=one.csv INPUT_2=two.csv"},
    {"VAREQUALTEST_ANY", "INPUT_1=one.csv INPUT_2=two.csv"},
    {"DATASUMMARY", "DATA=ints.csv", true,
     "zfncall: warning: DATASUMMARY takes the first column ID of DATA as data, not as an ID: HAS_ID is 0 "
     "unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the row "
     "HAS_ID,1,, takes it as the ID\n"},
    {"DATASUMMARY_ANY", "DATA=ints.csv", true,
     "zfncall: warning: DATASUMMARY_ANY takes the first column ID of DATA as data, not as an ID: HAS_ID "
     "is 0 unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the "
     "row HAS_ID,1,, takes it as the ID\n"},
    {"SIGNTEST", "DATA=one.csv"},
    {"SIGNTEST_ANY", "DATA=one.csv"},
    {"WILCOXTEST", "DATA=one.csv"},
    {"WILCOXTEST_ANY", "DATA=one.csv"},
    {"TTEST", "data=one.csv"},
    {"TTEST_ANY", "DATA=one.csv"},
    {"ANOVAONEWAY", "DATA=grp.csv"},
    {"ANOVAONEWAY_ANY", "DATA=grp.csv"},
    {"ANOVAONEWAYRM", "DATA=ints.csv"},
    {"ANOVAONEWAYRM_ANY", "DATA=ints.csv"},
    {"FFT", "DATA=fft.csv"},
    {"FFT_ANY", "DATA=fft.csv"},
    {"FACTOR_ANALYSIS_ANY", "DATA=ints.csv PARAMETERS=@p:FACTOR_NUMBER=1"},
    {"ENTROPY_ANY", "DATA=ints.csv"},
    {"SUBSTITUTE_MISSING_VALUES", "DATA=miss.csv", true,
     "zfncall: warning: SUBSTITUTE_MISSING_VALUES takes the first column ID of DATA as data, not as an "
     "ID: HAS_ID is 0 unless a row gives it, and ID is an INTEGER column of distinct values named like an "
     "ID; the row HAS_ID,1,, takes it as the ID\n"},
    {"SUBSTITUTE_MISSING_VALUES_ANY", "DATA=miss.csv", true,
     "zfncall: warning: SUBSTITUTE_MISSING_VALUES_ANY takes the first column ID of DATA as data, not as "
     "an ID: HAS_ID is 0 unless a row gives it, and ID is an INTEGER column of distinct values named like "
     "an ID; the row HAS_ID,1,, takes it as the ID\n"},
    {"SUBSTITUTE_MISSING_VALUES_NOEXCEPTION", "InputDataTBL=miss.csv"},
    {"MASSIVE_SUBSTITUTE_MISSING_VALUES", "InputDataTBL=mgrp.csv ArgsTBL=mparams.csv"},
    {"MISSING_VALUE_HANDLING_ANY", "DATA=miss.csv --out STATISTICS=mvhmodel.csv", true,
     "zfncall: warning: MISSING_VALUE_HANDLING_ANY takes the first column ID of DATA as data, not as an "
     "ID: HAS_ID is 0 unless a row gives it, and ID is an INTEGER column of distinct values named like an "
     "ID; the row HAS_ID,1,, takes it as the ID\n"
     "zfncall: MISSING_VALUE_HANDLING_ANY filled the NULLs of the columns A (1) and B (1); a row "
     "[column]_IMPUTATION_TYPE,0,, keeps a column's NULLs (a label's, for a trainer that refuses or leaves out "
     "NULL labels)\n"},
    {"MISSING_VALUE_HANDLING_WITH_MODEL_ANY", "DATA=miss.csv MODEL=mvhmodel.csv", true,
     "zfncall: warning: MISSING_VALUE_HANDLING_WITH_MODEL_ANY takes the first column ID of DATA as data, "
     "not as an ID: HAS_ID is 0 unless a row gives it, and ID is an INTEGER column of distinct values "
     "named like an ID; the row HAS_ID,1,, takes it as the ID\n"},
    {"CREATE_KIB_MODEL_STATE", "MODEL=model.csv PARAMETERS=@p:ALGORITHM=3 --out STATE=state.csv"},
    {"CREATE_KIB_MODEL_STATE__OVERLOAD_6_1",
     "MODEL1=model.csv MODEL2=model.csv MODEL3=model.csv MODEL4=model.csv MODEL5=model.csv PARAMETERS=@p:ALGORITHM=3"},
    {"CREATE_KIB_MODEL_STATE_ANY",
     "MODEL1=model.csv MODEL2=model.csv MODEL3=model.csv MODEL4=model.csv MODEL5=model.csv PARAMETERS=@p:ALGORITHM=3"},
    {"PREDICT_WITH_KIB_MODEL_STATE", "DATA=golfnew.csv STATE=state.csv", false},
    {"PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_3_3", "DATA=golfnew.csv STATE=state.csv", false},
    {"PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3",
     "DATA1=golfnew.csv DATA2=golfnew.csv DATA3=golfnew.csv STATE=state.csv", false},
    {"DELETE_KIB_MODEL_STATE", "STATE=state.csv", false},
    {"DELETE_KIB_MODEL_STATE_ANY", "STATE=state.csv", false},
    {"RANDOMFOREST_ANY",
     "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1;TREES_NUM=5;SEED=2;CATEGORICAL_VARIABLE=Y --out MODEL=rfmodel.csv"},
    // a 0/1 label of an INTEGER column without CATEGORICAL_VARIABLE: a regression forest, said
    {"RANDOMFORESTTRAIN", "DATA=lrbin.csv PARAMETERS=@p:TREES_NUM=5;SEED=2", true,
     "zfncall: warning: RANDOMFORESTTRAIN trains a regression forest: its label Y is an INTEGER column (2 distinct "
     "values) that CATEGORICAL_VARIABLE does not name; the row CATEGORICAL_VARIABLE,,,Y trains a classification "
     "forest\n"
     "zfncall: warning: RANDOMFORESTTRAIN takes the first column ID of DATA as data, not as an ID: HAS_ID "
     "is 0 unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the "
     "row HAS_ID,1,, takes it as the ID\n"},
    {"AUC", "DATA=aucbin.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"AUC_ANY", "DATA=aucbin.csv"},
    {"ROC_AUC_ANY", "DATA=aucbin.csv"},
    {"AUC__OVERLOAD_3_2", "DATA1=auclab.csv DATA2=aucprob.csv"},
    {"MULTICLASS_AUC_ANY", "DATA1=auclab.csv DATA2=aucprob.csv"},
    {"CONFUSIONMATRIX", "DATA=cmdata.csv PARAMETERS=@p:BETA=1.0"},
    {"CONFUSIONMATRIX_ANY", "DATA=cmdata.csv"},
    // The random forest is evaluated in the nine-table form only; the forms of
    // three to five tables evaluate naive Bayes, with a fixed seed so that the folds
    // (and the measures) are the same in every run.
    {"PSME",
     "FUNCTION_NAME=psmenbc.csv DATA=psmegolf.csv PARAMETERS=@p:PARAM_SELECTION=0;LAPLACE=1.0;EVALUATION_SEED=1 "
     "--layout \"OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)\""},
    // (naive Bayes leaves the FUNCTION_SPECIFIED tables empty)
    {"PSME__OVERLOAD_3_4",
     "FUNCTION_NAME=psmenbc.csv DATA=psmegolf.csv PARAMETERS=@p:PARAM_SELECTION=0;LAPLACE=1.0;EVALUATION_SEED=1 "
     "--layout \"OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)\" --layout \"FUNCTION_SPECIFIED_1=ID INTEGER\""},
    {"PSME__OVERLOAD_3_5",
     "FUNCTION_NAME=psmenbc.csv DATA=psmegolf.csv PARAMETERS=@p:PARAM_SELECTION=0;LAPLACE=1.0;EVALUATION_SEED=1 "
     "--layout \"OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)\" --layout \"FUNCTION_SPECIFIED_1=ID INTEGER\" "
     "--layout \"FUNCTION_SPECIFIED_2=ID INTEGER\""},
    {"PSME__OVERLOAD_3_6", "FUNCTION_NAME=psmename.csv DATA=lrbin.csv PARAMETERS=@p:PARAM_SELECTION=1;TRY_NUM_MAX=2"},
    {"MODEL_COMPARISON_REGRESSION",
     "DATA=ints.csv CONFIG=mcconfig.csv PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;THREAD_NUMBER=2", true,
     kComparisonLines},
    {"MODEL_COMPARISON_REGRESSION_ANY",
     "DATA=ints.csv CONFIG=mcconfig.csv PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;RANDOM_SEED=3;THREAD_NUMBER=2",
     true, kComparisonLines},
    {"MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE",
     "DATA=ints.csv CONFIG=mcconfig.csv PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;THREAD_NUMBER=2 "
     "PARTITION=mcpart.csv",
     true, kComparisonLines},
    {"MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE_ANY",
     "DATA=ints.csv CONFIG=mcconfig.csv PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;THREAD_NUMBER=2 "
     "PARTITION=mcpart.csv",
     true, kComparisonLines},
    {"MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE",
     "DATA_TRAINING=ints.csv DATA_TESTING=ints.csv CONFIG=mcconfig.csv "
     "PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;THREAD_NUMBER=2",
     true, kComparisonLines},
    {"MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY",
     "TRAINING_DATA=ints.csv TESTING_DATA=ints.csv CONFIG=mcconfig.csv "
     "PARAMETERS=@p:HAS_ID=1;DEPENDENT_VARIABLE=C;THREAD_NUMBER=2",
     true, kComparisonLines},
    {"RANDOMFORESTSCORING", "DATA=lrnew.csv PARAMETERS=@p:VERBOSE=0 MODEL=rfmodel.csv"},
    {"RANDOMFORESTPREDICT_ANY", "DATA=lrnew.csv MODEL=rfmodel.csv PARAMETERS=@p:BLOCK_SIZE=1"},
    {"LOGISTICREGRESSION", "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1 --out COEFFICIENTS=lrcoef.csv"},
    {"LOGISTICREGRESSION__OVERLOAD_2_3", "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1;STAT_INF=1"},
    {"LOGISTICREGRESSION_ANY", "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1"},
    {"FORECASTWITHLOGISTICR", "DATA=lrnew.csv COEFFICIENTS=lrcoef.csv PARAMETERS=@p:THREAD_RATIO=0.5"},
    {"FORECASTWITHLOGISTICR_ANY", "DATA=lrnew.csv COEFFICIENTS=lrcoef.csv PARAMETERS=@p:THREAD_RATIO=0.5"},
    // STAT_INF: read, though not documented (no warning)
    {"LRMCTR_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;MAX_ITERATION=100;STAT_INF=1 --out MODEL=mclrmodel.csv"},
    {"LRMCTR", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;MAX_ITERATION=100;STAT_INF=1"},
    {"LRMCTE", "DATA=golfnew.csv PARAMETERS=@p:VERBOSE_OUTPUT=0 MODEL=mclrmodel.csv"},
    {"LRMCTE_ANY", "DATA=golfnew.csv PARAMETERS=@p:VERBOSE_OUTPUT=0 MODEL=mclrmodel.csv"},
    {"LOGISTIC_REGRESSION_SCALEOUT",
     "--register S.D:P=lrpart.csv --register S.PARTS:P=lrparts.csv --register S.PARAMS=lrsparams.csv --scalar "
     "PARTITION_TAB_SCHEMA=S --scalar PARTITION_TAB_NAME=PARTS --scalar DATA_TAB_SCHEMA=S --scalar DATA_TAB_NAME=D "
     "--scalar PARAM_TAB_SCHEMA=S --scalar PARAM_TAB_NAME=PARAMS"},
    {"DISTRIBUTED_LOGISTIC_REGRESSION_ANY",
     "--register S.D:P=lrpart.csv INTAB1=lrconfig.csv PARAMETERS=@p:HAS_ID=1;METHOD=1"},
    {"DISTRIBUTED_GBDT", "--register S.D:P=lrpart.csv IN=lrconfig.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=2"},
    {"DISTRIBUTED_GBDT_ANY", "--register S.D:P=lrpart.csv IN=lrconfig.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=2"},
    {"DISTRIBUTED_GBDT_WORKER", "DATA=lrbin.csv PARAMETERS=lrstep.csv IN_TAB=ints.csv", false},
    {"PGD_INNER_SUM_COUNT_ANY", "DATA=lrpbin.csv PARAMETERS=@p:ENET_LAMBDA=0.01"},
    {"PGD_INNER_STD_ANY", "PARTITION=lrpids.csv MAPPING=lrpmap.csv PARAMETERS=ints.csv", false},
    {"PGD_INNER_STANDARDIZE_ANY", "PARTITION=lrpids.csv MAPPING=lrpmap.csv MEANTAB=ints.csv STDTAB=ints.csv", false},
    {"PGD_INNER_FVAL_ANY", "PARTITION=lrpids.csv MAPPING=lrpmap.csv PARAMETERS=ints.csv", false},
    {"PGD_INNER_FVAL_GRAD_ANY", "PARTITION=lrpids.csv MAPPING=lrpmap.csv PARAMETERS=ints.csv", false},
    {"PGD_INNER_DELETE_STATE_ANY", "PARTITION=lrpids.csv MAPPING=lrpmap.csv", false},
    {"LOGISTIC_REGRESSION_WORKER", "DATA=lrbin.csv STEP=lrstep.csv INPUT=ints.csv", false},
    {"KDE_ANY", "FITTING_DATA=ints.csv SCORING_DATA=ints.csv PARAMETERS=@p:BANDWIDTH=0.8"},
    {"KNN", "TRAINING_DATA=ints.csv CLASS_DATA=ints.csv PARAMETERS=@p:K_NEAREST_NEIGHBOURS=3"},
    {"KNN__OVERLOAD_3_2", "TRAINING_DATA=ints.csv CLASS_DATA=ints.csv PARAMETERS=@p:K_NEAREST_NEIGHBOURS=3"},
    {"KNN_ANY", "TRAINING_DATA=ints.csv CLASS_DATA=ints.csv PARAMETERS=@p:K_NEAREST_NEIGHBOURS=3;METHOD=1"},
    {"KNN_CV_ANY", "TRAINING_DATA=ints.csv PARAMETERS=@p:RESAMPLING_METHOD=cv;FOLD_NUM=3;EVALUATION_METRIC=ACCURACY"},
    {"LDAFIT",
     "DATA=ints.csv PARAMETERS=@p:DO_PROJECTION=1 --layout CLASSIFIER=\"C INTEGER, A1 DOUBLE, A2 DOUBLE, A3 DOUBLE, "
     "INTERCEPT DOUBLE\" --layout PROJECTION_MODEL=\"NAME VARCHAR(100), A1 DOUBLE, A2 DOUBLE, A3 DOUBLE\" --out "
     "PRIOR=ldaprior.csv --out CLASSIFIER=ldaclf.csv --out PROJECTION_MODEL=ldapm.csv",
     true,
     "zfncall: warning: LDAFIT takes the first column ID of DATA as data, not as an ID: HAS_ID is 0 "
     "unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the row "
     "HAS_ID,1,, takes it as the ID\n"},
    {"LDAFIT_ANY", "DATA=ints.csv PARAMETERS=@p:DO_PROJECTION=1", true,
     "zfncall: warning: LDAFIT_ANY takes the first column ID of DATA as data, not as an ID: HAS_ID is 0 "
     "unless a row gives it, and ID is an INTEGER column of distinct values named like an ID; the row "
     "HAS_ID,1,, takes it as the ID\n"},
    {"LDACLASSIFY", "DATA=ints.csv PRIOR=ldaprior.csv CLASSIFIER=ldaclf.csv"},
    {"LDACLASSIFY_ANY", "DATA=ints.csv PRIOR=ldaprior.csv CLASSIFIER=ldaclf.csv"},
    {"LDAPROJECT",
     "DATA=ints.csv PROJECTION_MODEL=ldapm.csv --layout RESULT=\"ID INTEGER, D1 DOUBLE, D2 DOUBLE, D3 DOUBLE\""},
    {"LDAPROJECT_ANY", "DATA=ints.csv PROJECTION_MODEL=ldapm.csv"},
    {"KMEANS", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEANS__OVERLOAD_2_1", "TraingDataTBL=ints.csv ArgsTBL=@p:GROUP_NUMBER=3;INIT_TYPE=1"},
    {"KMEANS__OVERLOAD_2_4", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER_MIN=2;GROUP_NUMBER_MAX=4"},
    {"KMEANS__OVERLOAD_2_5", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEANS_ANY", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3;INIT_TYPE=1 --out MODEL=kmmodel.csv"},
    {"SLIGHTSILHOUETTE", "DATA=ints.csv PARAMETERS=@p:DISTANCE_LEVEL=1"},
    {"VALIDATEKMEANS", "DATA=ints.csv CLASS_DATA=vkcls.csv PARAMETERS=@p:VARIABLE_NUM=3"},
    {"VALIDATEKMEANS_ANY", "DATA=ints.csv CLASS_DATA=vkcls.csv PARAMETERS=@p:VARIABLE_NUM=2"},
    {"SELFORGMAP", "DATA=ints.csv PARAMETERS=@p:HEIGHT_OF_MAP=2;WIDTH_OF_MAP=2;RANDOM_SEED=1;MAX_ITERATION=20"},
    {"SELFORGMAP__OVERLOAD_2_3",
     "DATA=ints.csv PARAMETERS=@p:HEIGHT_OF_MAP=2;WIDTH_OF_MAP=3;RANDOM_SEED=1;NORMALIZATION=1"},
    {"SOM_ANY",
     "DATA=ints.csv PARAMETERS=@p:HEIGHT_OF_MAP=2;WIDTH_OF_MAP=2;RANDOM_SEED=0;NORMALIZATION=2;BATCH_SOM=1 --out "
     "MODEL=sommodel.csv"},
    {"ANOMALYDETECTION", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=2"},
    {"ANOMALYDETECTION__OVERLOAD_2_3", "DATA=ints.csv PARAMETERS=@p:NORMALIZATION=2"},
    {"CLUSTERASSIGNMENT", "DATA=ints.csv MODEL=kmmodel.csv"},
    {"CLUSTERASSIGNMENT_ANY", "DATA=ints.csv MODEL=kmmodel.csv"},
    {"GMM", "DATA=ints.csv PARAMETERS=@p:INIT_MODE=0;SEED=1 INITIALIZE_PARAMETERS=gmminit.csv"},
    {"GMM_ANY",
     "DATA=ints.csv INITIALIZE_PARAMETERS=gmminit.csv PARAMETERS=@p:INIT_MODE=0;SEED=1 --out MODELS=gmmmodel.csv"},
    {"CLUSTERASSIGNMENT_ANY", "DATA=ints.csv MODEL=gmmmodel.csv"},
    {"AP", "DATA=ints.csv SEED_DATA=apseeds.csv PARAMETERS=@p:DISTANCE_METHOD=2;PREFERENCE=0.0"},
    {"AP_ANY", "DATA=ints.csv SEED_DATA=apnoseeds.csv PARAMETERS=@p:DISTANCE_METHOD=1"},
    {"HCAGGLOMERATE", "DATA=ints.csv PARAMETERS=@p:CLUSTER_NUM=3"},
    {"HCAGGLOMERATE_ANY", "DATA=ints.csv PARAMETERS=@p:CLUSTER_METHOD=3;DISTANCE_FUNC=2;CLUSTER_NUM=2"},
    {"DBSCAN", "DATA=ints.csv PARAMETERS=@p:AUTO_PARAM=false;MINPTS=2;RADIUS=6.0"},
    {"DBSCAN__OVERLOAD_2_2", "DATA=ints.csv PARAMETERS=@p:AUTO_PARAM=false;MINPTS=2;RADIUS=6.0;DISTANCE_METHOD=1"},
    {"DBSCAN_ANY", "DATA=ints.csv PARAMETERS=@p:AUTO_PARAM=true --out MODEL=dbmodel.csv"},
    {"GEO_DBSCAN_ANY", "DATA=points.csv PARAMETERS=@p:AUTO_PARAM=false;MINPTS=2;RADIUS=1.5"},
    {"MASSIVE_KMEANS", "DATA=kmgrp.csv PARAMETERS=kmparams.csv"},
    {"MASSIVE_KMEANS__OVERLOAD_2_6", "DATA=kmgrp.csv PARAMETERS=kmsparams.csv"},
    {"ACCELERATEDKMEANS", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"ACCELERATEDKMEANS__OVERLOAD_2_1", "TraingDataTBL=ints.csv ArgsTBL=@p:GROUP_NUMBER=3;MEMORY_MODE=1"},
    {"ACCELERATEDKMEANS__OVERLOAD_2_4", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER_MIN=2;GROUP_NUMBER_MAX=4"},
    {"ACCELERATEDKMEANS__OVERLOAD_2_5", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"ACCELERATEDKMEANS_ANY", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEDIANS", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEDIANS_ANY", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEDOIDS", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KMEDOIDS_ANY", "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3"},
    {"KDE_CV_ANY",
     "FITTING_DATA=ints.csv "
     "PARAMETERS=@p:RESAMPLING_METHOD=loocv;EVALUATION_METRIC=NLL;PARAM_SEARCH_STRATEGY=grid;BANDWIDTH_VALUES={0.4,0."
     "8}"},
    // t-SNE's loading line, pass count, objective lines and tables are debug
    // lines of its trace: a correct call says nothing on standard error
    {"TSNE_ANY", "DATA=ints.csv PARAMETERS=@p:PERPLEXITY=2.0;MAX_ITER=50"},
    {"CORRELATIONFUNCTION", "DATA=one_id.csv PARAMETERS=@p:MAX_LAG=3"},
    {"CORRELATIONFUNCTION_ANY", "DATA=ts.csv PARAMETERS=@p:MAX_LAG=3"},
    {"WHITENOISETEST", "DATA=one_id.csv PARAMETERS=@p:LAG=3"},
    {"WHITENOISETEST_ANY", "DATA=one_id.csv PARAMETERS=@p:LAG=3"},
    {"TRENDTEST", "DATA=one_id.csv PARAMETERS=@p:METHOD=1"},
    {"TRENDTEST_ANY", "DATA=one_id.csv PARAMETERS=@p:METHOD=1"},
    {"SEASONALITYTEST", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.2"},
    {"SEASONALITYTEST_ANY", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.2"},
    {"CPDETECTION_ANY", "DATA=ts.csv PARAMETERS=@p:PENALTY=BIC"},
    {"MASSIVE_WHITENOISETEST", "data=tsg.csv args=tsargs.csv"},
    {"MASSIVE_TRENDTEST", "data=tsg.csv args=tsargs.csv"},
    {"MASSIVE_SEASONALITYTEST", "data=tsg.csv args=tsargs.csv"},
    {"MASSIVE_CPDETECTION", "data=tsgs.csv args=tscpargs.csv"},
    {"HTS_ANY", "ORIGINAL=htsorig.csv PREDICT=htspred.csv STRUCT=htsstruct.csv ARGS=@p:METHOD=0;WEIGHTS=2"},
    {"RVMTRAIN",
     "dataset=rvm.csv args=@p:BOOKING_ADV=3;LAG=2 --out modelFile1=rvmmodel.csv --out modelFile2=rvmhistory.csv"},
    {"ARIMATRAIN", "DATA=arima.csv PARAMETERS=@p:P=1 --out MODEL=arimamodel.csv"},
    {"ARIMATRAIN__OVERLOAD_2_2", "DATA=arimax.csv PARAMETERS=@p:P=1 --out MODEL=arimaxmodel.csv"},
    {"ARIMATRAINNOEXCEPTION", "data=arima.csv args=@p:D=1;Q=1"},
    {"ARIMAFORECAST", "MODEL=arimamodel.csv PARAMETERS=@p:FORECAST_LENGTH=3"},
    {"ARIMAFORECASTNOEXCEPTION", "model=arimamodel.csv"},
    {"ARIMAXFORECAST", "DATA=arimaxnew.csv MODEL=arimaxmodel.csv PARAMETERS=@p:FORECAST_METHOD=0"},
    {"ARIMAFORECAST__OVERLOAD_3_1", "data=arimaxnew.csv model=arimaxmodel.csv args=@p:FORECAST_METHOD=1"},
    {"ARIMA_ANY", "DATA=arimax.csv PARAMETERS=@p:P=1"},
    {"ARIMAFORECAST_ANY", "DATA=arimaxnew.csv MODEL=arimaxmodel.csv"},
    {"MASSIVE_ARIMATRAIN", "data=tsg.csv args=arimagargs.csv --out result=arimagmodel.csv"},
    {"MASSIVE_ARIMATRAIN__OVERLOAD_2_3", "data=tsgs.csv args=arimasargs.csv"},
    {"MASSIVE_ARIMAFORECAST", "model=arimagmodel.csv args=arimagfargs.csv"},
    {"MASSIVE_ARIMAXFORECAST", "regData=arimagnew.csv model=arimagmodel.csv args=arimagfargs.csv"},
    {"AUTOARIMA", "DATA=arima.csv PARAMETERS=@p:SEASONAL_PERIOD=1;MAX_P=2;MAX_Q=2"},
    {"AUTOARIMA__OVERLOAD_2_2", "DATA=arimax.csv PARAMETERS=@p:SEASONAL_PERIOD=4;SEARCH_STRATEGY=0;MAX_ORDER=2"},
    {"AUTOARIMA_ANY", "DATA=arima.csv PARAMETERS=@p:SEASONAL_PERIOD=1;D=1"},
    {"MASSIVE_AUTOARIMA", "data=tsg.csv args=autogargs.csv"},
    {"MASSIVE_AUTOARIMA__OVERLOAD_2_3", "data=tsgs.csv args=autoargs.csv"},
    {"RVMPREDICT", "modelFile1=rvmmodel.csv modelFile2=rvmhistory.csv args=@p:PRED_H=2"},
    {"GLMESTIMATE",
     "DATA=ints.csv PARAMETERS=@p:FAMILY=gaussian --out MODEL=glmmodel.csv --out COEFFICIENT=glmcoef.csv --out "
     "VCOV=glmvcov.csv"},
    {"GLM_ANY",
     "DATA=ints.csv PARAMETERS=@p:FAMILY=gaussian --out STATS=glmanystats.csv --out COEFF=glmanycoef.csv --out "
     "VCOV=glmanyvcov.csv"},
    {"GLMPREDICT",
     "DATA=ints.csv MODEL=glmmodel.csv COEFFICIENT=glmcoef.csv VCOV=glmvcov.csv PARAMETERS=@p:TYPE=response"},
    {"GLMPREDICT_ANY",
     "DATA=ints.csv STATS=glmanystats.csv COEFFICIENT=glmanycoef.csv VCOV=glmanyvcov.csv PARAMETERS=@p:TYPE=response"},
    {"COXPHESTIMATE",
     "DATA=cox.csv PARAMETERS=@p:TIE_METHOD=efron --out MODEL=coxmodel.csv --out COEFFICIENT=coxcoef.csv --out "
     "VCOV=coxvcov.csv"},
    {"COXPH_ANY",
     "DATA=cox.csv PARAMETERS=@p:TIE_METHOD=efron --out STATS=coxanystats.csv --out COEFF=coxanycoef.csv --out "
     "VCOV=coxanyvcov.csv"},
    {"COXPHPREDICT", "DATA=coxnew.csv COEFFICIENT=coxcoef.csv VCOV=coxvcov.csv PARAMETERS=@p:TYPE=risk"},
    {"COXPHPREDICT_ANY",
     "DATA=coxnew.csv STATS=coxanystats.csv COEFFICIENT=coxanycoef.csv VCOV=coxanyvcov.csv PARAMETERS=@p:TYPE=risk"},
    {"KMSURV", "DATA=km.csv PARAMETERS=@p:CONF_LEVEL=0.9"},
    {"LRREGRESSION", "DATA=ints.csv PARAMETERS=@p:ADJUSTED_R2=1;PMML_EXPORT=1 --out COEFFICIENTS=mlrcoef.csv"},
    {"LRREGRESSION_ANY", "DATA=ints.csv PARAMETERS=@p:STAT_INF=1;PMML_EXPORT=2 --out PMML=mlrpmml.csv"},
    {"LRREGRESSIONNOEXCEPTION", "data=ints.csv iargs=@p:ALG=2;STAT_INF=1"},
    {"FORECASTWITHLR", "DATA=mlrnew.csv COEFFICIENTS=mlrcoef.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"FORECASTWITHLR_ANY", "DATA=mlrnew.csv COEFFICIENTS=mlrpmml.csv PARAMETERS=@p:THREAD_RATIO=0.5"},
    {"FORECASTWITHLRNOEXCEPTION", "data=mlrnew.csv coefficient=mlrcoef.csv iargs=@p:THREAD_NUMBER=1"},
    {"MASSIVE_LRREGRESSION", "data=lrpart.csv iargs=mlrmparams.csv --out coefficient=mlrmcoef.csv"},
    {"MASSIVE_FORECASTWITHLR", "data=mlrmnew.csv coefficient=mlrmcoef.csv iargs=mlrmargs.csv"},
    {"EXPREGRESSION", "DATA=ints.csv PARAMETERS=@p:ADJUSTED_R2=1;PMML_EXPORT=1 --out COEFFICIENTS=trexpcoef.csv"},
    {"EXPREGRESSION_ANY", "DATA=ints.csv PARAMETERS=@p:PMML_EXPORT=2 --out PMML=trexppmml.csv"},
    {"EXPREGRESSIONNOEXCEPTION", "data=ints.csv iargs=@p:ALG=2"},
    {"MASSIVE_EXPREGRESSION", "data=trg.csv iargs=trmargs.csv --out coefficient=trmexpcoef.csv"},
    {"FORECASTWITHEXPR", "DATA=trexpnew.csv COEFFICIENTS=trexpcoef.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"FORECASTWITHEXPR_ANY", "DATA=trexpnew.csv COEFFICIENTS=trexppmml.csv PARAMETERS=@p:MODEL_FORMAT=1"},
    {"FORECASTWITHEXPRNOEXCEPTION", "data=trexpnew.csv coefficient=trexpcoef.csv iargs=@p:THREAD_NUMBER=1"},
    {"MASSIVE_FORECASTWITHEXPR", "data=trgnew.csv coefficient=trmexpcoef.csv iargs=trmargs.csv"},
    {"GEOREGRESSION", "DATA=tr.csv PARAMETERS=@p:ALG=5 --out COEFFICIENTS=trgeocoef.csv"},
    {"GEOREGRESSION_ANY", "DATA=tr.csv PARAMETERS=@p:PMML_EXPORT=1 --out PMML=trgeopmml.csv"},
    {"MASSIVE_GEOREGRESSION", "data=trg.csv iargs=trmargs.csv --out coefficient=trmgeocoef.csv"},
    {"FORECASTWITHGEOR", "DATA=trnew.csv COEFFICIENTS=trgeocoef.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"FORECASTWITHGEOR_ANY", "DATA=trnew.csv COEFFICIENTS=trgeopmml.csv PARAMETERS=@p:MODEL_FORMAT=1"},
    {"MASSIVE_FORECASTWITHGEOR", "data=trgnew.csv coefficient=trmgeocoef.csv iargs=trmargs.csv"},
    {"LNREGRESSION", "DATA=tr.csv PARAMETERS=@p:ALG=0 --out COEFFICIENTS=trlncoef.csv"},
    {"LNREGRESSION_ANY", "DATA=tr.csv PARAMETERS=@p:PMML_EXPORT=2 --out PMML=trlnpmml.csv"},
    {"MASSIVE_LNREGRESSION", "data=trg.csv iargs=trmargs.csv --out coefficient=trmlncoef.csv"},
    {"FORECASTWITHLNR", "DATA=trnew.csv COEFFICIENTS=trlncoef.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"FORECASTWITHLNR_ANY", "DATA=trnew.csv COEFFICIENTS=trlnpmml.csv PARAMETERS=@p:MODEL_FORMAT=1"},
    {"MASSIVE_FORECASTWITHLNR", "data=trgnew.csv coefficient=trmlncoef.csv iargs=trmargs.csv"},
    {"POLYNOMIALREGRESSION", "DATA=tr.csv PARAMETERS=@p:POLYNOMIAL_NUM=2;ALG=2 --out COEFFICIENTS=trpolycoef.csv"},
    {"POLYNOMIALREGRESSION_ANY", "DATA=tr.csv PARAMETERS=@p:POLYNOMIAL_NUM=2;PMML_EXPORT=1 --out PMML=trpolypmml.csv"},
    {"POLYNOMIALREGRESSIONNOEXCEPTION", "data=tr.csv iargs=@p:POLYNOMIAL_NUM=3"},
    {"MASSIVE_POLYNOMIALREGRESSION", "data=trg.csv iargs=trmp.csv --out coefficient=trmpolycoef.csv"},
    {"FORECASTWITHPOLYNOMIALR", "DATA=trnew.csv COEFFICIENTS=trpolycoef.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"FORECASTWITHPOLYNOMIALR_ANY", "DATA=trnew.csv COEFFICIENTS=trpolypmml.csv PARAMETERS=@p:MODEL_FORMAT=1"},
    {"FORECASTWITHPOLYNOMIALRNOEXCEPTION", "data=trnew.csv coefficient=trpolycoef.csv iargs=@p:THREAD_NUMBER=1"},
    {"MASSIVE_FORECASTWITHPOLYNOMIALR", "data=trgnew.csv coefficient=trmpolycoef.csv iargs=trmargs.csv"},
    {"KMSURV_ANY", "DATA=km.csv PARAMETERS=@p:CONF_LEVEL=0.9"},
    {"SINGLESMOOTH", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;FORECAST_NUM=2"},
    {"SINGLESMOOTH__OVERLOAD_2_2", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"SINGLESMOOTH_ANY", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"SINGLESMOOTHNOEXCEPTION", "training=one_id.csv args=@p:ALPHA=0.3;FORECAST_NUM=2"},
    {"SINGLESMOOTHNOEXCEPTION__OVERLOAD_2_3", "training=one_id.csv args=@p:ALPHA=0.3;FORECAST_NUM=2;MEASURE_NAME=MAPE"},
    {"MASSIVE_SINGLESMOOTH", "training=tsg.csv args=smargs.csv"},
    {"DOUBLESMOOTH", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;BETA=0.2;FORECAST_NUM=2"},
    {"DOUBLESMOOTH__OVERLOAD_2_2", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;BETA=0.2;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"DOUBLESMOOTH_ANY", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;BETA=0.2;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"DOUBLESMOOTHNOEXCEPTION", "training=one_id.csv args=@p:ALPHA=0.3;BETA=0.2;FORECAST_NUM=2"},
    {"DOUBLESMOOTHNOEXCEPTION__OVERLOAD_2_3",
     "training=one_id.csv args=@p:ALPHA=0.3;BETA=0.2;FORECAST_NUM=2;MEASURE_NAME=MAPE"},
    {"MASSIVE_DOUBLESMOOTH", "training=tsg.csv args=smargs.csv"},
    {"TRIPLESMOOTH", "DATA=one_id.csv PARAMETERS=@p:CYCLE=2;SEASONAL=1;FORECAST_NUM=2"},
    {"TRIPLESMOOTH__OVERLOAD_2_2", "DATA=one_id.csv PARAMETERS=@p:CYCLE=2;SEASONAL=1;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"TRIPLESMOOTH_ANY", "DATA=one_id.csv PARAMETERS=@p:CYCLE=2;SEASONAL=1;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"TRIPLESMOOTHNOEXCEPTION", "training=one_id.csv args=@p:CYCLE=2;SEASONAL=1;FORECAST_NUM=2"},
    {"TRIPLESMOOTHNOEXCEPTION__OVERLOAD_2_3",
     "training=one_id.csv args=@p:CYCLE=2;SEASONAL=1;FORECAST_NUM=2;MEASURE_NAME=MAPE"},
    {"MASSIVE_TRIPLESMOOTH", "training=tsg.csv args=smargs.csv"},
    {"BROWNEXPSMOOTH", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"BROWNEXPSMOOTH_ANY", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.3;FORECAST_NUM=2;MEASURE_NAME=MSE"},
    {"BROWNEXPSMOOTHNOEXCEPTION", "training=one_id.csv args=@p:ALPHA=0.3;MEASURE_NAME=MSE"},
    {"MASSIVE_BROWNEXPSMOOTH", "training=tsg.csv args=smargs.csv"},
    {"FORECASTSMOOTHING",
     "DATA=one_id.csv PARAMETERS=@p:FORECAST_MODEL_NAME=DESM;FORECAST_NUM=2;OPTIMIZER_RANDOM_SEED=1"},
    {"FORECASTSMOOTHING_ANY",
     "DATA=one_id.csv PARAMETERS=@p:FORECAST_MODEL_NAME=SESM;FORECAST_NUM=2;OPTIMIZER_RANDOM_SEED=1"},
    {"FORECASTSMOOTHINGNOEXCEPTION",
     "input=one_id.csv "
     "parameter=@p:FORECAST_MODEL_NAME=SESM;TRAINING_RATIO=0.8;FORECAST_NUM=2;OPTIMIZER_RANDOM_SEED=1"},
    {"MASSIVE_FORECASTSMOOTHING", "input=tsg.csv parameter=fsargs.csv"},
    {"MULTIPLEFORECASTSMOOTHING", "input=tsgs.csv parameter=mfsargs.csv"},
    {"CROSTON", "DATA=one_id.csv PARAMETERS=@p:FORECAST_NUM=3;MEASURE_NAME=MSE"},
    {"CROSTON_ANY", "DATA=one_id.csv PARAMETERS=@p:FORECAST_NUM=3;METHOD=1"},
    {"CROSTONNOEXCEPT", "data=one_id.csv iargs=@p:FORECAST_NUM=3"},
    {"MASSIVE_CROSTON", "data=tsg.csv iargs=smargs.csv"},
    {"LRWITHSEASONALADJUST", "DATA=one_id.csv PARAMETERS=@p:FORECAST_LENGTH=3;SEASONALITY=1;PERIODS=2"},
    {"LRWITHSEASONALADJUST_ANY", "DATA=one_id.csv PARAMETERS=@p:FORECAST_LENGTH=3;TREND=0.8;MEASURE_NAME=MSE"},
    {"LRWITHSEASONALADJUSTNOEXCEPT", "data=one_id.csv args=@p:FORECAST_LENGTH=2"},
    {"MASSIVE_LRWITHSEASONALADJUST", "data=tsg.csv args=lrargs.csv"},
    {"ACCURACYMEASURES", "DATA=pairs.csv PARAMETERS=@p:MEASURE_NAME=MSE"},
    {"ACCURACYMEASURES_ANY", "DATA=pairs.csv PARAMETERS=@p:MEASURE_NAME=MASE"},
    {"ACCURACYMEASURESNOEXCEPTION", "data=pairs.csv args=@p:MEASURE_NAME=SMAPE"},
    {"MASSIVE_ACCURACYMEASURES", "data=pairsg.csv args=measargs.csv"},
    {"APRIORIRULE", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5"},
    {"APRIORIRULE_ANY", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5;PMML_EXPORT=1"},
    {"APRIORIRULE__OVERLOAD_2_1", "transaction=baskets.csv args=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5"},
    {"APRIORIRULE2", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5;IS_USE_PREFIX_TREE=1"},
    {"APRIORIRULE2_ANY", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5;PMML_EXPORT=2"},
    {"LITEAPRIORIRULE", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5"},
    {"LITEAPRIORIRULE_ANY", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5;PMML_EXPORT=1"},
    {"KORD", "DATA=baskets.csv PARAMETERS=@p:TOPK=3;MIN_SUPPORT=0.2"},
    {"KORD_ANY", "DATA=baskets.csv PARAMETERS=@p:TOPK=3;MEASURE_TYPE=1"},
    {"MASSIVE_KORD", "TransTBL=bskgrp.csv ArgsTBL=bskparams.csv"},
    {"FPGROWTH", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_CONFIDENCE=0.5"},
    {"FPGROWTH_ANY", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MAXITEMLENGTH=2"},
    {"FPGROWTH__OVERLOAD_2_3", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3"},
    {"FPGROWTH__OVERLOAD_2_3_ANY", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3;MIN_LIFT=1.0"},
    {"MASSIVE_FPGROWTH", "transaction=bskgrp.csv args=bskparams.csv"},
    {"MASSIVE_FPGROWTH__OVERLOAD_2_4", "transaction=bskgrp.csv args=bsksparams.csv"},
    {"SPM", "DATA=seqs.csv PARAMETERS=@p:MIN_SUPPORT=0.5;MIN_EVENT_SIZE=1"},
    {"SPM_ANY", "DATA=seqs.csv PARAMETERS=@p:MIN_SUPPORT=0.5;CALCULATE_LIFT=1"},
    {"SPM__OVERLOAD_2_2", "DATA=seqs.csv PARAMETERS=@p:MIN_SUPPORT=0.5;MIN_GAP=2"},
    {"SPM__OVERLOAD_2_2_ANY", "DATA=seqs.csv PARAMETERS=@p:MIN_SUPPORT=0.5;MAX_EVENT_LENGTH=2"},
    {"DISTRPROB", "DATA=one.csv DISTRIBUTION_PARAMETER=dgamma.csv PARAMETERS=@p:LOWER_UPPER=1"},
    {"DISTRPROB_ANY", "DATA=one.csv DISTRIBUTION_PARAMETER=dgamma.csv"},
    {"DISTRQUANTILE", "DATA=probs.csv DISTRIBUTION_PARAMETERS=dgamma.csv"},
    {"DISTRQUANTILE_ANY", "DATA=probs.csv DISTRIBUTION_PARAMETERS=dgamma.csv PARAMETERS=@p:LOWER_UPPER=1"},
    {"DISTRRANDOM", "DISTRIBUTION_PARAMETERS=dgamma.csv PARAMETERS=@p:NUM_RANDOM=20;SEED=3"},
    {"DISTRRANDOM_ANY", "DISTRIBUTION_PARAMETERS=dgamma.csv PARAMETERS=@p:NUM_RANDOM=20;SEED=3;THREAD_RATIO=0.5"},
    {"DISTRRANDOMMVAR", "DISTRIBUTION_PARAMETERS=dmulti.csv PARAMETERS=@p:DISTRIBUTIONNAME=MULTINOMIAL;SEED=2"},
    {"DISTRRANDOMMVAR_ANY",
     "DISTRIBUTION_PARAMETERS=dmulti.csv PARAMETERS=@p:DISTRIBUTIONNAME=MULTINOMIAL;NUM_RANDOM=5;SEED=2"},
    {"DISTRFIT", "DATA=one.csv PARAMETERS=@p:DISTRIBUTIONNAME=WEIBULL;OPTIMAL_METHOD=0"},
    {"DISTRFIT_ANY", "DATA=one.csv PARAMETERS=@p:DISTRIBUTIONNAME=POISSON"},
    {"DISTRFITCENSORED", "DATA=cens.csv PARAMETERS=@p:DISTRIBUTIONNAME=WEIBULL;OPTIMAL_METHOD=0"},
    {"DISTRFITCENSORED_ANY", "DATA=cens.csv PARAMETERS=@p:DISTRIBUTIONNAME=WEIBULL;OPTIMAL_METHOD=0"},
    {"ABC", "DATA=one_id.csv PARAMETERS=@p:PERCENT_A=0.5;PERCENT_B=0.3;PERCENT_C=0.2"},
    {"ABC_ANY", "DATA=one_id.csv PARAMETERS=@p:PERCENT_A=0.7;PERCENT_B=0.2;PERCENT_C=0.1"},
    {"LINKPREDICTION", "DATA=edges.csv PARAMETERS=@p:METHOD=3;MIN_SCORE=0.1"},
    {"LINKPREDICTION_ANY", "DATA=edges.csv PARAMETERS=@p:METHOD=4"},
    {"PAGERANK", "DATA=edges.csv PARAMETERS=@p:DAMPING=0.85"},
    {"PAGERANK_ANY", "DATA=edges.csv"},
    {"WEIGHTEDTABLE", "DATA=wdata.csv MAP_FUNCTION=wmap.csv WEIGHTS=wweights.csv PARAMETERS=@p:THREAD_NUMBER=1"},
    {"WEIGHTEDTABLE_ANY", "DATA=wdata.csv MAP_FUNCTION=wmap.csv WEIGHTS=wweights.csv"},
    {"LDAESTIMATE",
     "DATA=docs.csv PARAMETERS=@p:TOPICS=2;SEED=1;ITERATION=20 --out DICTIONARY=ldadict.csv --out "
     "TOPIC_WORD_DISTRIBUTION=ldatw.csv --out GENERAL_INFORMATION=ldagi.csv"},
    {"LDAESTIMATE__OVERLOAD_2_6", "DATA=docs.csv PARAMETERS=@p:TOPICS=2;SEED=1;ITERATION=20;BURNIN=5"},
    {"LDAESTIMATE_ANY", "DATA=docs.csv PARAMETERS=@p:TOPICS=2;SEED=1;ITERATION=20;OUTPUT_WORD_ASSIGNMENT=1"},
    {"LDAINFERENCE",
     "DATA=docs.csv PARAMETERS=@p:SEED=1;ITERATION=10 TOPIC_WORD_DISTRIBUTION=ldatw.csv DICTIONARY=ldadict.csv "
     "GENERAL_INFORMATION=ldagi.csv"},
    {"LDAINFERENCE__OVERLOAD_5_2",
     "DATA=docs.csv PARAMETERS=@p:SEED=1;ITERATION=10 TOPIC_WORD_DISTRIBUTION=ldatw.csv DICTIONARY=ldadict.csv "
     "GENERAL_INFORMATION=ldagi.csv"},
    {"LDAINFERENCE__OVERLOAD_5_3",
     "DATA=docs.csv PARAMETERS=@p:SEED=1;ITERATION=10 TOPIC_WORD_DISTRIBUTION=ldatw.csv DICTIONARY=ldadict.csv "
     "GENERAL_INFORMATION=ldagi.csv"},
    {"LDAINFERENCE_ANY",
     "DATA=docs.csv TOPIC_WORD_DISTRIBUTION=ldatw.csv DICTIONARY=ldadict.csv CV_PARAMETERS=ldagi.csv "
     "PARAMETERS=@p:SEED=1;ITERATION=10"},
};

std::vector<std::string> words(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string w;
  std::istringstream in(s);
  while (std::getline(in, w, sep))
    if (!w.empty()) out.push_back(w);
  return out;
}

// The words of a sweep case's arguments: a double-quoted span is one word
// (without its quotes).
std::vector<std::string> argumentWords(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  bool quoted = false;
  for (char ch : s) {
    if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ' ' && !quoted) {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += ch;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// A parameter table from "N=V;N=V".
std::string parameterCsv(const std::string& rows) {
  std::string csv = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";
  for (const auto& item : words(rows, ';')) {
    const size_t eq = item.find('=');
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    const bool integer = value.find_first_not_of("-0123456789") == std::string::npos;
    const bool number = !integer && value.find_first_not_of("-0123456789.e") == std::string::npos;
    // A text with a comma is quoted (lists such as "{0.4,0.8}").
    const std::string text = value.find(',') == std::string::npos ? value : "\"" + value + "\"";
    csv += name + "," + (integer ? value : "") + "," + (number ? value : "") + "," + (integer || number ? "" : text) +
           "\n";
  }
  return csv;
}

class ZfncallEntries : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [name, text] : kFiles) runner.file(name, text);
  }
  ZfncallResult call(const std::string& entry, const std::string& args, std::vector<std::string> extra = {}) {
    return runner.run(callArguments(entry, args, std::move(extra)));
  }
  // The arguments of zfncall for a call (its parameter tables written).
  std::vector<std::string> callArguments(const std::string& entry, const std::string& args,
                                         std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"call", kLib, entry};
    auto tokens = argumentWords(args);
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      if (t.rfind("--", 0) == 0) {
        argv.push_back(t);
        argv.push_back(tokens[++i]);
        continue;
      }
      const size_t at = t.find("=@p:");
      if (at != std::string::npos) {
        const std::string table = t.substr(0, at), file = entry + "_" + table + ".csv";
        runner.file(file, parameterCsv(t.substr(at + 4)));
        argv.insert(argv.end(), {"--in", table + "=" + file});
      } else {
        argv.insert(argv.end(), {"--in", t});
      }
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // Runs `calls` (each the arguments of one call, "call" first) through one
  // `zfncall batch` (see ZfncallRunner::batch).
  std::vector<ZfncallResult> batch(const std::vector<std::vector<std::string>>& calls) { return runner.batch(calls); }
  // The cells of a CSV text, row by row (no quoted fields).
  static std::vector<std::vector<std::string>> cells(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : words(csv, '\n')) {
      std::vector<std::string> row;
      std::string cell;
      std::istringstream in(line);
      while (std::getline(in, cell, ',')) row.push_back(cell);
      if (line.back() == ',') row.push_back("");
      rows.push_back(row);
    }
    return rows;
  }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
};

// The sweep runs in parts, each its own suite (and CTest test), that ctest
// runs side by side: under the sanitizers each call, a child of one zfncall
// batch, still costs about a fifth of a second.
constexpr size_t kSweepParts = 3;

// The files a sweep call reads (its TABLE=file words) and those its --out
// options write.
std::pair<std::set<std::string>, std::set<std::string>> sweepFiles(const SweepCase& c) {
  std::set<std::string> read, written;
  const auto tokens = argumentWords(c.args);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t.rfind("--", 0) == 0) {
      if (t == "--out" && i + 1 < tokens.size()) written.insert(tokens[i + 1].substr(tokens[i + 1].find('=') + 1));
      ++i;
    } else if (t.find("=@p:") == std::string::npos) {
      read.insert(t.substr(t.find('=') + 1));
    }
  }
  return {read, written};
}

// The part (0-based) of each case of the sweep: a case goes with the earlier
// cases that wrote the files it reads (so that no part makes a call twice),
// the largest of those groups first, each to the part with the fewest cases.
std::vector<size_t> sweepParts() {
  const size_t n = std::size(kSweep);
  std::vector<size_t> group(n);
  for (size_t k = 0; k < n; ++k) group[k] = k;
  auto root = [&group](size_t k) {
    while (group[k] != k) k = group[k];
    return k;
  };
  std::map<std::string, size_t> writer;  // a file and the last case that wrote it
  for (size_t k = 0; k < n; ++k) {
    const auto [read, written] = sweepFiles(kSweep[k]);
    for (const auto& f : read) {
      const auto w = writer.find(f);
      if (w != writer.end()) group[root(w->second)] = root(k);
    }
    for (const auto& f : written) writer[f] = k;
  }
  std::map<size_t, std::vector<size_t>> members;
  for (size_t k = 0; k < n; ++k) members[root(k)].push_back(k);
  std::vector<const std::vector<size_t>*> groups;
  for (const auto& [first, cases] : members) groups.push_back(&cases);
  std::stable_sort(groups.begin(), groups.end(), [](auto a, auto b) { return a->size() > b->size(); });
  std::vector<size_t> partOf(n), sizes(kSweepParts, 0);
  for (const auto* cases : groups) {
    const size_t part = static_cast<size_t>(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
    sizes[part] += cases->size();
    for (size_t k : *cases) partOf[k] = part;
  }
  return partOf;
}

// The cases of part `part` of the sweep, in the sweep's order.
std::vector<const SweepCase*> sweepPart(size_t part) {
  const auto partOf = sweepParts();
  std::vector<const SweepCase*> cases;
  for (size_t k = 0; k < std::size(kSweep); ++k)
    if (partOf[k] == part) cases.push_back(&kSweep[k]);
  return cases;
}

bool typeRefusal(const std::string& err) {
  return err.find("Data types of") != std::string::npos || err.find(" found, ") != std::string::npos ||
         err.find("must have the type") != std::string::npos;
}

}  // namespace

// The outputs of tools/zfncall/data/layouts.tsv: (function, output table)
// pairs whose default layout is the fullest form the function fills.
std::set<std::pair<std::string, std::string>> listedLayouts() {
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& line :
       words(zfntest::slurp(std::string(ZFN_SOURCE_DIR) + "/tools/zfncall/data/layouts.tsv"), '\n')) {
    if (line[0] == '#') continue;
    const auto f = words(line, '\t');
    // a "names: ..." row names the catalogue's columns: the layout stays the catalogue's
    if (f.size() == 4 && f[0] == "zfnkib" && f[3].rfind("names: ", 0) != 0) out.emplace(f[1], f[2]);
  }
  return out;
}

// The names a row of tools/zfncall/data/layouts.tsv for every call spells for
// output `output` of `entry` ("NAME TYPE" items and "{T.N=NAME}" renames), the
// row by the entry's name or by an expression ("^...") its name matches; none
// when no such row lists it.
std::optional<std::vector<std::string>> listedNames(const std::string& entry, const std::string& output) {
  static const auto rows = [] {
    std::vector<std::vector<std::string>> out;
    for (const auto& line :
         words(zfntest::slurp(std::string(ZFN_SOURCE_DIR) + "/tools/zfncall/data/layouts.tsv"), '\n'))
      if (line[0] != '#' && words(line, '\t').size() == 4 && words(line, '\t')[0] == "zfnkib")
        out.push_back(words(line, '\t'));
    return out;
  }();
  const std::vector<std::string>* row = nullptr;
  for (const auto& f : rows)
    if (f[2] == output &&
        (f[1] == entry || (!row && f[1][0] == '^' && std::regex_match(entry, std::regex(f[1].substr(1))))))
      row = &f;
  if (!row) return std::nullopt;
  std::vector<std::string> names;
  if ((*row)[3].rfind("names: ", 0) == 0) {
    // the names given; "-" and an input column's name ("{T.N}") are the call's own; "PRE_#+"
    // numbers its column and the later ones from PRE_1
    for (const auto& n : words((*row)[3].substr(7), ','))
      if (const std::string t = n[0] == ' ' ? n.substr(1) : n; t.ends_with("#+"))
        names.push_back(t.substr(0, t.size() - 2) + "1");
      else if (t != "-" && t[0] != '{')
        names.push_back(t);
    return names;
  }
  static const std::regex item(R"((?:^|, )(?:\{[^}=]*=([A-Za-z_0-9]+)\}|([A-Za-z_][A-Za-z_0-9]*) [A-Z]))");
  const std::string& text = (*row)[3];
  for (auto m = std::sregex_iterator(text.begin(), text.end(), item); m != std::sregex_iterator(); ++m)
    names.push_back((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
  return names;
}

// The tables --print-all printed: name -> CSV text.
std::map<std::string, std::string> printedTables(const std::string& out) {
  std::map<std::string, std::string> tables;
  std::string name, body;
  for (const auto& line : words(out, '\n')) {
    if (line.rfind("# ", 0) == 0) {
      if (!name.empty()) tables[name] = body;
      name = line.substr(2);
      body.clear();
    } else {
      body += line + "\n";
    }
  }
  if (!name.empty()) tables[name] = body;
  return tables;
}

// Every built entry answers integer-typed inputs without a type refusal and
// without a warning about its parameter names, and writes whole outputs
// without --layout: no output is refused (no error, no error row), and every
// output whose meaning changes with its width has every column filled (it is
// not wider than its function fills; the function fills no further column of
// it: its layout is the fullest form). In kSweepParts parts (sweepPart).
class ZfncallEntrySweep : public ZfncallEntries {
protected:
  void sweep(size_t part) {
    const auto listed = listedLayouts();
    ASSERT_GT(listed.size(), 50u);
    size_t checked = 0;
    // The outputs printed too: entries with an error table (NOEXCEPTION,
    // MASSIVE_ forms) report a failure there and still end with exit 0. All
    // calls of the part through one zfncall batch, in the sweep's order.
    const std::vector<const SweepCase*> cases = sweepPart(part);
    std::vector<std::vector<std::string>> calls;
    for (const SweepCase* c : cases) calls.push_back(callArguments(c->entry, c->args, {"--print-all"}));
    const std::vector<ZfncallResult> results = batch(calls);
    for (size_t k = 0; k < cases.size(); ++k) {
      const SweepCase& c = *cases[k];
      const ZfncallResult& r = results[k];
      EXPECT_FALSE(typeRefusal(r.err)) << c.entry << ": " << r.err;
      EXPECT_FALSE(typeRefusal(r.out)) << c.entry << ": " << r.out;
      if (c.runs) {
        EXPECT_EQ(r.exit, 0) << c.entry << ": " << r.err;
        const std::string said = withoutTableCounts(r.err).first;
        const std::string_view warns = c.warns;
        if (warns.ends_with("..."))
          EXPECT_TRUE(said.starts_with(warns.substr(0, warns.size() - 3))) << c.entry << ": " << said;
        else
          EXPECT_EQ(said, warns) << c.entry;
        EXPECT_EQ(r.out.find("KIB error["), std::string::npos) << c.entry << ": " << r.out;
        for (const auto& [name, csv] : printedTables(r.out)) {
          // A listed output has the names its list row spells, in its order (the error
          // tables of the per-group and NOEXCEPTION forms by an expression row).
          if (const auto spelled = listedNames(c.entry, name)) {
            const auto head = cells(csv);
            size_t at = 0;
            for (const auto& h : head.empty() ? std::vector<std::string>() : head[0])
              if (at < spelled->size() && h.substr(0, h.find(':')) == (*spelled)[at]) ++at;
            EXPECT_EQ(at, spelled->size()) << c.entry << " " << name << ": " << csv;
          }
          expectNamedColumns(c.entry, name, csv);
          if (!listed.count({c.entry, name})) continue;
          ++checked;
          const auto rows = cells(csv);
          ASSERT_FALSE(rows.empty()) << c.entry << " " << name;
          for (size_t col = 0; col < rows[0].size() && rows.size() > 1; ++col) {
            bool filled = false;
            for (size_t k = 1; k < rows.size(); ++k) filled = filled || (col < rows[k].size() && !rows[k][col].empty());
            EXPECT_TRUE(filled) << c.entry << " " << name << ": column " << rows[0][col] << " is empty\n" << csv;
          }
        }
      } else {
        // Its state lived in the process that made it: the call ends with the library's error.
        EXPECT_EQ(r.exit, 1) << c.entry << ": " << r.err;
      }
    }
    EXPECT_GT(checked, 50u / kSweepParts);
    // The outputs written to files (--out NAME=FILE) have named columns too.
    std::map<std::string, std::pair<std::string, std::string>> lastWriter;
    for (const SweepCase* c : cases) {
      const auto tokens = argumentWords(c->args);
      for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == "--out") {
          const std::string& t = tokens[i + 1];
          lastWriter[t.substr(t.find('=') + 1)] = {c->entry, t.substr(0, t.find('='))};
        }
    }
    for (const auto& [file, writer] : lastWriter)
      if (file != "-") expectNamedColumns(writer.first, writer.second, zfntest::slurp(runner.dir() + "/" + file));
  }

  // Every column has a name: none is left as C<n>, the name zfncall gives a column whose
  // catalogue rows and default layout name none.
  static void expectNamedColumns(const std::string& entry, const std::string& output, const std::string& csv) {
    const auto rows = cells(csv);
    if (rows.empty()) return;
    for (const auto& h : rows[0])
      EXPECT_FALSE(std::regex_match(h.substr(0, h.find(':')), std::regex("C[0-9]+")))
          << entry << " " << output << ": unnamed column " << h << "\n"
          << csv;
  }
};
class ZfncallEntrySweep1of3 : public ZfncallEntrySweep {};
class ZfncallEntrySweep2of3 : public ZfncallEntrySweep {};
class ZfncallEntrySweep3of3 : public ZfncallEntrySweep {};
TEST_F(ZfncallEntrySweep1of3, EveryBuiltEntryTakesIntegerTypedInputs) { sweep(0); }
TEST_F(ZfncallEntrySweep2of3, EveryBuiltEntryTakesIntegerTypedInputs) { sweep(1); }
TEST_F(ZfncallEntrySweep3of3, EveryBuiltEntryTakesIntegerTypedInputs) { sweep(2); }

// The parts together call every case of the sweep once, each after the
// calls that write the files it reads, and the sweep covers exactly the
// entries list --built reports.
TEST_F(ZfncallEntries, TheSweepCoversTheBuiltEntries) {
  static_assert(kSweepParts == 3, "one suite per part");
  std::set<std::string> swept;
  std::map<const SweepCase*, size_t> called;
  for (size_t part = 0; part < kSweepParts; ++part) {
    std::set<std::string> written;
    for (const SweepCase* c : sweepPart(part)) {
      ++called[c];
      const auto [read, writes] = sweepFiles(*c);
      for (const auto& f : read) EXPECT_TRUE(kFiles.count(f) || written.count(f)) << c->entry << " reads " << f;
      written.insert(writes.begin(), writes.end());
    }
  }
  for (const auto& c : kSweep) {
    swept.insert(c.entry);
    EXPECT_EQ(called[&c], 1u) << c.entry;
  }
  ZfncallResult list = runner.run({"list", "--built", kLib});
  ASSERT_EQ(list.exit, 0) << list.err;
  std::set<std::string> built;
  for (const auto& line : words(list.out, '\n')) {
    auto w = words(line, ' ');
    if (w.size() >= 5 && w[4] == "built") built.insert(w[1]);
  }
  EXPECT_EQ(built, swept);
  EXPECT_NE(list.out.find(": " + std::to_string(built.size()) + " built, " + std::to_string(381 - built.size()) +
                          " not available\n"),
            std::string::npos)
      << list.out;
}

// The outputs that came out cut or refused with their catalogue rows alone:
// the ARIMA forecast with its standard errors and bounds, the seasonality
// test's statistic names, linear regression's t- and p-values.
TEST_F(ZfncallEntries, DefaultLayoutsAreTheFullestForms) {
  ZfncallResult r = call("ARIMATRAIN", "DATA=arima.csv PARAMETERS=@p:P=1", {"--out", "MODEL=am.csv"});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = call("ARIMAFORECAST", "MODEL=am.csv PARAMETERS=@p:FORECAST_LENGTH=3", {"--out", "STATISTICS=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto rows = cells(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"ID:INTEGER", "FORECAST:DOUBLE", "SE:DOUBLE", "LO80:DOUBLE",
                                               "HI80:DOUBLE", "LO95:DOUBLE", "HI95:DOUBLE"}));
  for (size_t k = 1; k < 4; ++k) {
    const double f = std::stod(rows[k][1]), se = std::stod(rows[k][2]);
    EXPECT_NEAR(std::stod(rows[k][5]), f - 1.959964 * se, 1e-6 * (1 + std::fabs(f))) << r.out;
  }
  r = call("SEASONALITYTEST", "DATA=one_id.csv PARAMETERS=@p:ALPHA=0.2", {"--out", "STATISTICS=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  rows = cells(r.out);
  ASSERT_GE(rows.size(), 2u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"STAT_NAME:VARCHAR", "STAT_VALUE:VARCHAR"}));
  r = call("LRREGRESSION", "DATA=ints.csv PARAMETERS=@p:STAT_INF=1", {"--out", "COEFFICIENTS=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  rows = cells(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"VARIABLE_NAME:VARCHAR", "COEFFICIENT_VALUE:DOUBLE", "T_VALUE:DOUBLE",
                                               "P_VALUE:DOUBLE"}));
  EXPECT_FALSE(rows[1][2].empty()) << r.out;
}

// Integer counts: the expected counts and statistics are doubles (scipy).
TEST_F(ZfncallEntries, ChiSquaredIndependenceOnWholeNumberCounts) {
  runner.file("counts.csv", kChiIndCsv);
  ZfncallResult r = call("CHISQTESTIND", "DATA=counts.csv", {"--print-all"});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = call("CHISQTESTIND", "DATA=counts.csv", {"--out", "RESULT=expected.csv", "--out", "STATISTICS=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto stats = cells(r.out);
  ASSERT_EQ(stats.size(), 4u) << r.out;
  EXPECT_EQ(stats[0], (std::vector<std::string>{"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}));
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(stats[k + 1][1]), kChiIndStatistics[k], 1e-12) << k;
  auto expected = cells(zfntest::slurp(runner.dir() + "/expected.csv"));
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(expected[0], (std::vector<std::string>{"ID:INTEGER", "A:DOUBLE", "B:DOUBLE"}));
  for (size_t row = 0; row < 3; ++row)
    for (size_t col = 0; col < 2; ++col)
      EXPECT_NEAR(std::stod(expected[row + 1][col + 1]), kChiIndExpected[row * 2 + col], 1e-12);
  // Outputs not given with --out are printed only with --print-all.
  r = call("CHISQTESTIND", "DATA=counts.csv", {"--out", "STATISTICS=s.csv"});
  EXPECT_EQ(r.out, "");
  r = call("CHISQTESTIND", "DATA=counts.csv", {"--out", "STATISTICS=s.csv", "--print-all"});
  EXPECT_EQ(r.out.rfind("# RESULT\nID:INTEGER,A:DOUBLE,B:DOUBLE\n", 0), 0u) << r.out;
  // A layout the function refuses: its message, then the table's columns
  // and what the catalogue allows.
  r = call("CHISQTESTIND", "DATA=counts.csv", {"--layout", "RESULT=ID INTEGER, A INTEGER, B INTEGER"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("Data types of input table RESULT do not match"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zfncall: table RESULT has the columns ID INTEGER, A INTEGER, B INTEGER; its catalogue "
                       "rows allow \"[ISF8_19_0][ID]+\""),
            std::string::npos)
      << r.err;
}

// Result columns named as the documentation and the data name them.
TEST_F(ZfncallEntries, UnivariateStatisticsKeepTheDataColumnNames) {
  runner.file("univar.csv", kUnivarCsv);
  ZfncallResult r = call("UNIVARSTAT", "DATA=univar.csv", {"--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto rows = cells(r.out);
  ASSERT_EQ(rows.size(), 9u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"STATISTICS_NAME:VARCHAR", "SEPAL_LENGTH:DOUBLE", "PETALS:DOUBLE"}));
  const size_t line[6] = {1, 2, 5, 6, 7, 8};  // mean, median, variance, sd, skewness, kurtosis
  for (size_t col = 0; col < 2; ++col)
    for (size_t k = 0; k < 6; ++k)
      EXPECT_NEAR(std::stod(rows[line[k]][col + 1]), kUnivarExpected[col][k],
                  1e-12 * std::max(1.0, std::fabs(kUnivarExpected[col][k])))
          << rows[line[k]][0];
}

TEST_F(ZfncallEntries, ScalingAnUntypedWholeNumberColumnGivesDoubles) {
  runner.file("x.csv", "ID,X\n1,10\n2,20\n3,35\n");
  ZfncallResult r =
      call("SCALINGRANGE", "DATA=x.csv PARAMETERS=@p:SCALING_METHOD=0;NEW_MAX=1.0;NEW_MIN=0.0", {"--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  auto rows = cells(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"ID:INTEGER", "X:DOUBLE"}));
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(std::stod(rows[k + 1][1]), kScaledExpected[k]);
  EXPECT_EQ(rows[2][1], "0.4");
}

// Default layouts that keep every value: the _ANY form of a forecast or a
// scaling on INTEGER data writes what its plain form writes (no whole-number
// copy of the data column), coefficient tables keep their variable names for
// the forecast entries, and rule items and patterns of text items are printed.
TEST_F(ZfncallEntries, DefaultLayoutsKeepEveryValue) {
  const auto column = [&](const std::string& entry, const std::string& args, const std::string& out, size_t col) {
    ZfncallResult r = call(entry, args, {"--out", out + "=-"});
    EXPECT_EQ(r.exit, 0) << entry << ": " << r.err;
    std::vector<std::string> v;
    for (const auto& row : cells(r.out)) v.push_back(col < row.size() ? row[col] : "");
    return v;
  };
  // CROSTON_ANY against CROSTON: the same numbers, not their integer parts
  const auto plain = column("CROSTON", "DATA=one_id.csv PARAMETERS=@p:FORECAST_NUM=3", "RESULT", 1);
  const auto any = column("CROSTON_ANY", "DATA=one_id.csv PARAMETERS=@p:FORECAST_NUM=3", "RESULT", 1);
  ASSERT_EQ(plain.size(), any.size());
  EXPECT_EQ(any[0], "X:DOUBLE");
  for (size_t k = 1; k < plain.size(); ++k) EXPECT_EQ(std::stod(any[k]), std::stod(plain[k])) << k;
  const auto scaled =
      column("SCALINGRANGE_ANY", "DATA=ints.csv PARAMETERS=@p:SCALING_METHOD=0;NEW_MAX=1.0;NEW_MIN=0.0", "RESULT", 1);
  ASSERT_EQ(scaled.size(), 13u);
  EXPECT_EQ(scaled[0], "A:DOUBLE");
  EXPECT_NEAR(std::stod(scaled[1]), 0.7, 1e-15);  // (8 - 1) / (11 - 1)
  // the coefficient table names its variables, and the forecast reads it
  ZfncallResult r = call("POLYNOMIALREGRESSION", "DATA=tr.csv PARAMETERS=@p:POLYNOMIAL_NUM=2",
                         {"--out", "COEFFICIENTS=polycoef.csv"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string coef = zfntest::slurp(runner.dir() + "/polycoef.csv");
  EXPECT_EQ(coef.find("VARIABLE_NAME:VARCHAR,COEFFICIENT_VALUE:DOUBLE\n__KIB_INTERCEPT__,"), 0u) << coef;
  const auto forecast = column("FORECASTWITHPOLYNOMIALR", "DATA=trnew.csv COEFFICIENTS=polycoef.csv", "RESULT", 1);
  ASSERT_EQ(forecast.size(), 3u);
  // y = b0 + b1 x + b2 x^2 fitted to tr.csv; at x = 2 the fit's own value
  EXPECT_NEAR(std::stod(forecast[1]), 11.863095238095237, 1e-9);
  // rule items and patterns of text items
  runner.file("tbaskets.csv", "T:INTEGER,I:VARCHAR\n1,a\n1,b\n2,a\n2,c\n3,a\n3,b\n3,c\n4,b\n");
  runner.file("tseqs.csv", "C:INTEGER,T:INTEGER,I:VARCHAR\n1,1,a\n1,2,b\n2,1,a\n2,2,c\n3,1,a\n3,2,b\n");
  const auto items =
      column("FPGROWTH__OVERLOAD_2_3", "DATA=tbaskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3", "PRERULE_RESULT", 1);
  ASSERT_GT(items.size(), 1u);
  EXPECT_EQ(items[0], "ANTECEDENT:VARCHAR");
  for (size_t k = 1; k < items.size(); ++k) EXPECT_FALSE(items[k].empty()) << k;
  const auto patterns = column("SPM", "DATA=tseqs.csv PARAMETERS=@p:MIN_SUPPORT=0.5", "RULES", 0);
  ASSERT_GT(patterns.size(), 1u);
  EXPECT_EQ(patterns[0], "PATTERN:VARCHAR");
  EXPECT_EQ(patterns[1], "{a}");
  // per-group outlier tests: a VARCHAR group with INTEGER ids, as their catalogue rows allow
  runner.file("vgrp.csv", "GRP:VARCHAR,ID:INTEGER,V:DOUBLE\na,1,1\na,2,2\na,3,3\na,4,40\nb,5,1\nb,6,2\nb,7,2\nb,8,3\n");
  runner.file("vgrpargs.csv", "GRP:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n");
  for (const std::string entry : {"MASSIVE_IQRTEST", "MASSIVE_VARIANCETEST"}) {
    SCOPED_TRACE(entry);
    const bool iqr = entry == "MASSIVE_IQRTEST";
    r = call(entry, iqr ? "input=vgrp.csv parameters=vgrpargs.csv" : "data=vgrp.csv iargs=vgrpargs.csv",
             {"--out", "testResult=-", "--out", "ErrorMsgTBL=errors.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto rows = cells(r.out);
    ASSERT_EQ(rows.size(), 9u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"GROUP_ID:VARCHAR", "ID:INTEGER", "IS_OUT_OF_RANGE:INTEGER"}));
    EXPECT_EQ(rows[8][1], "8");
    EXPECT_EQ(cells(zfntest::slurp(runner.dir() + "/errors.csv")).size(), 1u);  // the header alone
  }
}

// A CSV text without its first column.
std::string withoutFirstColumn(const std::string& csv) {
  std::string out;
  for (const auto& line : words(csv, '\n')) out += line.substr(line.find(',') + 1) + "\n";
  return out;
}

// The default layouts that depend on HAS_ID: the condition index with and
// without an ID column (numpy's singular values), LDAFIT_ANY's and LDAFIT's
// classifier and projection model with and without one (scikit-learn).
TEST_F(ZfncallEntries, DefaultLayoutsFollowHasId) {
  runner.file("ci.csv", kCondIndexCsv);
  runner.file("ci0.csv", withoutFirstColumn(kCondIndexCsv));
  for (const std::string args :
       {"DATA=ci.csv", "DATA=ci.csv PARAMETERS=@p:HAS_ID=1", "DATA=ci0.csv PARAMETERS=@p:HAS_ID=0"}) {
    ZfncallResult r = call("CONDITIONINDEX", args, {"--out", "RESULTS=-"});
    ASSERT_EQ(r.exit, 0) << args << ": " << r.err;
    const auto rows = cells(r.out);
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"COMPONENT_ID:VARCHAR", "EIGENVALUE:DOUBLE", "CONDITION_INDEX:DOUBLE",
                                                 "X1:DOUBLE", "X2:DOUBLE", "X3:DOUBLE", "INTERCEPT:DOUBLE"}))
        << args;
    for (size_t m = 0; m < 4; ++m) {
      ASSERT_EQ(rows[m + 1].size(), 7u) << r.out;
      EXPECT_NEAR(std::stod(rows[m + 1][1]), kCondIndexEigen[m], 1e-9 * kCondIndexEigen[m]) << args;
      EXPECT_NEAR(std::stod(rows[m + 1][2]), kCondIndexIndex[m], 1e-9 * kCondIndexIndex[m]) << args;
      for (size_t j = 0; j < 4; ++j)
        EXPECT_NEAR(std::stod(rows[m + 1][3 + j]), kCondIndexShares[m * 4 + j], 1e-9) << args << " " << m << j;
    }
  }

  runner.file("lda.csv", kLdaFitCsv);
  runner.file("lda0.csv", withoutFirstColumn(kLdaFitCsv));
  std::string first;
  const std::pair<const char*, const char*> ldaCases[] = {
      {"LDAFIT_ANY", "DATA=lda0.csv PARAMETERS=@p:DO_PROJECTION=1"},
      {"LDAFIT_ANY", "DATA=lda.csv PARAMETERS=@p:DO_PROJECTION=1;HAS_ID=1"},
      {"LDAFIT", "DATA=lda0.csv PARAMETERS=@p:DO_PROJECTION=1"},
      {"LDAFIT", "DATA=lda.csv PARAMETERS=@p:DO_PROJECTION=1;HAS_ID=1"}};
  for (const auto& [entry, args] : ldaCases) {
    ZfncallResult r = call(entry, args, {"--out", "CLASSIFIER=clf.csv", "--out", "PROJECTION_MODEL=pm.csv"});
    ASSERT_EQ(r.exit, 0) << entry << " " << args << ": " << r.err;
    const std::string clfText = zfntest::slurp(runner.dir() + "/clf.csv"),
                      pmText = zfntest::slurp(runner.dir() + "/pm.csv");
    const auto clf = cells(clfText), pm = cells(pmText);
    ASSERT_EQ(clf.size(), 4u) << clfText;
    EXPECT_EQ(clf[0], (std::vector<std::string>{"Y:VARCHAR", "COEFF_A:DOUBLE", "COEFF_B:DOUBLE", "INTERCEPT:DOUBLE"}));
    // scikit-learn centres at the overall mean: each of its coefficients and its intercept differ
    // from the classifier's (with the log prior) by one amount for all classes
    for (size_t k = 0; k < 3; ++k) ASSERT_EQ(clf[k + 1][0], std::string(1, static_cast<char>('a' + k)));
    for (size_t k = 1; k < 3; ++k)
      for (size_t j = 0; j < 3; ++j) {
        double ours = std::stod(clf[k + 1][j + 1]) - std::stod(clf[1][j + 1]);
        if (j == 2) ours += std::log(kLdaFitPriors[k]) - std::log(kLdaFitPriors[0]);
        EXPECT_NEAR(ours, kLdaFitCoef[k * 3 + j] - kLdaFitCoef[j], 1e-9) << args << " " << k << j;
      }
    ASSERT_GE(pm.size(), 3u) << pmText;
    EXPECT_EQ(pm[0], (std::vector<std::string>{"NAME:VARCHAR", "A:DOUBLE", "B:DOUBLE"}));
    ASSERT_EQ(pm.back()[0], "OVERALL_MEAN") << pmText;
    for (size_t j = 0; j < 2; ++j) EXPECT_NEAR(std::stod(pm.back()[j + 1]), kLdaFitMean[j], 1e-12);
    // the ID column and the form of the entry change nothing of the model
    if (first.empty())
      first = clfText + pmText;
    else
      EXPECT_EQ(clfText + pmText, first);
  }
}

// Partition clustering of rows with a text attribute without --layout: the
// centres keep the text column (its mode) beside the numeric ones; k-medians'
// numeric coordinates are the medians of each cluster's rows.
TEST_F(ZfncallEntries, ClusterCentresKeepTextAttributes) {
  const std::string dir = std::string(ZFN_SOURCE_DIR) + "/examples/kmeans/";
  const auto data = cells(zfntest::slurp(dir + "customers.csv"));
  ASSERT_EQ(data[0], (std::vector<std::string>{"ID:INTEGER", "SPEND:DOUBLE", "VISITS:DOUBLE", "CHANNEL:VARCHAR"}));
  for (const char* entry : {"KMEDIANS", "KMEDOIDS", "KMEANS", "ACCELERATEDKMEANS"}) {
    ZfncallResult r = call(entry, "DATA=" + dir + "customers.csv PARAMETERS=" + dir + "params_k3.csv",
                           {"--out", "RESULT=assigned.csv", "--out", "CENTER_POINTS=-"});
    ASSERT_EQ(r.exit, 0) << entry << ": " << r.err;
    const auto centres = cells(r.out);
    ASSERT_EQ(centres.size(), 4u) << r.out;
    EXPECT_EQ(centres[0],
              (std::vector<std::string>{"CLUSTER_ID:INTEGER", "SPEND:DOUBLE", "VISITS:DOUBLE", "CHANNEL:VARCHAR"}))
        << entry;
    if (std::string(entry) != "KMEDIANS") continue;
    const auto assigned = cells(zfntest::slurp(runner.dir() + "/assigned.csv"));
    ASSERT_EQ(assigned.size(), data.size());
    for (size_t q = 1; q < centres.size(); ++q) {
      std::vector<std::vector<double>> values(2);
      std::map<std::string, int> channels;
      for (size_t row = 1; row < assigned.size(); ++row) {
        if (assigned[row][1] != centres[q][0]) continue;
        for (size_t a = 0; a < 2; ++a) values[a].push_back(std::stod(data[row][a + 1]));
        ++channels[data[row][3]];
      }
      ASSERT_FALSE(values[0].empty()) << r.out;
      for (size_t a = 0; a < 2; ++a) {
        auto& v = values[a];
        std::sort(v.begin(), v.end());
        const size_t h = v.size() / 2;
        const double median = v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
        EXPECT_NEAR(std::stod(centres[q][a + 1]), median, 1e-12) << "cluster " << centres[q][0];
      }
      int most = 0;
      for (const auto& [channel, count] : channels) most = std::max(most, count);
      EXPECT_EQ(channels[centres[q][3]], most) << "cluster " << centres[q][0] << " channel " << centres[q][3];
    }
  }
}

// Each column's job stores its rows as it makes them: the rows of columns of
// one batch may interleave and come in any order of the columns, but every
// column has its 14 rows, in their own order.
TEST_F(ZfncallEntries, DataSummaryListsEveryColumnWithItsRowsInOrder) {
  runner.file("s.csv", "ZETA,ALPHA:DOUBLE,MID:VARCHAR,BETA\n1,2.5,x,3\n2,3.5,y,4\n3,1,x,5\n4,7,,2\n");
  // (cells splits at every comma: the quoted names of the bounds of the
  // interval keep their quote and their first part)
  const std::vector<std::string> statistics = {
      "valid observations", "min",          "lower quartile", "median",
      "upper quartile",     "max",          "mean",           "\"CI for mean",
      "\"CI for mean",      "trimmed mean", "variance",       "standard deviation",
      "skewness",           "kurtosis"};
  for (int round = 0; round < 5; ++round) {
    ZfncallResult r = call("DATASUMMARY_ANY", "DATA=s.csv", {"--out", "CONTINUOUS_RESULT=-"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto rows = cells(r.out);
    ASSERT_EQ(rows.size(), 1u + 3 * 14) << r.out;
    EXPECT_EQ(rows[0][0], "VARIABLE_NAME:VARCHAR");
    std::map<std::string, std::vector<std::string>> byColumn;
    for (std::size_t i = 1; i < rows.size(); ++i) byColumn[rows[i][0]].push_back(rows[i][1]);
    EXPECT_EQ(byColumn.size(), 3u) << r.out;
    for (const char* column : {"ZETA", "ALPHA", "BETA"}) EXPECT_EQ(byColumn[column], statistics) << column;
  }
}

// What describe shows: the catalogue's documentation as the library hands it
// out and beside it the names the decision-tree search reads, a default
// outside its valid values marked, the parameter table's header.
TEST_F(ZfncallEntries, DescribeIsEnoughToCall) {
  ZfncallResult r = described(runner, "DECISIONTREE_ANY");
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const char* s :
       {"  --in PARAMETERS  input table of parameters, CSV header NAME,INTARGS,DOUBLEARGS,STRINGARGS\n",
        "  --out CV         output table\n",
        // documented, and never looked up: the search reads PARAM_SEARCH_STRATEGY and EVALUATION_METRIC
        // (parameters it does not read: no values of their own, the documented ones beside)
        "  SEARCH_STRATEGY  Integer  optional  not read (documented valid {0,1}, default 0)\n",
        "  CV_METRIC  Varchar  optional  not read (documented valid {RMSE,MAE,ERROR_RATE,NLL}, default RMSE for "
        "regression, ERROR_RATE for classification)\n",
        "Parameters the function also reads (not in its documentation; value column):\n",
        "  RESAMPLING_METHOD  STRINGARGS  valid {cv,stratified_cv,bootstrap,stratified_bootstrap}\n",
        "  PARAM_SEARCH_STRATEGY  STRINGARGS: in a call that searches  valid {me,grid,random,ME,GRID,RANDOM}  default "
        "me\n      Note: read (a text in STRINGARGS) though not documented",
        "  EVALUATION_METRIC  STRINGARGS: in a call that searches  valid {RMSE,MAE,ERROR_RATE,NLL,AUC}\n      Note: "
        "read (a text in STRINGARGS) though not documented",
        "  MAX_DEPTH  Integer  optional  valid [0,56] (documented (0,+INF))  default 56 (documented Unlimited)\n",
        // (from 2 folds to one per row, and no default: a k-fold search fails without it, a bootstrap
        // one does not read it)
        "  FOLD_NUM  Integer  required where read (documented optional)  valid [2,n], n the rows of DATA (documented "
        "[0,+INF))  no default (documented 0)  if RESAMPLING_METHOD in {cv,stratified_cv}\n",
        // The function's own type beside the documented one, and a dependency the catalogue gives
        // without values as its text.
        "  SPLIT_THRESHOLD  Double (documented Integer)  optional  valid [0,+INF)  default: 1e-5 for C45 and CART. "
        "0.05 for CHAID. (not a single valid value)  if ALGORITHM in null (the catalogue's text; it names no "
        "values)\n      Split threshold.\n"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  // The codes a function takes beside its documented ones are in its set.
  r = described(runner, "KMEANS");
  EXPECT_NE(r.out.find("  DISTANCE_LEVEL  Integer  optional  valid {1,2,3,4,5,6} (documented {1,2,3,4})  default 2\n"),
            std::string::npos)
      << r.out;
  r = described(runner, "UNIVARSTAT");
  // the documented name as listed, and the one the function reads beside it with its codes
  EXPECT_NE(r.out.find("  KRUTOSIS_TYPE  Integer  optional  valid {0,1,2}  default 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  KURTOSIS_TYPE  INTARGS\n      Codes: 0 g2 = n S4 / S2^2 - 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"[S][D]+\": 1 column VARCHAR; 1 or more columns DOUBLE\n"), std::string::npos) << r.out;
  // Where the driver differs from the documented values (tools/zfncall/data/codes.tsv's valid values,
  // kept true by the calls of probe_parameters.py): the closed ends KMSURV's CONF_LEVEL is documented
  // with are refused, so the header line shows the open range the function takes.
  r = described(runner, "KMSURV");
  EXPECT_NE(r.out.find("  CONF_LEVEL  Double  optional  valid (0,1) (documented [0,1])  default 0.95\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("refuses 0.0"), std::string::npos) << r.out;
  // TTEST is probed with a parameter table of its own: TEST_TYPE takes 0 to 2, not 1 to 3.
  r = described(runner, "TTEST");
  EXPECT_NE(r.out.find("  TEST_TYPE  Integer  optional  valid {0,1,2} (documented {1,2,3})  default 0\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Refused: 3"), std::string::npos) << r.out;
  // The parameter reader's trace: the column a parameter is read from, and the names the function
  // looks up beside its documented ones (ARIMATRAIN's SPARSE_MATRIX, AUTOARIMA's THREAD_RATIO).
  r = described(runner, "DECISIONTREE_ANY");
  EXPECT_NE(r.out.find("  SPLIT_THRESHOLD  Double (documented Integer)  optional"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("reads the value from"), std::string::npos) << r.out;
  r = described(runner, "ARIMATRAIN");
  EXPECT_NE(r.out.find("Parameters the function also reads (not in its documentation; value column):\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  SPARSE_MATRIX  INTARGS\n"), std::string::npos) << r.out;
  r = described(runner, "AUTOARIMA");
  EXPECT_NE(r.out.find("\n  THREAD_RATIO  DOUBLEARGS\n"), std::string::npos) << r.out;
  // LDAPROJECT looks DISCRIMINANT_NUMBER up only where the table has its row, and then in place of
  // MAX_COMPONENT.
  r = described(runner, "LDAPROJECT");
  EXPECT_NE(r.out.find("\n  DISCRIMINANT_NUMBER  INTARGS\n"), std::string::npos) << r.out;
  // A default that differs from the documented one, seen in the outputs.
  r = described(runner, "COXPHPREDICT");
  EXPECT_NE(r.out.find("  TYPE  Varchar  optional  valid {lp,risk}  default lp (documented risk)\n"), std::string::npos)
      << r.out;
  // SELECTED_FEATURES is one text of comma-separated names.
  r = described(runner, "LRREGRESSION");
  EXPECT_NE(r.out.find("  SELECTED_FEATURES  Varchar  optional\n      The feature columns to use: one text of column "
                       "names separated by commas"),
            std::string::npos)
      << r.out;
  // The default layout of an output whose meaning changes with its width.
  r = described(runner, "ARIMAFORECAST");
  EXPECT_NE(r.out.find("      without --layout: ID INTEGER, FORECAST DOUBLE, SE DOUBLE, LO80 DOUBLE, HI80 DOUBLE, "
                       "LO95 DOUBLE, HI95 DOUBLE\n"),
            std::string::npos)
      << r.out;
}

// What the probe finds by trying what a user tries, and the valid values and defaults the
// functions apply, in describe's header and "In fact" lines; CONDITIONINDEX lists no rows of the
// parameter table it writes for its principal components; the GLM fits look RESAMPLING_METHOD up in
// every call (GLMESTIMATE documents no search) and the search's own names in a call that searches,
// the elastic net's candidates only in a search of the elastic net and RANDOM_SEARCH_TIMES only in a
// random one.
TEST_F(ZfncallEntries, DescribeSaysWhatCallsFind) {
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"SIGNTEST", "  THREAD_NUMBER  Integer  optional  valid [1,512] (documented [1,+INF))  default 1\n"},
      {"KNN", "  DISTANCE_LEVEL  Integer  optional  valid {1,2,3,4,6} (documented {1,2,3,4})  default 2\n"},
      {"KNN",
       "  ATTRIBUTE_NUM  Integer  optional  valid [1,c-2], c the columns of TRAINING_DATA (documented [1,+INF))  "
       "default every attribute column (documented 1)\n"},
      {"LOGISTICREGRESSION", "  CLASS_MAP0  Varchar  optional (documented required)\n      Class map0.\n  CLASS_MAP1"},
      {"LOGISTICREGRESSION",
       "  METHOD  Integer  optional  valid [-1,8] (documented {0,2,3,4,6})  default -1 (automatic) (documented 0)\n"},
      {"KNN_CV_ANY",
       "  FOLD_NUM  Integer  required (documented optional)  valid [2,n], n the rows of TRAINING_DATA (documented "
       "[1,+INF))  no default (documented 5)  if RESAMPLING_METHOD in {cv,stratified_cv}\n"},
      {"KNN_CV_ANY",
       "  PARAM_SEARCH_STRATEGY  Varchar (documented Integer)  optional  valid {grid,random} (documented {0,1})"},
      {"LRREGRESSION_ANY",
       "      Required in a call that searches (with a RESAMPLING_METHOD row): without it the call fails (KIB "
       "error[73001041]:Could not find parameter FOLD_NUM).\n"},
      {"GLM_ANY",
       "  ENET_ALPHA_VALUES  Varchar (documented Double)  optional  valid [0,1]  if SOLVER in null (the catalogue's "
       "text; it names no values)\n"},
      {"GLM_ANY", "\n  RESAMPLING_METHOD  STRINGARGS  valid {cv,stratified_cv,loocv,bootstrap,stratified_bootstrap}\n"},
      {"GLMESTIMATE", "\n  RESAMPLING_METHOD  STRINGARGS\n"},
      {"GLMESTIMATE", "\n  FOLD_NUM  INTARGS: in a call that searches\n"},
      {"GLMESTIMATE", "\n  EVALUATION_METRIC  STRINGARGS: in a call that searches\n"},
      {"GLMESTIMATE", "\n  LINK_VALUES  STRINGARGS: in a call that searches\n"},
      {"GLMESTIMATE", "\n  THREAD_RATIO  DOUBLEARGS: in a call that searches\n"},
      {"GLMESTIMATE", "\n  ENET_ALPHA_VALUES  STRINGARGS: in a call that searches with ALGORITHM 1\n"},
      {"GLMESTIMATE", "\n  ENET_LAMBDA_RANGE  STRINGARGS: in a call that searches with ALGORITHM 1\n"},
      {"GLMESTIMATE", "\n  PARAM_SEARCH_STRATEGY  STRINGARGS: in a call that searches\n"},
      {"GLMESTIMATE", "\n  RANDOM_SEARCH_TIMES  INTARGS: in a call that searches with PARAM_SEARCH_STRATEGY random\n"},
      {"GLM_ANY",
       "  RANDOM_SEARCH_TIMES  Integer  required where read (documented optional)  valid [1,+INF) (documented "
       "[0,+INF))  no default (documented 1)  if "
       "PARAM_SEARCH_STRATEGY in {random} (documented if SEARCH_STRATEGY in {1})\n"},
      {"GLMESTIMATE",
       "\n  ENET_LAMBDA: read (a double in DOUBLEARGS, at least 0) though not documented, by the elastic net"},
      // (needed with the default TRAINING_STYLE 1, read with it alone)
      {"CREATEBPNN", "  MOMENTUM_FACTOR  Double  required  if TRAINING_STYLE in {1}\n"},
      {"CREATEBPNN", "  LEARNING_RATE  Double  required  if TRAINING_STYLE in {1}\n"},
      {"FORECASTWITHLOGISTICR_ANY", "\n  CATEGORY_COL  INTARGS\n"},
      {"FORECASTWITHLOGISTICR_ANY", "\n  THREAD_NUMBER  INTARGS\n"},
      {"KDE_ANY", "\n  THREAD_RATIO  DOUBLEARGS\n"},
      {"PSME", "  LAMBDA_STEP  Double  optional (documented required)"},
      {"KMEANS",
       "  GROUP_NUMBER_MIN  Integer  optional  valid (1,+INF)  if no GROUP_NUMBER row\n      Smallest number of "
       "clusters to try.\n  GROUP_NUMBER_MAX  Integer  optional  valid (1,+INF)  if no GROUP_NUMBER row and a "
       "GROUP_NUMBER_MIN row\n"},
      {"KMEANS", "  EXIT_THRESHOLD  Double  optional  valid [0,+INF) (documented (0,+INF))  default 1e-6\n"},
      {"ANOMALYDETECTION",
       "  GROUP_NUMBER  Integer  optional  valid [0,n], n the rows of DATA (documented [1,+INF))\n"},
      {"HGBT_ANY", "  LAMBDA  Double  optional  valid [0,+INF) (documented [0,1])  default 1.0\n"},
      {"HGBT_ANY",
       "  REF_METRIC  Varchar  optional  no default (documented ERROR_RATE (binary classification), RMSE (for "
       "regression))\n"},
      {"HGBT_ANY",
       "  THREAD_NUMBER  INTARGS\n      Note: read (an integer in INTARGS, from 1 up) though not documented"},
      {"HGBTPREDICT_ANY",
       "  THREAD_NUMBER  INTARGS\n      Note: read (an integer in INTARGS, from 1 up) though not documented"},
      {"HGBT_ANY", "  ETA  Double  optional  valid [0,1] (documented (0,1])  default 0.3\n"},
      {"DISTRIBUTED_GBDT_ANY", "  ETA  Double  optional  valid [0,1] (documented (0,1])  default 0.3\n"},
      {"DISTRIBUTED_GBDT_ANY", "  LAMBDA  Double  optional  valid [0,+INF) (documented [0,1])  default 1.0\n"},
      {"DISTRIBUTED_GBDT_ANY", "  ALPHA  Double  optional  valid [0,+INF) (documented [0,1])  default 0.0\n"},
      {"DISTRIBUTED_GBDT_ANY", "      Note: not read: the coordinator runs no jobs of its own"},
      {"LRMCTR", "  MAX_ITERATION  Integer  optional  default 1000 (documented 100)\n"},
      {"LRMCTR_ANY", "  MAX_ITERATION  Integer  optional  default 1000 (documented 100)\n"},
      {"LRMCTR_ANY", "  THREAD_RATIO  DOUBLEARGS\n      Note: read (a double in DOUBLEARGS) though not documented"},
      {"LRMCTE", "  THREAD_RATIO  DOUBLEARGS\n      Note: read (a double in DOUBLEARGS) though not documented"},
      {"LRMCTE_ANY", "  THREAD_RATIO  DOUBLEARGS\n      Note: read (a double in DOUBLEARGS) though not documented"},
      {"GLMESTIMATE",
       "  FAMILY  Varchar  optional  valid {gaussian,normal,poisson,binomial,gamma,inversegaussian,negativebinomial,"
       "ordinal} (documented {gaussian,normal,poisson,binomial,gamma,inversegaussian})  default gaussian\n"},
      {"GLMESTIMATE", "  ALGORITHM  Integer  optional  valid {0,1,2,3} (documented {0,1})  default 0\n"},
      {"LRWITHSEASONALADJUST", "  MEASURE_NAME  Varchar  optional  valid {MPE,MSE,RMSE,ET,MAD,MASE,WMAPE,SMAPE,MAPE}"},
      {"SAMPLING", "  RANDOM_SEED  Integer  optional"},
      {"SAMPLING", "Note: 0, the default, and no row alike draw a new sample every call"},
      {"KNN",
       "  K_NEAREST_NEIGHBOURS  Integer  optional  valid [1,n], n the rows of TRAINING_DATA (documented [1,+INF))  "
       "default 1\n"},
      {"SVMTRAIN_ANY", "  ERROR_TOL  Double  optional  valid (0,+INF) (documented [0,+INF))  default 0.001\n"},
      {"SVMTRAIN", "  ERROR_TOL  Double  optional  valid (0,+INF) (documented [0,+INF))  default 0.001\n"},
      {"SVMTRAIN_ANY",
       "  NU  Double (documented Integer)  optional  valid (0,1) (none documented)  default 0.5  if TYPE in {4}\n"},
      {"SVMTRAIN_ANY",
       "  PROBABILITY  Integer  optional  valid {0,1}  default 0  if TYPE in {1,3} (documented {1})\n      "
       "Probability (0 or 1).\n      Note: 1 is refused with TYPE 2 or 4"},
      {"KDE_CV_ANY", "\n  FOLD_NUM  INTARGS: in a call that searches with RESAMPLING_METHOD cv\n"},
      {"KDE_CV_ANY", "\n  RANDOM_SEARCH_TIMES  INTARGS: in a call that searches with PARAM_SEARCH_STRATEGY random\n"},
      {"KDE_CV_ANY", "\n  BANDWIDTH_RANGE  STRINGARGS: in a call that searches\n"},
      {"KDE_CV_ANY", "\n  THREAD_RATIO  DOUBLEARGS\n"},
      {"KORD", "\n  LHS_RESTRICT  STRINGARGS"},
      {"KORD", "\n  RHS_RESTRICT_PREFIX  STRINGARGS"},
      {"RANDOMFORESTTRAIN", "\n  WEIGHT_VARIABLE  STRINGARGS"},
      {"FPGROWTH",
       "  THREAD_NUMBER  Integer  optional  valid [1,+INF)  default the core count + 1, as with THREAD_RATIO 1 "
       "(documented 1)\n"},
      {"GBDTTRAIN", "  ROW_SAMPLE_RATE  Double  optional  valid (0,1] (documented [0,1])  default 1.0\n"},
      {"GBDTTRAIN", "  SCALE_POS_W  Double  optional  valid (0,+INF) (documented [0,+INF))  default 1.0\n"},
      {"KMSURV", "  CONF_LEVEL  Double  optional  valid (0,1) (documented [0,1])  default 0.95\n"},
      {"DECISIONTREE_ANY", "  MAX_BRANCH  Integer  optional  valid [2,+INF) (documented [1,+INF))  default 10"},
      {"ALS_ANY", "  FACTOR_NUMBER  Integer  optional  valid [1,+INF) (documented [0,+INF))  default 8\n"},
      {"AUTOARIMA",
       "  MAX_ORDER  Integer  optional  valid [1,+INF) (documented [0,+INF))  default 10 (documented 15)  if "
       "SEARCH_STRATEGY in {0}\n"},
      // the smoothing's time budget bounds its Nelder-Mead stage alone: the
      // annealing starts end by MAX_ITERATION
      {"FORECASTSMOOTHING",
       "  OPTIMIZER_TIME_BUDGET  Integer  optional  valid [1,2147483646] (documented (0,+INF))  default 1 (second) "
       "(documented 5)\n      Optimizer time budget.\n      Note: bounds the Nelder-Mead stage of the optimised "
       "constants (FORECAST_AUTOMATIC 1) alone: it ends once 20 % of the budget has passed"},
      {"FORECASTSMOOTHING_ANY",
       "a start ends after this many, or after MAX_CONSECUTIVE_REJECTION rejected moves in a row when that row is "
       "above 0, and not by OPTIMIZER_TIME_BUDGET"},
      {"FORECASTSMOOTHING",
       "each start ending by MAX_ITERATION, then Nelder-Mead from the best within 20 % of "
       "OPTIMIZER_TIME_BUDGET"},
  };
  std::vector<std::string> entries;
  for (const auto& [entry, text] : shown) entries.push_back(entry);
  describeTogether(runner, entries);
  for (const auto& [entry, text] : shown) {
    const ZfncallResult r = described(runner, entry);
    EXPECT_NE(r.out.find(text), std::string::npos) << entry << ": " << text << "\n" << r.out;
  }
  ZfncallResult r = described(runner, "CONDITIONINDEX");
  EXPECT_EQ(r.out.find("__PCA_ZERO_MEAN__"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  SCORES  INTARGS"), std::string::npos) << r.out;
  // The forest's scorer looks THREAD_RATIO and BLOCK_SIZE up: no "never looks the parameter up".
  r = described(runner, "RANDOMFORESTPREDICT_ANY");
  EXPECT_EQ(r.out.find("never looks the parameter up"), std::string::npos) << r.out;
  // A name the function reads is no name it may ignore.
  runner.file("flrdata.csv", "ID:INTEGER,A:INTEGER,B:INTEGER\n1,8,7\n2,4,12\n");
  runner.file("flrcoef.csv",
              "VARIABLE_NAME:VARCHAR,COEFFICIENT:DOUBLE,Z_SCORE:DOUBLE,P_VALUE:DOUBLE\n__KIB_INTERCEPT__,-11.8,,\n"
              "A,1.04,,\nB,0.52,,\n");
  r = call("FORECASTWITHLOGISTICR_ANY",
           "DATA=flrdata.csv COEFFICIENTS=flrcoef.csv PARAMETERS=@p:CATEGORY_COL=1;THREAD_NUMBER=1");
  EXPECT_EQ(r.err.find("does not document the parameter"), std::string::npos) << r.err;
}

// What the SVM's and FP-growth's header lines say, against calls: ERROR_TOL 0 and NU at either end
// of (0,1) are refused, a ranking fit (TYPE 3) takes PROBABILITY 1 and its model differs from
// PROBABILITY 0's, and FP-growth without THREAD_NUMBER sorts its items in more jobs than with 1
// (the core count + 1 of them, at most one per item).
TEST_F(ZfncallEntries, SvmAndFpGrowthHeaderLinesHold) {
  for (const auto& [rows, refused] : std::vector<std::pair<std::string, bool>>{{"TYPE=1;ERROR_TOL=0.0", true},
                                                                               {"TYPE=1;ERROR_TOL=0.000001", false},
                                                                               {"TYPE=4;NU=0.0", true},
                                                                               {"TYPE=4;NU=1.0", true},
                                                                               {"TYPE=4;NU=0.9999", false},
                                                                               {"TYPE=3;PROBABILITY=1", false},
                                                                               {"TYPE=2;PROBABILITY=1", true}}) {
    const ZfncallResult r = call("SVMTRAIN_ANY", "DATA=golf.csv PARAMETERS=@p:" + rows);
    EXPECT_EQ(r.exit != 0, refused) << rows << "\n" << r.err;
  }
  const ZfncallResult without =
      call("SVMTRAIN_ANY", "DATA=golf.csv PARAMETERS=@p:TYPE=3;PROBABILITY=0", {"--out", "MODEL=-"});
  const ZfncallResult with =
      call("SVMTRAIN_ANY", "DATA=golf.csv PARAMETERS=@p:TYPE=3;PROBABILITY=1", {"--out", "MODEL=-"});
  ASSERT_EQ(without.exit, 0) << without.err;
  ASSERT_EQ(with.exit, 0) << with.err;
  EXPECT_NE(without.out, with.out);
  auto sortJobs = [this](const std::string& rows) {
    const ZfncallResult r = call("FPGROWTH", "DATA=baskets.csv PARAMETERS=@p:MIN_SUPPORT=0.3" + rows,
                                 {"--jobs", runner.dir() + "/fpjobs.csv"});
    EXPECT_EQ(r.exit, 0) << r.err;
    size_t count = 0;
    for (const std::string& line : words(zfntest::slurp(runner.dir() + "/fpjobs.csv"), '\n'))
      count += line.find("SortIntItem_IntTransJob") != std::string::npos;
    return count;
  };
  EXPECT_EQ(sortJobs(";THREAD_NUMBER=1"), 1u);
  EXPECT_GT(sortJobs(""), 1u);
}

// The multi-class logistic regression's iteration limit without its row is
// 1000, not the documented 100: a coordinate-descent fit of the golf rows
// takes 499 iterations and converges, and stops at 100 with the row.
TEST_F(ZfncallEntries, MultiClassLogisticIterationLimitDefault) {
  for (const auto& [limit, iterations, status] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "499", "Converged"},
           {";MAX_ITERATION=100", "100", "Convergence not reached after maximum number of iteration"}}) {
    const ZfncallResult r =
        call("LRMCTR_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;ENET_LAMBDA=0.001;ENET_ALPHA=0.5" + limit,
             {"--out", "MODEL=model.csv", "--out", "STATISTIC=-"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("\niter," + iterations + "\n"), std::string::npos) << limit << "\n" << r.out;
    EXPECT_NE(r.out.find("\nsolution status," + status + "\n"), std::string::npos) << limit << "\n" << r.out;
  }
}

// A multilayer perceptron trained stochastically takes MOMENTUM_FACTOR 0,
// but its parameter search (a RESAMPLING_METHOD row) reads the plain value
// as a one-value list whose values must be above 0: describe says both.
TEST_F(ZfncallEntries, PerceptronSearchRefusesAZeroMomentum) {
  const std::string rows =
      "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;TRAINING_STYLE=1;MAX_ITERATION=3;WEIGHT_INIT=1;"
      "HIDDEN_LAYER_ACTIVE_FUNC=1;OUTPUT_LAYER_ACTIVE_FUNC=1;HIDDEN_LAYER_SIZE=4,2;LEARNING_RATE=0.1;MOMENTUM_FACTOR=0."
      "0";
  const ZfncallResult plain = call("CREATEMLP_ANY", rows, {"--out", "MODEL=mlpm.csv"});
  EXPECT_EQ(plain.exit, 0) << plain.err;
  const ZfncallResult searched =
      call("CREATEMLP_ANY", rows + ";RESAMPLING_METHOD=cv;FOLD_NUM=2;EVALUATION_METRIC=ACCURACY",
           {"--out", "MODEL=mlpm.csv"});
  EXPECT_NE(searched.err.find("Invalid Parameter: values of MOMENTUM_FACTOR is invalid."), std::string::npos)
      << searched.err;
  const std::string d = described(runner, "CREATEMLP_ANY").out;
  EXPECT_NE(d.find("Note: 0 is taken: no momentum; with a RESAMPLING_METHOD row (a parameter search) only values "
                   "above 0 are: 0 is refused there"),
            std::string::npos)
      << d;
}

// The pruned dynamic programme has a row for every number of change points
// up to MaxK, each of which must fit the series it searches (every row of
// DATA from the third on): MaxK above the rows less 2 is refused, as its
// header line says.
TEST_F(ZfncallEntries, PrunedProgrammeMaxKFitsTheSearchedRows) {
  std::string rows = "ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < 12; ++i) rows += std::to_string(i) + "," + (i < 6 ? "0" : "10") + "\n";
  runner.file("steps12.csv", rows);
  for (const auto& [maxK, taken] : std::vector<std::pair<int, bool>>{{0, true}, {10, true}, {11, false}}) {
    const ZfncallResult r =
        call("CPDETECTION_ANY",
             "DATA=steps12.csv PARAMETERS=@p:SOLVER=PrunedDP;COSTFUNCTION=Normal_M;MaxK=" + std::to_string(maxK),
             {"--out", "CPLIST=-"});
    if (taken) {
      EXPECT_EQ(r.exit, 0) << maxK << "\n" << r.err;
    } else {
      EXPECT_NE(r.err.find("MaxK must not exceed the number of sampled rows (10)."), std::string::npos) << maxK << "\n"
                                                                                                        << r.err;
    }
  }
  EXPECT_NE(described(runner, "CPDETECTION_ANY")
                .out.find("\n  MaxK  Integer  optional  valid [0,n-2], n the rows of DATA (documented [0,+INF))  "
                          "default 0  if SOLVER in {PrunedDP}\n"),
            std::string::npos);
}

// PSME documents three lambda rows of the logistic regression, which it
// refuses to evaluate: nothing reads them, and describe and the call's
// warnings say so.
TEST_F(ZfncallEntries, ModelEvaluationLambdaRowsAreNotRead) {
  for (const char* entry : {"PSME", "PSME__OVERLOAD_3_4", "PSME__OVERLOAD_3_5", "PSME__OVERLOAD_3_6"}) {
    const std::string d = described(runner, entry).out;
    for (const char* name : {"LAMBDA_STEP", "MIN_LAMBDA", "MAX_LAMBDA"}) {
      const size_t at = d.find(std::string("\n  ") + name + "  Double");
      ASSERT_NE(at, std::string::npos) << entry << " " << name;
      size_t next = d.find('\n', at + 1);
      while (next != std::string::npos && d.compare(next, 7, "\n      ") == 0) next = d.find('\n', next + 1);
      const std::string block = d.substr(at, next - at);
      EXPECT_NE(block.find("  not read (documented valid "), std::string::npos) << entry << " " << name << block;
      EXPECT_NE(block.find("Note: not read"), std::string::npos) << entry << " " << name << block;
    }
  }
}

// The multi-class scoring takes VERBOSE_OUTPUT 0 and 1 only, as its header
// line says: 2 and -1 are refused by the parameter reader.
TEST_F(ZfncallEntries, MultiClassLogisticScoringVerboseOutputIsASwitch) {
  ASSERT_EQ(
      call("LRMCTR_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;MAX_ITERATION=100", {"--out", "MODEL=mclr.csv"}).exit,
      0);
  for (const char* entry : {"LRMCTE", "LRMCTE_ANY"}) {
    for (const auto& [value, taken] :
         std::vector<std::pair<std::string, bool>>{{"0", true}, {"1", true}, {"2", false}, {"-1", false}}) {
      const ZfncallResult r = call(entry, "DATA=golfnew.csv PARAMETERS=@p:VERBOSE_OUTPUT=" + value + " MODEL=mclr.csv");
      if (taken) {
        EXPECT_EQ(r.exit, 0) << entry << " " << value << "\n" << r.err;
      } else {
        EXPECT_NE(r.err.find("Value [" + value + "] of parameter VERBOSE_OUTPUT is invalid."), std::string::npos)
            << entry << " " << value << "\n"
            << r.err;
      }
    }
    EXPECT_NE(described(runner, entry)
                  .out.find("\n  VERBOSE_OUTPUT  Integer  optional  valid {0,1} (none documented)  default 0\n"),
              std::string::npos)
        << entry;
  }
}

// Affinity propagation's parameters as its documentation lists them (names,
// types, requirement, valid values, defaults, dependencies, in order), and
// where the function differs: CLUSTER_NUMBER optional, the iteration and job
// counts bounded, PREFERENCE's and SEED_RATIO's closed ends taken (all on the
// header lines), TIMES only for drawn candidates, the preference a quantile of
// the negated distances.
TEST_F(ZfncallEntries, DescribeShowsAffinityPropagationsDocumentationAndItsBounds) {
  const std::string documented =
      "  DISTANCE_METHOD  Integer  required  valid {1,2,3,4,5,6}\n      Distance method.\n      Codes: 1 Manhattan; ";
  const std::vector<std::string> lines = {
      "  CLUSTER_NUMBER  Integer  optional (documented required)  valid [0,+INF)  default 0\n      Cluster number.\n   "
      "   "
      "Note: without it the clusters are not merged (as with 0); a number above 0 merges them down to that many.\n",
      "  THREAD_NUMBER  Integer  optional  valid [1,512] (documented [1,+INF))  default 1\n      Number of threads to "
      "use.\n      Note: the number of jobs of each parallel step.\n",
      "  MAX_ITERATION  Integer  optional  valid [1,500] (documented [1,+INF))  default 500\n      Maximum number of "
      "iterations.\n      Note: a run that ends before any point has become an exemplar finds no cluster and is "
      "refused "
      "(\"table ... has no cluster found\"), as MAX_ITERATION 1 does on a dozen rows.\n  CON_ITERATION",
      "  CON_ITERATION  Integer  optional  valid [1,100] (documented [1,+INF))  default 100\n      Con iteration.\n  "
      "DAMP",
      "  DAMP  Double  optional  valid (0,1)  default 0.9\n      Damp.\n",
      "  PREFERENCE  Double  optional  valid [0,1] (documented (0,1))  default 0.5\n      Preference.\n      Note: a "
      "quantile, not a similarity: the similarity of two rows is minus their distance (DISTANCE_METHOD)",
      "  SEED_RATIO  Double  optional  valid (0,1] (documented (0,1))  default 1\n      Seed ratio.\n      "
      "Note: 1 (the default): every row is a candidate exemplar",
      "  TIMES  Integer  optional  valid (0,+INF)  default 1  if SEED_RATIO in (-INF,1)\n      Times.\n      Note: the "
      "number of drawn sampling passes; it applies only with an empty SEED_DATA and SEED_RATIO below 1.\n",
      "  MINKOW_P  Integer  optional  valid [1,+INF) (none documented)  default 3  if DISTANCE_METHOD in {3}\n      "
      "Minkow p.\n",
  };
  for (const char* entry : {"AP", "AP_ANY"}) {
    SCOPED_TRACE(entry);
    ZfncallResult r = described(runner, entry);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("  displayName: Affinity Propagation (3 Inputs, ") +
                         (std::string(entry) == "AP" ? "1 Output)\n" : "2 Output)\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  functionGroup: Clustering\n  isTrainFunction: No\n"), std::string::npos) << r.out;
    std::size_t at = r.out.find(documented);
    ASSERT_NE(at, std::string::npos) << r.out;
    for (const std::string& line : lines) {
      const std::size_t next = r.out.find(line, at);
      EXPECT_NE(next, std::string::npos) << line << "\n" << r.out;
      if (next != std::string::npos) at = next;
    }
    const bool any = std::string(entry) == "AP_ANY";
    EXPECT_EQ(r.out.find("  THREAD_RATIO  Double  optional  default 0\n") != std::string::npos, any) << r.out;
  }
}

// A parameter's value in another value column than the one the function
// reads: the function's refusal (the reader's message of an empty value,
// nothing appended), and zfncall's line on which column to write it in.
TEST_F(ZfncallEntries, ParameterInTheWrongValueColumnIsExplained) {
  runner.file("iqr_int.csv", "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMULTIPLIER,1,,\n");
  runner.file("iqr_double.csv", "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nMULTIPLIER,,1,\n");
  ZfncallResult r = runner.run({"call", kLib, "IQRTEST", "--in", "DATA=one_id.csv", "--in", "parameters=iqr_int.csv"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("zfncall: IQRTEST failed: KIB error[73001043]:Value [] of parameter MULTIPLIER is invalid. \n"),
            std::string::npos)
      << r.err;
  // (said once, before the call)
  const std::string said =
      "zfncall: warning: IQRTEST reads MULTIPLIER from DOUBLEARGS; its row has the value in INTARGS only "
      "(write it in DOUBLEARGS)\n";
  EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("MULTIPLIER from", r.err.find(said) + said.size()), std::string::npos) << r.err;
  r = runner.run({"call", kLib, "IQRTEST", "--in", "DATA=one_id.csv", "--in", "parameters=iqr_double.csv"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err.find("zfncall: warning"), std::string::npos) << r.err;
  // A value the function finds no value for and so takes its default is no longer taken without a
  // word: a percentage in INTARGS, a code in DOUBLEARGS.
  runner.file("part_int.csv",
              "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nTRAINING_PERCENT,1,,\n");
  r = runner.run({"call", kLib, "PARTITION", "--in", "DATA=ints.csv", "--in", "PARAMETERS=part_int.csv"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("zfncall: warning: PARTITION reads TRAINING_PERCENT from DOUBLEARGS; its row has the value in "
                       "INTARGS only (write it in DOUBLEARGS)\n"),
            std::string::npos)
      << r.err;
  runner.file("ad_double.csv",
              "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nOUTLIER_DEFINE,,1,\n");
  r = runner.run({"call", kLib, "ANOMALYDETECTION", "--in", "DATA=ints.csv", "--in", "PARAMETERS=ad_double.csv"});
  EXPECT_NE(r.err.find("zfncall: warning: ANOMALYDETECTION reads OUTLIER_DEFINE from INTARGS; its row has the value "
                       "in DOUBLEARGS only (write it in INTARGS)\n"),
            std::string::npos)
      << r.err;
}

TEST_F(ZfncallEntries, TopicsOfTheLibrary) {
  ZfncallResult r = runner.run({"topics", kLib});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("  KIB_DECISIONTREE "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Trace topics of the host (1):\n  ZFN_HOST_PROGRESS"), std::string::npos) << r.out;
}

// A kept model across the calls of one `zfncall run`: the state one call
// creates predicts twice in later calls (the direct call's densities each
// time), is deleted, and the call after that meets the missing state.
TEST_F(ZfncallEntries, RunKeepsAStateAcrossItsCalls) {
  const std::string dir = runner.dir();
  runner.file("fit.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,0.5,1.5\n2,-1,0.25\n3,2,2\n4,0,-1\n5,1.25,0.75\n");
  runner.file("score.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n10,0,0\n11,1,1\n12,3,-2\n");
  // The density model takes its bandwidth when it is created.
  runner.file("create.csv", parameterCsv("ALGORITHM=25;BANDWIDTH=0.8"));
  runner.file("kde.csv", parameterCsv("BANDWIDTH=0.8"));
  ZfncallResult direct =
      runner.run({"call", kLib, "KDE_ANY", "--in", "FITTING_DATA=fit.kde.csv", "--in", "SCORING_DATA=score.kde.csv",
                  "--in", "PARAMETERS=kde.csv", "--out", "RESULT=direct.csv"});
  ASSERT_EQ(direct.exit, 0) << direct.err;
  const std::string predict =
      "PREDICT_WITH_KIB_MODEL_STATE --in DATA=score.kde.csv --in STATE=state.csv "
      "--in PARAMETERS=kde.csv --layout RESULT=\"ID INTEGER, DENSITY_VALUE DOUBLE\" --out RESULT=";
  const std::string calls =
      "# a density model, kept\n"
      "call " +
      kLib +
      " CREATE_KIB_MODEL_STATE --in MODEL=fit.kde.csv --in PARAMETERS=create.csv "
      "--out STATE=state.csv\n"
      "call " +
      kLib + " " + predict + "first.csv\n\n" + kLib + " " + predict +
      "second.csv\n"
      "call " +
      kLib +
      " DELETE_KIB_MODEL_STATE --in STATE=state.csv --in PARAMETERS=create.csv "
      "--out MESSAGE=deleted.csv\n"
      "call " +
      kLib + " " + predict + "third.csv\n";
  runner.file("calls.txt", calls);
  ZfncallResult r = runner.run({"run", "--quiet", dir + "/calls.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("PREDICT_WITH_KIB_MODEL_STATE failed: Specified state doesn't exist. Please check the "
                       "validity of the state ID.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("calls.txt line 7: the run stops at this call\n"), std::string::npos) << r.err;
  const std::string densities = zfntest::slurp(dir + "/direct.csv");
  EXPECT_NE(zfntest::slurp(dir + "/state.csv").find("STATE_ID,"), std::string::npos);
  EXPECT_EQ(zfntest::slurp(dir + "/first.csv"), densities);
  EXPECT_EQ(zfntest::slurp(dir + "/second.csv"), densities);
  EXPECT_EQ(access((dir + "/third.csv").c_str(), F_OK), -1);
  // The calls from standard input; a state of an earlier process is not there.
  r = runner.run({"run", "-"}, "call " + kLib + " " + predict + "fourth.csv\n");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("standard input line 1: the run stops at this call"), std::string::npos) << r.err;
  // A line that is no call stops the run with the usage exit code.
  r = runner.run({"run", "-"}, "\n" + kLib + " KDE_ANY --no-such-option 1\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("zfncall: standard input line 2: "), std::string::npos) << r.err;
  r = runner.run({"run", "-"}, kLib + " KDE_ANY --in \"FITTING_DATA=fit.kde.csv\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("line 1: a quote (\") is not closed"), std::string::npos) << r.err;
}

// Outputs whose catalogue rows give no column names get those of the entry's
// _ANY form or of its documentation, not place names (C1, C2): statistics
// tables, k-means assignments, the quartiles and the error table of the
// per-group test.
TEST_F(ZfncallEntries, OutputsWithoutCatalogueNamesAreNamed) {
  struct Named {
    std::string entry, args, output;
    std::vector<std::string> header;
  };
  const std::vector<Named> named = {
      {"DISTRFIT", "DATA=one.csv PARAMETERS=@p:DISTRIBUTIONNAME=NORMAL", "RESULT", {"NAME:VARCHAR", "VALUE:VARCHAR"}},
      {"DISTRFIT",
       "DATA=one.csv PARAMETERS=@p:DISTRIBUTIONNAME=NORMAL",
       "STATISTICS",
       {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      {"WHITENOISETEST",
       "DATA=one_id.csv PARAMETERS=@p:LAG=3",
       "STATISTICS",
       {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      {"KMEANS",
       "DATA=ints.csv PARAMETERS=@p:GROUP_NUMBER=3",
       "RESULT",
       {"ID:INTEGER", "CLUSTER_ID:INTEGER", "DISTANCE:DOUBLE"}},
      {"TTEST", "data=one.csv", "result", {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      {"LRREGRESSION", "DATA=ints.csv", "SIGNIFICANCE", {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      {"MASSIVE_IQRTEST",
       "input=kmgrp.csv parameters=iqrgargs.csv",
       "outputValue",
       {"GROUP_ID:VARCHAR", "Q1_VALUE:DOUBLE", "Q3_VALUE:DOUBLE"}},
      {"MASSIVE_IQRTEST",
       "input=kmgrp.csv parameters=iqrgargs.csv",
       "ErrorMsgTBL",
       {"GROUP_ID:VARCHAR", "TIMESTAMP:VARCHAR", "ERROR_CODE:INTEGER", "MESSAGE:VARCHAR"}},
      {"IQRTESTNOEXCEPTION",
       "input=one_id.csv parameters=@p:MULTIPLIER=1.5",
       "ErrorMsgTBL",
       {"TIMESTAMP:VARCHAR", "ERROR_CODE:INTEGER", "MESSAGE:VARCHAR"}},
      {"CORRELATIONFUNCTION",
       "DATA=one_id.csv PARAMETERS=@p:MAX_LAG=3",
       "RESULT",
       {"LAG:INTEGER", "CV:DOUBLE", "CF:DOUBLE", "PACF:DOUBLE"}},
      {"DBSCAN",
       "DATA=ints.csv PARAMETERS=@p:AUTO_PARAM=false;MINPTS=2;RADIUS=6.0",
       "RESULT",
       {"ID:INTEGER", "CLUSTER_ID:INTEGER"}},
      {"DISTRPROB",
       "DATA=one.csv DISTRIBUTION_PARAMETER=dgamma.csv PARAMETERS=@p:LOWER_UPPER=1",
       "RESULT",
       {"X:DOUBLE", "PROBABILITY:DOUBLE"}},
      {"PCA",
       "DATA=ints.csv PARAMETERS=@p:SCORES=1",
       "LOADINGS_INFORMATION",
       {"COMPONENT_ID:VARCHAR", "SD:DOUBLE", "VAR_PROP:DOUBLE", "CUM_VAR_PROP:DOUBLE"}},
      {"MDS",
       "DATA=ints.csv PARAMETERS=@p:INPUT_TYPE=0;K=2",
       "RESULTTAB",
       {"ID:INTEGER", "DIMENSION:INTEGER", "VALUE:DOUBLE"}},
      {"MDS", "DATA=ints.csv PARAMETERS=@p:INPUT_TYPE=0;K=2", "STATTAB", {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      {"GLMESTIMATE",
       "DATA=ints.csv PARAMETERS=@p:FAMILY=gaussian --out MODEL=glmmodel.csv --out COEFFICIENT=glmcoef.csv --out "
       "VCOV=glmvcov.csv",
       "FITTED",
       {"ID:INTEGER", "eta:DOUBLE", "mu:DOUBLE"}},
      {"GLMPREDICT",
       "DATA=ints.csv MODEL=glmmodel.csv COEFFICIENT=glmcoef.csv VCOV=glmvcov.csv PARAMETERS=@p:TYPE=response",
       "PREDICTION",
       {"ID:INTEGER", "Predict:DOUBLE", "Std_Err:DOUBLE", "CI_Lower:DOUBLE", "CI_Upper:DOUBLE", "PI_Lower:DOUBLE",
        "PI_Upper:DOUBLE"}},
      {"AUTOARIMA",
       "DATA=arima.csv PARAMETERS=@p:SEASONAL_PERIOD=1;MAX_P=2;MAX_Q=2",
       "MODEL",
       {"KEY:VARCHAR", "VALUE:VARCHAR"}},
      {"ARIMATRAINNOEXCEPTION", "data=arima.csv args=@p:D=1;Q=1", "result", {"KEY:VARCHAR", "VALUE:VARCHAR"}},
      {"POLYNOMIALREGRESSION",
       "DATA=tr.csv PARAMETERS=@p:POLYNOMIAL_NUM=2;ALG=2",
       "SIGNIFICANCES",
       {"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"}},
      // the fitted rows' IDs under the name of the data's ID column, not the group column's
      {"MASSIVE_LRREGRESSION",
       "data=lrpart.csv iargs=mlrmparams.csv",
       "fittedValue",
       {"GROUP_ID:VARCHAR", "A:INTEGER", "VALUE:DOUBLE"}},
  };
  for (const Named& n : named) {
    ZfncallResult r = call(n.entry, n.args, {"--out", n.output + "=-"});
    ASSERT_EQ(r.exit, 0) << n.entry << ": " << r.err;
    const auto rows = cells(r.out);
    ASSERT_FALSE(rows.empty()) << n.entry;
    EXPECT_EQ(rows[0], n.header) << n.entry << " " << n.output << "\n" << r.out;
  }
}

// A white-noise test of a whole-number series keeps its statistics: Q (the
// Ljung-Box statistic, hand-derived: n(n+2) sum r_k^2/(n-k) over lags 1 to 3)
// and the chi-squared bound are doubles, not cut to the data column's type.
TEST_F(ZfncallEntries, WhiteNoiseStatisticsOfAnIntegerSeriesAreDoubles) {
  runner.file("wn_int.csv", "ID:INTEGER,X:INTEGER\n1,3\n2,5\n3,4\n4,8\n5,6\n6,9\n7,2\n8,7\n9,5\n10,6\n11,3\n12,8\n");
  for (const std::string entry : {"WHITENOISETEST", "WHITENOISETEST_ANY"}) {
    ZfncallResult r = call(entry, "DATA=wn_int.csv PARAMETERS=@p:LAG=3",
                           {"--out", std::string(entry == "WHITENOISETEST" ? "STATISTICS" : "STATS") + "=-"});
    ASSERT_EQ(r.exit, 0) << entry << ": " << r.err;
    const auto rows = cells(r.out);
    ASSERT_EQ(rows.size(), 4u) << entry << "\n" << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"STAT_NAME:VARCHAR", "STAT_VALUE:DOUBLE"})) << entry;
    EXPECT_EQ(rows[2][0], "Q") << r.out;
    EXPECT_NEAR(std::stod(rows[2][1]), 10.02230303030303, 1e-9) << r.out;
    EXPECT_EQ(rows[3][0], "chi^2") << r.out;
    EXPECT_NE(std::stod(rows[3][1]), std::floor(std::stod(rows[3][1]))) << r.out;
  }
}

// Choices a function makes without a word are told: a regression forest for
// an INTEGER label of few values, a column of numbers read as text (a
// category then), and the column KNN_CV_ANY took as its label.
TEST_F(ZfncallEntries, SilentChoicesAreWarnedAbout) {
  std::string faithful = "ID:INTEGER,ERUPTIONS:DOUBLE,WAITING\n";
  for (int i = 0; i < 30; ++i)
    faithful += std::to_string(i) + "," + std::to_string(1.5 + (i % 7) * 0.5) + "," +
                (i % 10 == 3 ? std::string("long") : std::to_string(50 + i)) + "\n";
  runner.file("faithful.csv", faithful);
  std::string many = "ID:INTEGER,X:INTEGER,Y:INTEGER\n";
  for (int i = 0; i < 12; ++i)
    many += std::to_string(i) + "," + std::to_string((i * 5) % 7) + "," + std::to_string(10 * i) + "\n";
  runner.file("manyvalues.csv", many);
  runner.file("knnlabel.csv",
              "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n1,0.5,1.25\n2,1.5,2.25\n3,2.5,0.25\n4,3.5,1.25\n"
              "5,4.5,2.25\n6,0.5,0.25\n7,1.5,1.25\n8,2.5,2.25\n9,3.5,0.25\n");
  struct Case {
    const char* entry;
    std::string args, said;  // said: on standard error ("" for no warning at all)
  };
  const std::string forest =
      "zfncall: warning: RANDOMFOREST_ANY trains a regression forest: its label Y is an INTEGER column (2 distinct "
      "values) that CATEGORICAL_VARIABLE does not name; the row CATEGORICAL_VARIABLE,,,Y trains a classification "
      "forest\n";
  const std::vector<Case> cases = {
      {"RANDOMFOREST_ANY", "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1;TREES_NUM=3;SEED=2", forest},
      {"RANDOMFOREST_ANY", "DATA=lrbin.csv PARAMETERS=@p:HAS_ID=1;TREES_NUM=3;SEED=2;CATEGORICAL_VARIABLE=Y", ""},
      // an INTEGER label of more than 10 values is a regression's
      {"RANDOMFOREST_ANY", "DATA=manyvalues.csv PARAMETERS=@p:HAS_ID=1;TREES_NUM=3;SEED=2", ""},
      {"KMEANS", "DATA=faithful.csv PARAMETERS=@p:GROUP_NUMBER=2",
       "zfncall: warning: faithful.csv, column WAITING: read as text, though 27 of its 30 values are numbers; the "
       "first of the 3 others is \"long\" on line 5\n"},
      {"KNN_CV_ANY",
       "TRAINING_DATA=knnlabel.csv PARAMETERS=@p:RESAMPLING_METHOD=cv;FOLD_NUM=3;EVALUATION_METRIC=ACCURACY",
       "zfncall: KNN_CV_ANY took the column X (DOUBLE) of TRAINING_DATA as its label: the first column after the ID "
       "(HAS_ID 1, the default); FUNCTIONALITY 0 (classification) takes an INTEGER or VARCHAR label; a "
       "DEPENDENT_VARIABLE row takes another column\n"},
  };
  for (const Case& c : cases) {
    ZfncallResult r = call(c.entry, c.args, {"--out", "MODEL=-"});
    if (std::string(c.entry) != "RANDOMFOREST_ANY") r = call(c.entry, c.args);
    if (c.said.rfind("zfncall: warning: ", 0) == 0 || c.said.empty()) {
      EXPECT_EQ(r.exit, 0) << c.entry << " " << c.args << "\n" << r.err;
      EXPECT_EQ(r.err, c.said) << c.entry << " " << c.args;
    } else {
      EXPECT_EQ(r.exit, 1) << c.entry << "\n" << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << c.entry << "\n" << r.err;
    }
  }
}

// What describe's header lines now say where the calls differed from them, against calls: the
// condition-index _ANY form runs HAS_ID 0 (one proportion column more, as CONDITIONINDEX does), an
// MLP activation code outside 1 to 13 is refused naming the value, GBDTTRAIN's tuning reads its
// RANGE_ rows (no "may ignore it"), AUC_ANY's POSITIVE_LABEL has no default: text labels
// without it are refused; HCAGGLOMERATE has no distance 5; PSME's forest evaluation takes ACCURACY
// only.
TEST_F(ZfncallEntries, HeaderLinesHoldWhereTheCallsDiffered) {
  const ZfncallResult any = call("CONDITIONINDEX_ANY", "DATA=ints.csv PARAMETERS=@p:HAS_ID=0", {"--out", "RESULTS=-"});
  const ZfncallResult plain = call("CONDITIONINDEX", "DATA=ints.csv PARAMETERS=@p:HAS_ID=0", {"--out", "RESULTS=-"});
  ASSERT_EQ(any.exit, 0) << any.err;
  ASSERT_EQ(plain.exit, 0) << plain.err;
  const auto body = [](const std::string& out) { return out.substr(out.find('\n')); };
  EXPECT_EQ(body(any.out), body(plain.out));
  EXPECT_NE(any.out.find("COMPONENT_ID:VARCHAR,EIGENVALUE:DOUBLE,CONDITION_INDEX:DOUBLE,ID:DOUBLE,A:DOUBLE"),
            std::string::npos)
      << any.out;
  for (const char* active : {"HIDDEN_LAYER_ACTIVE_FUNC", "OUTPUT_LAYER_ACTIVE_FUNC"}) {
    const bool hidden = std::string(active) == "HIDDEN_LAYER_ACTIVE_FUNC";
    const std::string rows = std::string("HAS_ID=1;HIDDEN_LAYER_SIZE=4,2;TRAINING_STYLE=0;MAX_ITERATION=5;") +
                             "HIDDEN_LAYER_ACTIVE_FUNC=" + (hidden ? "14" : "3") +
                             ";OUTPUT_LAYER_ACTIVE_FUNC=" + (hidden ? "3" : "14");
    const ZfncallResult r = call("CREATEMLP_ANY", "DATA=golf.csv PARAMETERS=@p:" + rows);
    // the trainer names the parameter only
    EXPECT_NE(r.err.find(std::string("Value $VAL$ of parameter ") + active + " is invalid."), std::string::npos)
        << r.err;
  }
  const ZfncallResult tuned =
      call("GBDTTRAIN", "DATA=golf.csv PARAMETERS=@p:FOLD_NUM=2;ITER_NUM=2;RANGE_ITER_NUM=[2,2,4]");
  EXPECT_EQ(tuned.exit, 0) << tuned.err;
  EXPECT_EQ(tuned.err.find("RANGE_ITER_NUM"), std::string::npos) << tuned.err;
  runner.file("auctext.csv", "ID:INTEGER,Y:VARCHAR,P:DOUBLE\n1,yes,0.9\n2,no,0.2\n3,yes,0.4\n4,no,0.6\n");
  const ZfncallResult unlabelled = call("AUC_ANY", "DATA=auctext.csv PARAMETERS=@p:THREAD_NUMBER=1");
  EXPECT_NE(unlabelled.err.find("The value of positive label is empty"), std::string::npos) << unlabelled.err;
  const ZfncallResult labelled =
      call("AUC_ANY", "DATA=auctext.csv PARAMETERS=@p:POSITIVE_LABEL=yes", {"--out", "AUC=-"});
  EXPECT_NE(labelled.out.find("AUC,0.75\n"), std::string::npos) << labelled.err;
  const ZfncallResult d = described(runner, "AUC_ANY");
  EXPECT_NE(d.out.find("  POSITIVE_LABEL  Varchar  optional  no default (documented 1)\n"), std::string::npos) << d.out;
  EXPECT_NE(described(runner, "GBDTTRAIN").out.find("\n  RANGE_ITER_NUM  STRINGARGS"), std::string::npos);
  // hierarchical clustering has no distance 5, which its header line's set leaves out
  const std::string linkage = "DATA=ints.csv PARAMETERS=@p:CLUSTER_NUM=3;CLUSTER_METHOD=1;DISTANCE_FUNC=";
  EXPECT_EQ(call("HCAGGLOMERATE", linkage + "4").exit, 0);
  EXPECT_NE(call("HCAGGLOMERATE", linkage + "5").err.find("The distance function is invalid."), std::string::npos);
  EXPECT_NE(described(runner, "HCAGGLOMERATE")
                .out.find("  DISTANCE_FUNC  Integer  optional  valid {1,2,3,4,6,7,8,9,10} (documented [1,10])"),
            std::string::npos);
  // the forest's evaluation takes ACCURACY only, as the note under PARAM_SELECTION_MEASURE says
  const std::string psme =
      "FUNCTION_NAME=psmename.csv DATA=lrbin.csv PARAMETERS=@p:PARAM_SELECTION=1;TRY_NUM_MAX=2;"
      "PARAM_SELECTION_MEASURE=";
  EXPECT_EQ(call("PSME__OVERLOAD_3_6", psme + "ACCURACY").exit, 0);
  EXPECT_NE(
      call("PSME__OVERLOAD_3_6", psme + "F1_SCORE").err.find("RF only support ACCUARCY measure methods: F1_SCORE"),
      std::string::npos);
  EXPECT_NE(described(runner, "PSME__OVERLOAD_3_6")
                .out.find("Note: with FUNCTION_NAME RANDOMFOREST only ACCURACY is taken: F1_SCORE is refused"),
            std::string::npos);
}

// What describe tells of the choices a function makes by itself, each claim
// held against a run: DISTRFIT's default fitting method on its line, the
// logistic regression's scaling of a penalised fit (against scipy), the
// search syntax on every searching entry.
TEST_F(ZfncallEntries, DescribeTellsTheSilentChoices) {
  const auto describe = [&](const std::string& entry) {
    ZfncallResult d = described(runner, entry);
    EXPECT_EQ(d.exit, 0) << entry << d.err;
    std::string flat;  // blanks and line ends as one blank
    for (const auto& w : words(d.out, ' '))
      if (!w.empty()) flat += w + " ";
    return std::make_pair(d.out, std::regex_replace(flat, std::regex("\\s+"), " "));
  };
  const std::vector<std::pair<std::string, std::string>> claims = {
      {"RANDOMFOREST_ANY",
       "DATA: the label is the last column (or DEPENDENT_VARIABLE; the one before the last when "
       "WEIGHT_VARIABLE names the last), and its type decides the kind of forest"},
      {"RANDOMFORESTTRAIN", "unless CATEGORICAL_VARIABLE names the INTEGER label, which then holds classes"},
      {"LOGISTICREGRESSION_ANY", "with divisor n under coordinate descent (METHOD 2"},
      {"LOGISTICREGRESSION", "Acts whenever it is above 0, whatever METHOD"},
      {"LOGISTICREGRESSION__OVERLOAD_2_3", "Separable classes: classes that a weighted sum of the features separates"},
      {"KNN_CV_ANY", "TRAINING_DATA: the label is the first column after the ID"},
  };
  for (const auto& [entry, claim] : claims) EXPECT_NE(describe(entry).second.find(claim), std::string::npos) << entry;
  for (const char* entry : {"ALS_ANY", "FRMTRAIN_ANY", "POLYNOMIALREGRESSION_ANY", "LRREGRESSION_ANY", "GLM_ANY",
                            "LRMCTR_ANY", "CREATEMLP_ANY", "DECISIONTREE_ANY", "KNN_CV_ANY", "SVMTRAIN_ANY",
                            "NBCTRAIN_ANY", "LOGISTICREGRESSION_ANY", "KDE_CV_ANY"})
    EXPECT_NE(describe(entry).second.find("NAME_VALUES lists them in braces, \"{0.1, 1, 10}\" (texts in quotes: "
                                          "\"{'a', 'b'}\"), NAME_RANGE gives \"[start, step, end]\""),
              std::string::npos)
        << entry;
  const auto [distr, flat] = describe("DISTRFIT");
  EXPECT_NE(distr.find("  OPTIMAL_METHOD  Integer  optional  valid {0,1}  default 1 (median ranking) for WEIBULL, 0 "
                       "(maximum likelihood) for every other distribution\n"),
            std::string::npos)
      << distr;
  // the default the line gives is what a call without OPTIMAL_METHOD does
  runner.file("lives.csv", "X:DOUBLE\n3.1\n5.4\n7.2\n8.8\n10.3\n12.9\n4.4\n6.6\n");
  for (const auto& [law, method] : std::vector<std::pair<std::string, std::string>>{{"WEIBULL", "1"}, {"GAMMA", "0"}}) {
    const ZfncallResult without =
        call("DISTRFIT", "DATA=lives.csv PARAMETERS=@p:DISTRIBUTIONNAME=" + law, {"--out", "RESULT=-"});
    const ZfncallResult with =
        call("DISTRFIT", "DATA=lives.csv PARAMETERS=@p:DISTRIBUTIONNAME=" + law + ";OPTIMAL_METHOD=" + method,
             {"--out", "RESULT=-"});
    ASSERT_EQ(without.exit, 0) << without.err;
    EXPECT_EQ(without.out, with.out) << law;
  }
  // the ridge fit standardises with divisor n under METHOD 2 and n - 1 under METHOD 0 (scipy)
  runner.file("ridge.csv", kRidgeCsv);
  for (const auto& [method, want] :
       std::vector<std::pair<std::string, const double*>>{{"2", kRidgeMethod2}, {"0", kRidgeMethod0}}) {
    const ZfncallResult r = call("LOGISTICREGRESSION_ANY",
                                 "DATA=ridge.csv PARAMETERS=@p:HAS_ID=1;METHOD=" + method +
                                     ";ENET_ALPHA=0.0;ENET_LAMBDA=0.5;EXIT_THRESHOLD=1e-12",
                                 {"--out", "COEFFICIENTS=-"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto rows = words(r.out, '\n');
    ASSERT_GE(rows.size(), 4u) << r.out;
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(words(rows[k + 1], ',')[1]), want[k], 1e-6) << method << k;
  }
}

// A default layout whose column repeats an input column (an ID, a label)
// takes that column's type: text labels and IDs come out as text, not NULL.
TEST_F(ZfncallEntries, CopiedLabelsAndIdsKeepTheirType) {
  runner.file("ldatext.csv", kLdaFitCsv);
  runner.file("ldaquery.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE\n1,1.0,2.2\n2,5.2,4.1\n3,3.1,8.2\n");
  ASSERT_EQ(call("LDAFIT", "DATA=ldatext.csv PARAMETERS=@p:HAS_ID=1",
                 {"--out", "PRIOR=ldatprior.csv", "--out", "CLASSIFIER=ldatclf.csv"})
                .exit,
            0);
  ZfncallResult r =
      call("LDACLASSIFY", "DATA=ldaquery.csv PRIOR=ldatprior.csv CLASSIFIER=ldatclf.csv", {"--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "ID:INTEGER,Y:VARCHAR,SCORE:DOUBLE\n" + std::string(r.out.substr(r.out.find('\n') + 1)));
  for (const auto& row : words(r.out.substr(r.out.find('\n') + 1), '\n'))
    if (!row.empty()) {
      EXPECT_NE(words(row, ',')[1], "") << r.out;
    }
  runner.file("golftext.csv",
              "ID:VARCHAR,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER\nv100,Sunny,70,65,0\n"
              "v101,Rain,79,90,1\n");
  ASSERT_EQ(call("GBDT_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=3", {"--out", "MODEL=gbtxt.csv"}).exit, 0);
  r = call("GBDTPREDICT", "DATA=golftext.csv MODEL=gbtxt.csv", {"--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "ID:VARCHAR,SCORE:VARCHAR,CONFIDENCE:DOUBLE");
  EXPECT_NE(r.out.find("\nv100,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nv101,"), std::string::npos) << r.out;
}

// LDAFIT's label where DEPENDENT_VARIABLE names it (here the column after the ID): the
// default layouts of PRIOR, CLASSIFIER and PROJECTION_MODEL take that column as the label and
// the others as the features, with and without an ID.
TEST_F(ZfncallEntries, LdaFitDefaultLayoutsFollowTheNamedLabel) {
  std::string moved;
  for (const auto& line : words(kLdaFitCsv, '\n'))
    if (!line.empty()) {
      const auto c = words(line, ',');
      moved += c[0] + "," + c[3] + "," + c[1] + "," + c[2] + "\n";
    }
  runner.file("ldamoved.csv", moved);
  runner.file("ldamoved0.csv", withoutFirstColumn(moved));
  for (const char* id : {"1", "0"}) {
    SCOPED_TRACE(id);
    const ZfncallResult r =
        call("LDAFIT",
             std::string("DATA=") + (id == std::string("1") ? "ldamoved.csv" : "ldamoved0.csv") +
                 " PARAMETERS=@p:DO_PROJECTION=1;DEPENDENT_VARIABLE=Y;HAS_ID=" + id,
             {"--out", "PRIOR=ldamp.csv", "--out", "CLASSIFIER=ldamc.csv", "--out", "PROJECTION_MODEL=ldamm.csv"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto header = [this](const char* file) {
      const std::string text = zfntest::slurp(runner.dir() + "/" + file);
      return text.substr(0, text.find('\n'));
    };
    EXPECT_EQ(header("ldamp.csv"), "Y:VARCHAR,PRIOR:DOUBLE");
    EXPECT_EQ(header("ldamc.csv"), "Y:VARCHAR,COEFF_A:DOUBLE,COEFF_B:DOUBLE,INTERCEPT:DOUBLE");
    EXPECT_EQ(header("ldamm.csv"), "NAME:VARCHAR,A:DOUBLE,B:DOUBLE");
    EXPECT_EQ(cells(zfntest::slurp(runner.dir() + "/ldamp.csv")).size(), 4u);  // the header and three classes
  }
}

// A search's selected parameters (PARAM_NAME, INT_VALUE, DOUBLE_VALUE,
// STRING_VALUE) are taken as a parameter table, its four columns by position:
// the refit with them is the search's model, byte for byte. The value columns
// named in another order are refused.
TEST_F(ZfncallEntries, SearchSelectionIsAParameterTable) {
  runner.file("ridgesearch.csv", kRidgeCsv);
  ZfncallResult search = call("LOGISTICREGRESSION_ANY",
                              "DATA=ridgesearch.csv PARAMETERS=@p:HAS_ID=1;RESAMPLING_METHOD=cv;FOLD_NUM=3;"
                              "EVALUATION_METRIC=ACCURACY;PARAM_SEARCH_STRATEGY=grid;"
                              "ENET_LAMBDA_VALUES={0.001,0.05,0.5};SEED=1",
                              {"--out", "PARAMETER=selected.csv", "--out", "COEFFICIENTS=searched.csv", "-q"});
  ASSERT_EQ(search.exit, 0) << search.err;
  const std::string selected = zfntest::slurp(runner.dir() + "/selected.csv");
  ASSERT_EQ(
      selected.rfind("PARAM_NAME:VARCHAR,INT_VALUE:INTEGER,DOUBLE_VALUE:DOUBLE,STRING_VALUE:VARCHAR\nENET_LAMBDA,", 0),
      0u)
      << selected;
  // the selected rows and the call's own (HAS_ID) under the search's header
  runner.file("refit.csv", selected + "HAS_ID,1,,\n");
  ZfncallResult refit = call("LOGISTICREGRESSION_ANY", "DATA=ridgesearch.csv PARAMETERS=refit.csv",
                             {"--out", "COEFFICIENTS=refitted.csv", "-q"});
  ASSERT_EQ(refit.exit, 0) << refit.err;
  EXPECT_EQ(zfntest::slurp(runner.dir() + "/refitted.csv"), zfntest::slurp(runner.dir() + "/searched.csv"));
  runner.file("swapped.csv",
              "PARAM_NAME:VARCHAR,DOUBLE_VALUE:DOUBLE,INT_VALUE:INTEGER,STRING_VALUE:VARCHAR\n"
              "ENET_LAMBDA,0.05,,\nHAS_ID,,1,\n");
  ZfncallResult swapped =
      call("LOGISTICREGRESSION_ANY", "DATA=ridgesearch.csv PARAMETERS=swapped.csv", {"--out", "COEFFICIENTS=-", "-q"});
  EXPECT_EQ(swapped.exit, 2);
  EXPECT_NE(swapped.err.find("PARAMETERS: the columns of a parameter table are NAME,INTARGS,DOUBLEARGS,STRINGARGS, "
                             "not PARAM_NAME,DOUBLE_VALUE,INT_VALUE,STRING_VALUE"),
            std::string::npos)
      << swapped.err;
}

// Functions that refuse a parameter table without rows (though every
// parameter has a default) are asked for one, and describe says so; a
// function that takes it runs without one; a kept logistic-regression model
// refuses it in its prediction, and zfncall then says why.
TEST_F(ZfncallEntries, EmptyParameterTablesAreToldOrTaken) {
  runner.file("ridgefit.csv", kRidgeCsv);
  ASSERT_EQ(call("LOGISTICREGRESSION_ANY", "DATA=ridgefit.csv PARAMETERS=@p:HAS_ID=1",
                 {"--out", "COEFFICIENTS=ridgecoef.csv", "-q"})
                .exit,
            0);
  ZfncallResult r = runner.run(
      {"call", kLib, "FORECASTWITHLOGISTICR_ANY", "--in", "DATA=ridgefit.csv", "--in", "COEFFICIENTS=ridgecoef.csv"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("missing --in for PARAMETERS (it refuses a parameter table without rows, though every "
                       "parameter has a default: one row of a parameter it reads serves)"),
            std::string::npos)
      << r.err;
  r = call("FORECASTWITHLOGISTICR_ANY", "DATA=ridgefit.csv COEFFICIENTS=ridgecoef.csv PARAMETERS=@p:THREAD_NUMBER=1",
           {"--out", "RESULT=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  for (const char* entry : {"FORECASTWITHLOGISTICR_ANY", "LRMCTE_ANY", "EXPREGRESSION", "SAMPLING_ANY", "CROSTON",
                            "SPM_ANY", "PREDICT_WITH_KIB_MODEL_STATE"}) {
    const ZfncallResult d = described(runner, entry);
    EXPECT_NE(d.out.find("refuses a parameter table without rows (\"Input table PARAMETERS is empty\")"),
              std::string::npos)
        << entry << "\n"
        << d.out;
  }
  // a function that takes an empty parameter table runs without one
  r = runner.run({"call", kLib, "UNIVARSTAT", "--in", "DATA=ints.csv", "--out", "RESULT=-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  // a kept logistic-regression model refuses it in the prediction, and zfncall says why
  runner.file("create20.csv", "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,20,,\n");
  runner.file("kept.calls", "call " + kLib +
                                " CREATE_KIB_MODEL_STATE --in MODEL=ridgecoef.csv --in PARAMETERS=create20.csv --out "
                                "STATE=state20.csv\ncall " +
                                kLib +
                                " PREDICT_WITH_KIB_MODEL_STATE --in DATA=ridgefit.csv --in STATE=state20.csv --out "
                                "RESULT=kept20.csv\n");
  r = runner.run({"run", "kept.calls"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("zfncall: PREDICT_WITH_KIB_MODEL_STATE refuses a parameter table without rows, though every "
                       "parameter has a default; give it one row of a parameter it reads\n"),
            std::string::npos)
      << r.err;
}

// The prediction entries that keep their model in a state read STATE_ID
// though their documentation does not list it: no warning that they may
// ignore it, and an unknown id is the function's own error.
TEST_F(ZfncallEntries, StateIdOfThePredictionEntriesIsRead) {
  runner.file("state_params.csv",
              "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSTATE_ID,,,nope\n");
  runner.file("no_model.csv", "ROW_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n");
  for (const char* entry : {"GBDTPREDICT_ANY", "HGBTPREDICT_ANY", "PREDICTWITHMLP_ANY"}) {
    ZfncallResult r = call(entry, "DATA=ints.csv MODEL=no_model.csv PARAMETERS=state_params.csv");
    EXPECT_EQ(r.exit, 1) << entry << r.err;
    EXPECT_EQ(r.err.find("may ignore"), std::string::npos) << entry << r.err;
    EXPECT_NE(r.err.find("Provided state ID is not valid"), std::string::npos) << entry << r.err;
  }
}

// An entry whose documentation lists no parameters: a misspelt name is warned
// about against the names describe lists as read, with the closest one, and a
// parameter whose value sits in another value column than the one read gets
// the column; names it reads give no word.
TEST_F(ZfncallEntries, MisspeltParametersOfUndocumentedEntriesAreWarned) {
  struct Case {
    std::string rows, warning;  // the warning first on standard error
    int exit;
  };
  const std::vector<Case> cases = {
      {"BANDWITH,,0.8,\n",
       "zfncall: warning: KDE_ANY: describe does not list the parameter BANDWITH among the names the function "
       "reads (closest name it lists: BANDWIDTH)\n",
       0},
      {"BANDWIDTH,1,,\n",
       "zfncall: warning: KDE_ANY reads BANDWIDTH from DOUBLEARGS; its row has the value in INTARGS only (write it "
       "in DOUBLEARGS)\n",
       1},
      {"BANDWIDTH,,0.8,\nKERNEL,1,,\n", "", 0},
  };
  for (const Case& c : cases) {
    runner.file("kde_params.csv", "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n" + c.rows);
    ZfncallResult r = call("KDE_ANY", "FITTING_DATA=ints.csv SCORING_DATA=ints.csv PARAMETERS=kde_params.csv");
    EXPECT_EQ(r.exit, c.exit) << c.rows << r.err;
    EXPECT_EQ(c.exit == 0 ? r.err : r.err.substr(0, c.warning.size()), c.warning) << c.rows;
  }
}

// Per-group parameters: a row of a group id that no data group has, or of an
// empty one, is named in a warning (the function gives it to no group; the
// rows of the id every group reads are not warned about), and describe of
// every per-group entry says how the rows find their group.
TEST_F(ZfncallEntries, PerGroupParameterRowsWithoutAGroupAreWarnedAbout) {
  runner.file("gp.csv",
              "GROUP_ID,NAME,INTARGS,DOUBLEARGS,STRINGARGS\n1,MULTIPLIER,,1.5,\n3,MULTIPLIER,,1.0,\n,MULTIPLIER,,1.0,\n"
              "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,MULTIPLIER,,1.5,\n");
  runner.file("gp_own.csv", "GROUP_ID,NAME,INTARGS,DOUBLEARGS,STRINGARGS\n1,MULTIPLIER,,1.5,\n2,MULTIPLIER,,1.5,\n");
  ZfncallResult r = call("MASSIVE_IQRTEST", "input=kmgrp.csv parameters=gp.csv", {"--out", "testResult=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(
      r.err,
      "zfncall: warning: MASSIVE_IQRTEST: the parameter rows of GROUP_ID 3 match no group of input; no group gets "
      "them (GROUP_ID KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID gives a row to every group)\n"
      "zfncall: warning: MASSIVE_IQRTEST: the parameter rows of an empty GROUP_ID match no group of input; no "
      "group gets them (GROUP_ID KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID gives a row to every group)\n");
  // The result is that of the rows the groups do get.
  ZfncallResult own = call("MASSIVE_IQRTEST", "input=kmgrp.csv parameters=gp_own.csv", {"--out", "testResult=-"});
  ASSERT_EQ(own.exit, 0) << own.err;
  EXPECT_EQ(own.err, "");
  EXPECT_EQ(r.out, own.out);
  ZfncallResult list = runner.run({"list", kLib});
  ASSERT_EQ(list.exit, 0) << list.err;
  std::vector<std::string> massive;
  for (const auto& line : words(list.out, '\n')) {
    const auto w = words(line, ' ');
    if (w.size() >= 2 && w[1].rfind("MASSIVE_", 0) == 0) massive.push_back(w[1]);
  }
  // every one described by one zfncall (the library loaded once), each
  // description then found in that output
  describeTogether(runner, massive);
  std::vector<std::string> texts;
  for (const std::string& e : massive) texts.push_back(described(runner, e).out);
  for (size_t k = 0; k < massive.size(); ++k)
    EXPECT_NE(
        texts[k].find("GROUP_ID: the first column of the parameter table says which group of the data a row is for"),
        std::string::npos)
        << massive[k] << "\n"
        << texts[k];
  EXPECT_GT(massive.size(), 30u);
}

// The lines a function writes to the host's standard output go to standard
// error: the model comparison's (the parameters read, its two jobs made and
// run) leave the statistics on standard output a clean table.
TEST_F(ZfncallEntries, HostStandardOutputGoesToStandardError) {
  const std::string dir = std::string(ZFN_SOURCE_DIR) + "/examples/model_evaluation/";
  ZfncallResult r = runner.run({"call", kLib, "MODEL_COMPARISON_REGRESSION_ANY", "--in", "DATA=" + dir + "houses.csv",
                                "--in", "CONFIG=" + dir + "config.csv", "--in",
                                "PARAMETERS=" + dir + "params_comparison.csv", "--out", "TESTING_STATISTICS=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto [kept, counts] = withoutTableCounts(r.err);
  EXPECT_EQ(kept,
            "KIBModelComparisonRegression:: read Parms BEGIN\nnJobs = 2\n"
            "KIBModelComparisonRegression::getModelJob BEGIN-----------\n"
            "KIBModelComparisonRegression::getModelJob BEGIN-----------\n"
            "ModelingJobBase executed\nModelingJobBase executed\n");
  EXPECT_EQ(counts, 3u);  // one per candidate
  const auto lines = words(r.out, '\n');
  ASSERT_EQ(lines.size(), 16u) << r.out;  // the header and five statistics of three candidates
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(words(lines[i], ',').size(), 3u) << lines[i];
}

// MULTIVARSTAT's matrix of a table with an ID column: the row-name column and
// the ID variable's column have distinct names, and the file reads back.
TEST_F(ZfncallEntries, MultivariateStatisticsReadBack) {
  for (const std::string entry : {"MULTIVARSTAT", "MULTIVARSTAT_ANY"}) {
    ZfncallResult r = call(entry, "DATA=ints.csv", {"--out", "RESULT=" + entry + ".csv"});
    ASSERT_EQ(r.exit, 0) << entry << ": " << r.err;
    const auto rows = cells(zfntest::slurp(runner.dir() + "/" + entry + ".csv"));
    ASSERT_EQ(rows.size(), 5u) << entry;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ID:VARCHAR", "ID_2:DOUBLE", "A:DOUBLE", "B:DOUBLE", "C:DOUBLE"}));
    ZfncallResult back = call("DATASUMMARY", "DATA=" + entry + ".csv");
    EXPECT_EQ(back.exit, 0) << entry << ": " << back.err;
  }
}

// A prediction with a kept model needs no --layout in a run that created the
// state: its output is laid out as the algorithm's own prediction entry lays
// it out (the same file as that entry's call). A state of another process
// cannot be known: the failed call names --layout.
TEST_F(ZfncallEntries, KeptModelPredictionsAreLaidOutByTheirAlgorithm) {
  const std::string dir = runner.dir();
  runner.file("fit.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,0.5,1.5\n2,-1,0.25\n3,2,2\n4,0,-1\n5,1.25,0.75\n");
  runner.file("score.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n10,0,0\n11,1,1\n12,3,-2\n");
  ASSERT_EQ(call("GBDT_ANY", "DATA=golf.csv PARAMETERS=@p:HAS_ID=1;ITER_NUM=3 --out MODEL=gbdt.model.csv").exit, 0);
  ASSERT_EQ(call("DECISIONTREE_ANY", "DATA=golf.csv PARAMETERS=@p:ALGORITHM=3;HAS_ID=1 --out MODEL=dt.model.csv").exit,
            0);
  ASSERT_EQ(call("CREATEBPNN",
                 "DATA=golfnoid.csv PARAMETERS=@p:HIDDEN_LAYER_SIZE=4,2;HIDDEN_LAYER_ACTIVE_FUNC=3;OUTPUT_LAYER_ACTIVE_"
                 "FUNC=3;TRAINING_STYLE=0;MAX_ITERATION=20 --out MODEL=bpnn.model.csv")
                .exit,
            0);
  struct Kept {
    int algorithm;
    std::string entry, data, model, parameters;  // the prediction entry and its tables
  };
  const std::vector<Kept> kept = {
      {23, "GBDTPREDICT_ANY", "DATA=golfnew.csv", "MODEL=gbdt.model.csv", "THREAD_NUMBER=1"},
      {3, "DTPREDICT_ANY", "DATA=golfnew.csv", "MODEL=dt.model.csv", "THREAD_NUMBER=1"},
      {25, "KDE_ANY", "SCORING_DATA=score.kde.csv", "FITTING_DATA=fit.kde.csv", "BANDWIDTH=0.8"},
      // a perceptron's state of the classic create entry predicts in the older form
      {9, "PREDICTWITHBPNN", "DATA=golfnew.csv", "MODEL=bpnn.model.csv", "THREAD_NUMBER=1"},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.entry);
    const std::string data = k.data.substr(k.data.find('=') + 1), model = k.model.substr(k.model.find('=') + 1);
    runner.file("create.csv", parameterCsv("ALGORITHM=" + std::to_string(k.algorithm) + ";" + k.parameters));
    runner.file("predict.csv", parameterCsv(k.parameters));
    ZfncallResult direct = runner.run({"call", kLib, k.entry, "--in", k.data, "--in", k.model, "--in",
                                       "PARAMETERS=predict.csv", "--out", "RESULT=direct.csv"});
    ASSERT_EQ(direct.exit, 0) << direct.err;
    const std::string predict = "call " + kLib + " PREDICT_WITH_KIB_MODEL_STATE --in DATA=" + data +
                                " --in STATE=state.csv --in PARAMETERS=predict.csv --out RESULT=";
    runner.file("calls.txt", "call " + kLib + " CREATE_KIB_MODEL_STATE --in MODEL=" + model +
                                 " --in PARAMETERS=create.csv --out STATE=state.csv\n" + predict + "kept.csv\n" +
                                 "call " + kLib +
                                 " DELETE_KIB_MODEL_STATE --in STATE=state.csv --in PARAMETERS=create.csv "
                                 "--out MESSAGE=deleted.csv\n");
    ZfncallResult r = runner.run({"run", "--quiet", dir + "/calls.txt"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(zfntest::slurp(dir + "/kept.csv"), zfntest::slurp(dir + "/direct.csv"));
    EXPECT_EQ(zfntest::slurp(dir + "/deleted.csv"),
              "ID:VARCHAR,TIMESTAMP:VARCHAR,ERROR_CODE:INTEGER,MESSAGE:VARCHAR\n");
    // The state table of the finished run, in a process of its own.
    r = runner.run({"run", "-"}, predict + "other.csv\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("zfncall: the layout of RESULT follows the algorithm of the state, which zfncall knows only "
                         "for a state that a CREATE_KIB_MODEL_STATE call of the same run made"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("declare it with --layout RESULT=\"COL TYPE, ...\""), std::string::npos) << r.err;
  }
}

// zfncall batch: each line a call of its own process, as zfncall call runs
// it (the same outputs, error texts and exit codes, no state of an earlier
// line), its streams in the files the line names, "NUMBER EXIT" per call, and
// the batch goes on after a failed call.
TEST_F(ZfncallEntries, BatchRunsEachCallAsCallDoes) {
  const std::string dir = runner.dir();
  runner.file("fit.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,0.5,1.5\n2,-1,0.25\n3,2,2\n4,0,-1\n5,1.25,0.75\n");
  runner.file("score.kde.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n10,0,0\n11,1,1\n12,3,-2\n");
  runner.file("create.csv", parameterCsv("ALGORITHM=25;BANDWIDTH=0.8"));
  runner.file("kde.csv", parameterCsv("BANDWIDTH=0.8"));
  const std::vector<std::string> density{
      kLib,   "KDE_ANY",           "--in", "FITTING_DATA=fit.kde.csv", "--in", "SCORING_DATA=score.kde.csv",
      "--in", "PARAMETERS=kde.csv"};
  const std::vector<std::vector<std::string>> calls{
      {kLib, "CREATE_KIB_MODEL_STATE", "--in", "MODEL=fit.kde.csv", "--in", "PARAMETERS=create.csv", "--out",
       "STATE=state.csv"},
      {kLib, "PREDICT_WITH_KIB_MODEL_STATE", "--in", "DATA=score.kde.csv", "--in", "STATE=state.csv", "--in",
       "PARAMETERS=kde.csv", "--layout", "RESULT=ID INTEGER, DENSITY_VALUE DOUBLE", "--out", "RESULT=-"},
      density,
      {kLib, "KDE_ANY", "--no-such-option", "1"},
      {kLib, "NO_SUCH_FUNCTION"},
      {dir + "/no-such-library.so", "KDE_ANY"},
  };
  std::string lines = "# a comment, then an empty line\n\n";
  for (size_t k = 0; k < calls.size(); ++k) {
    // The density call's streams into one file; the first call with the word call.
    lines +=
        "o" + std::to_string(k) + ".txt " + (k == 2 ? "o" : "e") + std::to_string(k) + ".txt" + (k == 0 ? " call" : "");
    for (const auto& w : calls[k]) lines += " '" + w + "'";
    lines += "\n";
  }
  runner.file("calls.txt", lines);
  const ZfncallResult r = runner.run({"batch", "calls.txt"});
  // The lines that are no call the batch can make (an option call does not know, a library that
  // does not load) are refused before their files are opened, and the batch's exit code says so.
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_EQ(r.out, "3 0\n4 1\n5 0\n6 2\n7 2\n8 2\n");
  EXPECT_NE(r.err.find("zfncall: batch: calls.txt line 6 is refused: its words after OUT and ERR are no call: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zfncall: batch: calls.txt line 8 is refused: its library " + dir +
                       "/no-such-library.so does not load ("),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("line 7"), std::string::npos) << r.err;
  for (size_t k = 0; k < calls.size(); ++k) {
    if (k == 3 || k == 5) {
      EXPECT_NE(access((dir + "/o" + std::to_string(k) + ".txt").c_str(), F_OK), 0) << k;
      EXPECT_NE(access((dir + "/e" + std::to_string(k) + ".txt").c_str(), F_OK), 0) << k;
      continue;
    }
    std::vector<std::string> argv{"call"};
    argv.insert(argv.end(), calls[k].begin(), calls[k].end());
    const ZfncallResult alone = runner.run(argv);
    // The model state of the first call lived in its own process only.
    if (k == 1) {
      EXPECT_NE(alone.err.find("Specified state doesn't exist"), std::string::npos) << alone.err;
    }
    EXPECT_EQ(zfntest::slurp(dir + "/o" + std::to_string(k) + ".txt"), alone.out) << k;
    if (k != 2) {
      EXPECT_EQ(zfntest::slurp(dir + "/e" + std::to_string(k) + ".txt"), alone.err) << k;
    }
    // Each failed call says why; the state's creation (which reads BANDWIDTH for a density
    // state, so no warning) and the density call (one file for both streams) say nothing.
    EXPECT_EQ(alone.err.empty(), k == 0 || k == 2) << k << ": " << alone.err;
  }
  EXPECT_NE(zfntest::slurp(dir + "/o2.txt").find("# RESULT\n"), std::string::npos);
  // A line that is no call ends the batch with the usage exit code, after the calls before it.
  const ZfncallResult bad = runner.run({"batch", "-"}, "a.txt b.txt " + kLib + " KDE_ANY --quiet\na.txt b.txt\n");
  EXPECT_EQ(bad.exit, 2);
  EXPECT_EQ(bad.out.substr(0, 2), "1 ");
  EXPECT_NE(bad.err.find("line 2: a line is OUT ERR LIB FUNCTION"), std::string::npos) << bad.err;
}

// The progress a trainer reports reaches zfncall's line: KDE_CV_ANY's
// search reports each fold of each bandwidth (zfncall asks for the reports
// by adding the PROGRESS_INDICATOR_ID row a database host would).
TEST_F(ZfncallEntries, ProgressLineShowsTheTrainersSteps) {
  runner.file("fit.cv.csv", "ID:INTEGER,X1:DOUBLE\n1,0.5\n2,-1\n3,2\n4,0\n5,1.25\n6,0.3\n");
  runner.file("cv.csv",
              "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
              "RESAMPLING_METHOD,,,loocv\nEVALUATION_METRIC,,,NLL\nPARAM_SEARCH_STRATEGY,,,grid\n"
              "BANDWIDTH_VALUES,,,\"{0.5, 1}\"\n");
  ZfncallResult r =
      runner.run({"call", kLib, "KDE_CV_ANY", "--in", "FITTING_DATA=fit.cv.csv", "--in", "PARAMETERS=cv.csv", "--out",
                  "STATISTIC=s.csv", "--out", "CV_PARAMETERS=c.csv", "--progress", "--progress-after", "0"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Six rows left out in turn for each of two bandwidths: twelve steps.
  EXPECT_NE(r.err.find(", step 12 of 12 (100 %): BANDWIDTH="), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

#endif  // ZFNCALL_PATH
