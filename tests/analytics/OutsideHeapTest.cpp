// The heap a call takes outside the host's allocator tree, measured by
// zfncall-heap (tools/heap-measure): for entries whose working memory all
// comes from their named node, the outside bytes of a call stay the same
// while its input grows, and the node's peak reaches the size the data
// implies. Under the address sanitizer only operator new is measured (the
// sanitizer owns malloc), so there the outside bytes leave out Eigen's
// matrices; the node peaks say the same in every build.
#include <gtest/gtest.h>

#if defined(ZFNCALL_PATH) && defined(ZFNCALL_HEAP_PATH)

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace outside_heap_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const std::string kParams = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";

// Rows ID, A, B, C of three spread features.
std::string features(int n) {
  std::string t = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i) + "," + std::to_string((i * 37 % 101) * 0.5) + "," +
         std::to_string((i * 53 % 89) * 0.25 + 1) + "," + std::to_string((i * 17 % 31) * 1.5) + "\n";
  return t;
}

// One call: the entry, its input files at n rows (NAME -> CSV text) and
// the input arguments (NAME=file).
struct Call {
  const char* entry;
  std::function<std::map<std::string, std::string>(int)> files;
  std::vector<std::string> inputs;
};

// The measures of one call: the outside bytes at their peak and the nodes'
// peaks by name (the largest of each name).
struct Measure {
  long long outside = -1;
  long long pluginNew = -1;   // the part of `outside` the plug-in took with operator new
  long long outsideEnd = -1;  // the outside bytes still held when the call ended
  std::map<std::string, unsigned long long> nodes;
  std::string err;
};

class OutsideHeap : public ::testing::Test {
protected:
  // The calls (a call and its rows each) through one `zfncall-heap batch`:
  // each call a process of its own, the library loaded once.
  std::vector<Measure> measure(const std::vector<std::pair<const Call*, int>>& calls) {
    const auto quoted = [](const std::string& w) { return "'" + w + "'"; };
    const std::string dir = m_runner.dir();
    std::string lines;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      const Call& c = *calls[k].first;
      const std::string tag = "call" + std::to_string(k);
      lines += quoted(tag + ".out") + " " + quoted(tag + ".err") + " call " + quoted(kLib) + " " + c.entry +
               " -q --allocators " + quoted(dir + "/" + tag + ".alloc");
      for (const auto& [name, text] : c.files(calls[k].second)) m_runner.file(tag + "_" + name, text);
      for (const auto& in : c.inputs) {
        // an option and its value ("--layout TABLE=COLUMNS") as written
        if (in.rfind("--", 0) == 0) {
          const std::size_t blank = in.find(' ');
          lines += " " + in.substr(0, blank) + " " + quoted(in.substr(blank + 1));
          continue;
        }
        const std::size_t eq = in.find('=');
        lines += " --in " + quoted(in.substr(0, eq + 1) + dir + "/" + tag + "_" + in.substr(eq + 1));
      }
      lines += "\n";
    }
    m_runner.file("calls.batch", lines);
    const std::string report = dir + "/calls.heap";
    setenv("ZFNCALL_HEAP_REPORT", report.c_str(), 1);
    const zfntest::ZfncallResult whole = m_runner.run({"batch", "calls.batch"});
    unsetenv("ZFNCALL_HEAP_REPORT");
    std::vector<Measure> out(calls.size());
    // the batch's answers: the line of each call and its exit code
    std::istringstream answers(whole.out);
    std::vector<int> exits(calls.size(), -1);
    for (std::size_t line = 0, code = 0; answers >> line >> code;)
      if (line >= 1 && line <= calls.size()) exits[line - 1] = static_cast<int>(code);
    // one line per call that ran, in call order
    std::istringstream heap(zfntest::slurp(report));
    std::size_t k = 0;
    for (std::string line; std::getline(heap, line);) {
      while (k < calls.size() && exits[k] != 0) ++k;
      if (line.empty() || line[0] == '#' || k == calls.size()) continue;
      std::istringstream f(line);
      std::string entry;
      f >> entry >> out[k].outside >> out[k].outsideEnd >> out[k].pluginNew;
      ++k;
    }
    for (std::size_t j = 0; j < calls.size(); ++j) {
      Measure& m = out[j];
      m.err = exits[j] == 0 ? std::string() : zfntest::slurp(dir + "/call" + std::to_string(j) + ".err") + whole.err;
      std::istringstream rows(zfntest::slurp(dir + "/call" + std::to_string(j) + ".alloc"));
      std::string row;
      std::getline(rows, row);  // header
      while (std::getline(rows, row)) {
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
        if (cells.size() != 4) continue;
        auto& peak = m.nodes[cells[1]];
        peak = std::max<unsigned long long>(peak, std::stoull(cells[2]));
      }
    }
    return out;
  }

  // Every call of `table` at both sizes: the measure `of` grows by at most
  // the bound from the small input to the large one.
  template <std::size_t N>
  void expectFlat(const Call (&table)[N], long long Measure::*of, const char* what);

  zfntest::ZfncallRunner m_runner{ZFNCALL_HEAP_PATH};
};

// A series of n steps with a trend and a season of 12.
std::string series(int n) {
  std::string t = "ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i) + "," +
         std::to_string(50 + 0.2 * i + 8 * std::sin(2 * M_PI * i / 12) + (i * 37 % 101) / 50.0) + "\n";
  return t;
}

// The data of n rows that `data` gives, with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> dataWithRows(std::string (*data)(int), std::string rows) {
  return [data, rows](int n) {
    return std::map<std::string, std::string>{{"data.csv", data(n)}, {"params.csv", kParams + rows}};
  };
}

// A smoothing call over a series of n steps with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> smoothFiles(std::string rows) {
  return dataWithRows(series, std::move(rows));
}

// One group of n steps for MULTIPLEFORECASTSMOOTHING: with two, the groups'
// jobs run side by side and the outside peak holds one or both groups'
// fixed parameter maps as the threads happen to meet, whatever the rows.
std::map<std::string, std::string> groupSeriesFiles(int n) {
  std::string data = "G:VARCHAR,ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    data += "S1," + std::to_string(i) + "," + std::to_string(20 + 0.1 * i + (i * 53 % 89) / 30.0) + "\n";
  const std::string params =
      "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
      "S1,FORECAST_MODEL_NAME,,,DESM\nS1,OPTIMIZER_RANDOM_SEED,1,,\nS1,FORECAST_NUM,3,,\n";
  return {{"data.csv", data}, {"params.csv", params}};
}

const std::string kTripleRows = "CYCLE,12,,\nSEASONAL,1,,\nINITIAL_METHOD,1,,\nFORECAST_NUM,5,,\nMEASURE_NAME,,,MSE\n";

// Feature rows with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> featureFiles(std::string rows) {
  return dataWithRows(features, std::move(rows));
}

// A series of n periods in shuffled row order with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> periodFiles(std::string rows) {
  return [rows](int n) {
    std::string t = "P:INTEGER,V:DOUBLE\n";
    for (int i = 0; i < n; ++i) {
      const int p = i * 97 % n + 1;
      t += std::to_string(p) + "," + std::to_string(10 + 0.05 * p + (p * 37 % 101) / 50.0) + "\n";
    }
    return std::map<std::string, std::string>{{"data.csv", t}, {"params.csv", kParams + rows}};
  };
}

// An AR(1) model table whose working series of n values ("dy") is kept,
// each value "k.25", and the parameters of a forecast from it.
std::map<std::string, std::string> arimaModelFiles(int n) {
  std::string dy;
  for (int i = 0; i < n; ++i) dy += (i ? ";" : "") + std::to_string(i % 10) + ".25";
  std::string t =
      "KEY:VARCHAR,VALUE:VARCHAR\np,1\nAR,0.5\nd,0\nq,0\nMA,\nsigma^2,1.5\nlog-likelihood,-10\n"
      "AIC,1\nAICc,1\nBIC,1\ndy(n-p:n-1)_aux,0\ndy(n-p:n-1)_0,0.25\ndy_aux,0\ndy_0," +
      dy + "\nx(n-d:n-1)_aux,\ny(n-d:n-1)_aux,\nepsilon(n-q:n-1)_aux,\n";
  return {{"model.csv", t}, {"params.csv", kParams + "FORECAST_METHOD,0,,\nFORECAST_LENGTH,5,,\n"}};
}

// Rows ID, A, B, S, Y of two spread features, a category of three values
// and a two-valued label that follows A.
std::string labelled(int n) {
  std::string t = "ID:INTEGER,A:DOUBLE,B:DOUBLE,S:VARCHAR,Y:VARCHAR\n";
  const char* kinds[] = {"red", "green", "blue"};
  for (int i = 0; i < n; ++i) {
    const double a = (i * 37 % 101) * 0.5;
    t += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string((i * 53 % 89) * 0.25 + 1) + "," +
         kinds[i * 7 % 3] + "," + (a + (i * 17 % 31) > 40 ? "yes" : "no") + "\n";
  }
  return t;
}

// Rows ID, A, B, C of `features` and an integer class Y that follows A.
std::string classified(int n) {
  std::string t = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE,Y:INTEGER\n";
  for (int i = 0; i < n; ++i) {
    const double a = (i * 37 % 101) * 0.5;
    t += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string((i * 53 % 89) * 0.25 + 1) + "," +
         std::to_string((i * 17 % 31) * 1.5) + "," + (a + (i * 17 % 31) > 40 ? "1" : "0") + "\n";
  }
  return t;
}

// The rows of `classified` with A null in every even row.
std::string classifiedWithNulls(int n) {
  std::string t = classified(n), out;
  std::size_t row = 0, start = 0;
  for (std::size_t end; (end = t.find('\n', start)) != std::string::npos; start = end + 1, ++row) {
    std::string line = t.substr(start, end - start);
    if (row > 0 && row % 2 == 1) {  // data row row - 1 is even: its A goes
      const std::size_t a = line.find(','), b = line.find(',', a + 1);
      line.erase(a + 1, b - a - 1);
    }
    out += line + "\n";
  }
  return out;
}

// A boosted-tree model of one tree as GBDT_ANY writes it (A below 9.5 is
// "no"), the n rows of `features` to score and an empty parameter table.
std::map<std::string, std::string> gbdtModelFiles(int n) {
  std::string model = "ROW_INDEX:INTEGER,KEY:VARCHAR,VALUE:VARCHAR\n";
  const char* rows[] = {"FEATURE_MAP,1",
                        "A__KIB_TYPE__DOUBLE,",
                        "LABEL_MAP,2",
                        "0,no",
                        "1,yes",
                        "LEARNER_MODEL_PARAM,3",
                        "base_score,0",
                        "num_class,2",
                        "num_feaure,1",
                        "NAMES,2",
                        "name_gbm,gbtree",
                        "name_obj,binary:logistic",
                        "GBTREE_MODEL_PARAM,4",
                        "num_feature,1",
                        "num_output_group,1",
                        "num_trees,1",
                        "size_leaf_vector,0",
                        "TREE_STRUCT_INFO,2",
                        "node_info,\"parent,left,right,sindex,info\"",
                        "stat_info,\"loss_chg,sum_hess,base_weight,leaf_child_cnt\"",
                        "TREEPARAM_0,4",
                        "num_deleted,0",
                        "num_nodes,3",
                        "num_roots,1",
                        "size_leaf_vector,0",
                        "NODE_0_0,5",
                        "parent,-1",
                        "left,1",
                        "right,2",
                        "sindex,2147483648",
                        "info,9.5",
                        "NODE_0_1,5",
                        "parent,-2147483648",
                        "left,-1",
                        "right,-1",
                        "sindex,0",
                        "info,-0.4",
                        "NODE_0_2,5",
                        "parent,0",
                        "left,-1",
                        "right,-1",
                        "sindex,0",
                        "info,0.4",
                        "TREE_INFO,1",
                        "0,0"};
  int k = 0;
  for (const char* r : rows) model += std::to_string(k++) + "," + r + "\n";
  return {{"data.csv", features(n)}, {"model.csv", model}, {"params.csv", kParams}};
}

// A second-engine model of one tree over A and S of `labelled` (A below 20
// is "no"), the n rows of `labelled` to score and an empty parameter table;
// the JSON texts are CSV-quoted.
// A multi-class coefficient table over A, B and the levels of S (classes
// yes and no, intercepts named as training names them), the n rows of
// `labelled` without their label to score, every class of every row.
std::map<std::string, std::string> mclrModelFiles(int n) {
  std::string data, line;
  std::istringstream rows(labelled(n));
  while (std::getline(rows, line)) data += line.substr(0, line.rfind(',')) + "\n";
  std::string model = "VARIABLE_NAME:VARCHAR,CLASS:VARCHAR,COEFFICIENT:DOUBLE\n";
  for (const char* c : {"__KIB_INTERCEPT__,yes,-1", "A,yes,0.05", "B,yes,0.01", "S__KIB_KEY_DELIMIT__red,yes,0.5",
                        "S__KIB_KEY_DELIMIT__green,yes,-0.5", "S__KIB_KEY_DELIMIT__blue,yes,0"}) {
    const std::string yes(c);
    model += yes + "\n" + yes.substr(0, yes.find(',')) + ",no,0\n";
  }
  return {{"data.csv", data}, {"model.csv", model}, {"params.csv", kParams + "VERBOSE_OUTPUT,1,,\n"}};
}

// The full form of affinity propagation over the n rows of `features`
// (no seed rows), on one thread.
std::map<std::string, std::string> apFiles(int n) {
  return {{"data.csv", features(n)},
          {"seeds.csv", "ID:INTEGER,SEED:INTEGER\n"},
          {"params.csv", kParams + "DISTANCE_METHOD,1,,\nTHREAD_NUMBER,1,,\nMAX_ITERATION,50,,\n"}};
}

// The same rows with the given parameter rows (and no seeds).
std::function<std::map<std::string, std::string>(int)> apFilesWith(std::string rows) {
  return [rows](int n) {
    std::map<std::string, std::string> f = apFiles(n);
    f["params.csv"] = kParams + rows;
    return f;
  };
}

std::map<std::string, std::string> hgbtModelFiles(int n) {
  const std::string header =
      R"({""nclass"":2,""param"":{""bs"":0.5,""obj"":""binary:logistic""},""ver"":""1.8.4"",)"
      R"(""var"":{""map"":[[""blue"",""green"",""red""],[""no"",""yes""]],""name"":[""A"",""S"",""Y""],)"
      R"(""repl"":[0.0,0.0,0,0],""typ"":[100,83,83]}})";
  const std::string tree = R"({""height"":1,""nnode"":3,""nodes"":[)"
                           R"({""ch"":[1,2],""gn"":0.0,""id"":0,""n"":0,""op"":""nil"",""sp"":0,""w"":0.0},)"
                           R"({""ch"":[],""gn"":0.0,""id"":1,""n"":0,""op"":""lt"",""sp"":-1,""w"":-1.0,""x"":20.0},)"
                           R"({""ch"":[],""gn"":0.0,""id"":2,""n"":0,""op"":""ge"",""sp"":-1,""w"":1.0,""x"":20.0}]})";
  const std::string model =
      "ROW_INDEX:INTEGER,TREE_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n1,-1,\"" + header + "\"\n2,0,\"" + tree + "\"\n";
  return {{"data.csv", labelled(n)}, {"model.csv", model}, {"params.csv", kParams}};
}

// n customers of five times each, one of four items at each time, and a
// sequential-pattern search at support 0.5.
std::map<std::string, std::string> sequenceFiles(int n) {
  std::string t = "C:INTEGER,T:INTEGER,I:INTEGER\n";
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 5; ++s)
      t += std::to_string(c) + "," + std::to_string(s) + "," + std::to_string((c + s * 3) % 4) + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "MIN_SUPPORT,,0.5,\n"}};
}

// n booking rows: three readings a day of the next three days, the rows'
// day numbers, referred days and values.
std::map<std::string, std::string> bookingFiles(int n) {
  std::string t = "ID:INTEGER,DAY:INTEGER,FOR_DAY:INTEGER,ROOMS:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i) + "," + std::to_string(i / 3) + "," + std::to_string(i / 3 + i % 3) + "," +
         std::to_string(5 + (i * 37 % 11)) + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "BOOKING_ADV,3,,\nLAG,2,,\n"}};
}

// n rows of baskets of two items each, one of five items a row, mined by
// as many slices as rows: THREAD_NUMBER above the rows gives the basket
// conversion one job and one arena a row.
std::map<std::string, std::string> basketFiles(int n) {
  std::string t = "T:INTEGER,I:INTEGER\n";
  for (int i = 0; i < n; ++i) t += std::to_string(i / 2) + "," + std::to_string(i * 7 % 5) + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "MIN_SUPPORT,,0.3,\nMIN_CONFIDENCE,,0.5,\nTHREAD_NUMBER,200,,\n"}};
}

// n ratings of 8 users and 13 items: the same pairs again and again, so that
// the rating matrix (Eigen's) and the model stay the size of the pairs while
// the rows grow.
std::map<std::string, std::string> ratingFiles(int n) {
  std::string t = "USER:INTEGER,ITEM:INTEGER,RATING:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i % 8) + "," + std::to_string(i * 5 % 13) + "," + std::to_string(1 + i * 7 % 5) + "\n";
  return {{"data.csv", t}};
}

std::map<std::string, std::string> mdsFiles(int n) {
  return {{"data.csv", features(n)},
          {"params.csv", kParams + "INPUT_TYPE,0,,\nK,2,,\nDISTANCE_LEVEL,2,,\nTHREAD_RATIO,,0.5,\n"}};
}

// PSME's naive Bayes evaluation over two folds of n rows of `labelled`.
std::map<std::string, std::string> psmeNaiveBayesFiles(int n) {
  return {{"names.csv", "ID:INTEGER,NAME:VARCHAR\n1,NBCTRAIN\n"},
          {"data.csv", labelled(n)},
          {"params.csv", kParams + "EVALUATION_SEED,1,,\nLAPLACE,,1.0,\n"}};
}

// n scored rows of two text labels, "yes" the positive one.
std::map<std::string, std::string> aucBinaryFiles(int n) {
  std::string t = "ID:INTEGER,Y:VARCHAR,P:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t +=
        std::to_string(i) + "," + (i * 7 % 3 == 0 ? "no" : "yes") + "," + std::to_string((i * 37 % 101) / 100.0) + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "POSITIVE_LABEL,,,yes\n"}};
}

// n IDs of three text classes and, in the opposite ID order, one predicted
// probability row per ID and class.
std::map<std::string, std::string> aucClassesFiles(int n) {
  const char* classes[] = {"setosa", "versicolor", "virginica"};
  std::string labels = "ID:INTEGER,CLASS:VARCHAR\n", predicted = "ID:INTEGER,CLASS:VARCHAR,P:DOUBLE\n";
  for (int i = 0; i < n; ++i) labels += std::to_string(i) + "," + classes[i * 7 % 3] + "\n";
  for (int i = n; i-- > 0;)
    for (int c = 0; c < 3; ++c)
      predicted +=
          std::to_string(i) + "," + classes[c] + "," + std::to_string(((i + 1) * (c + 3) * 37 % 101) / 100.0) + "\n";
  return {{"labels.csv", labels}, {"predicted.csv", predicted}};
}

// n tokens of documents of four (DOC, POS, WORD and, for training, LABEL)
// over eight words, and a training of five iterations.
std::map<std::string, std::string> crfTrainFiles(int n) {
  const char* words[] = {"Mr", "Smith", "in", "Paris", "Ms", "Jones", "at", "Rome"};
  const char* labels[] = {"O", "PER", "O", "LOC"};
  std::string t = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i / 4) + "," + std::to_string(i % 4) + "," + words[(i % 4 + 4 * (i / 4 % 2)) % 8] + "," +
         labels[i % 4] + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "MAX_ITERATION,5,,\n"}};
}

// The files of `files` with every token in the one document 0: the factor
// tables of the objective and of the decoding grow with the document.
template <std::map<std::string, std::string> (*files)(int)>
std::map<std::string, std::string> oneDocument(int n) {
  std::map<std::string, std::string> f = files(n);
  std::istringstream in(f["data.csv"]);
  std::string line, out;
  std::getline(in, line);
  out = line + "\n";
  for (int position = 0; std::getline(in, line); ++position) {
    const std::size_t afterPosition = line.find(',', line.find(',') + 1);
    out += "0," + std::to_string(position) + line.substr(afterPosition) + "\n";
  }
  f["data.csv"] = out;
  return f;
}

// A model of two labels and the one class feature ("###"), and n tokens of
// documents of four to label; the JSON text is CSV-quoted.
std::map<std::string, std::string> crfPredictFiles(int n) {
  const std::string model =
      R"({""classIndex"":[[""O"",""PER""]],""defaultSymbol"":""O"",""disJunctionWidth"":0,)"
      R"(""edgeLabel"":[[0,0],[1,0],[0,1],[1,1]],""featureIndex"":[[""###|Node""]],""frequences"":1,)"
      R"(""maxNGramLength"":0,""noMidNGram"":0,""nodeLabel"":[[0],[1]],""useClassFeature"":1,)"
      R"(""useDisjunctive"":0,""useNGram"":0,""useNext"":0,""usePrev"":0,""usePrevSequences"":0,)"
      R"(""useSequences"":0,""useTypeSeqs"":0,""useTypeSeqs2"":0,""useTypeySeqs"":0,""useWord"":0,)"
      R"(""weights"":[[0.5,-0.5]],""windowSize"":2,""wordForm"":0})";
  std::string t = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i / 4) + "," + std::to_string(i % 4) + ",w" + std::to_string(i % 4) + "\n";
  return {{"data.csv", t},
          {"model.csv", "ROW_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n0,\"" + model + "\"\n"},
          {"params.csv", kParams}};
}

// Entries whose working memory all comes from their node, at two sizes:
// what they take outside it stays below a small bound (their parameter
// maps, the host's job objects) and does not grow with the rows.
const Call kFlat[] = {
    {"MDS", mdsFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"TRIPLESMOOTH_ANY", smoothFiles(kTripleRows), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"BROWNEXPSMOOTH_ANY",
     smoothFiles("FORECAST_NUM,5,,\nADAPTIVE_METHOD,1,,\nMEASURE_NAME,,,MSE\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"MULTIPLEFORECASTSMOOTHING", groupSeriesFiles, {"input=data.csv", "parameter=params.csv"}},
    {"ACCELERATEDKMEANS",
     featureFiles("GROUP_NUMBER,3,,\nMEMORY_MODE,2,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ANOMALYDETECTION__OVERLOAD_2_3",
     featureFiles("GROUP_NUMBER,0,,\nMAX_N_CLUSTER,6,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"FACTOR_ANALYSIS_ANY", featureFiles("FACTOR_NUMBER,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ABC_ANY",
     periodFiles("PERCENT_A,,0.7,\nPERCENT_B,,0.2,\nPERCENT_C,,0.1,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"TRENDTEST_ANY", periodFiles("METHOD,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"GBDT_ANY", dataWithRows(labelled, "HAS_ID,1,,\nITER_NUM,3,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // the tuning's folds: two grid points of two folds each
    {"GBDT_ANY",
     dataWithRows(labelled, "HAS_ID,1,,\nITER_NUM,2,,\nFOLD_NUM,2,,\nRANGE_MAX_TREE_DEPTH,,,\"[2, 2, 3]\"\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"GBDTPREDICT", gbdtModelFiles, {"DATA=data.csv", "PARAMETERS=params.csv", "MODEL=model.csv"}},
    // trees of two levels, whose JSON (a library's own heap) does not grow
    // with the rows: full trees at both sizes (without MIN_CHILD_HESSIAN,
    // which leaves nodes of the smaller table leaves)
    {"HGBT_ANY",
     dataWithRows(labelled, "HAS_ID,1,,\nITER_NUM,2,,\nMAX_DEPTH,2,,\nTHREAD_RATIO,,0,\nMIN_CHILD_HESSIAN,,0,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"HGBTPREDICT_ANY", hgbtModelFiles, {"DATA=data.csv", "MODEL=model.csv", "PARAMETERS=params.csv"}},
    // the treatments A, B and C of every row as subjects
    {"ANOVAONEWAYRM", featureFiles(""), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"RVMTRAIN", bookingFiles, {"dataset=data.csv", "args=params.csv"}},
    {"FPGROWTH", basketFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // the customers' numbers, their item times and views
    {"SPM", sequenceFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // multi-class logistic regression: its design, class numbers and the
    // working matrices of either solver and of the statistics
    {"LRMCTR", dataWithRows(labelled, "HAS_ID,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"LRMCTR_ANY",
     dataWithRows(labelled, "HAS_ID,1,,\nSTAT_INF,1,,\nMETHOD,1,,\nENET_LAMBDA,,0.01,\nENET_ALPHA,,0.5,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // the scoring of every class of every row by a coefficient table
    {"LRMCTE", mclrModelFiles, {"DATA=data.csv", "PARAMETERS=params.csv", "MODEL=model.csv"}},
    // the search of two penalties over three folds
    {"LRMCTR_ANY",
     dataWithRows(labelled,
                  "HAS_ID,1,,\nRESAMPLING_METHOD,,,cv\nFOLD_NUM,3,,\nPARAM_SEARCH_STRATEGY,,,grid\n"
                  "ENET_LAMBDA_VALUES,,,\"{0.01,0.1}\"\nENET_ALPHA,,0.5,\nEVALUATION_METRIC,,,NLL\nSEED,1,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // an AR(1) fit that keeps its whole working series for the forecast,
    // and a forecast from a model table that keeps one
    {"ARIMATRAIN", smoothFiles("P,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ARIMAFORECAST", arimaModelFiles, {"MODEL=model.csv", "PARAMETERS=params.csv"}},
    // the documents' words, labels and shapes, the feature index and the
    // copied labels (the model text's JSON stays as large: the words repeat),
    // and the labelling's words, shapes, features and decoded labels
    {"CRF_ANY", crfTrainFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"CRF_PREDICT_ANY", crfPredictFiles, {"DATA=data.csv", "MODEL=model.csv", "PARAMETERS=params.csv"}},
    // one document of all the tokens: its clique set's tables and
    // messages, and the decoding's scores and pointers
    {"CRF_ANY", oneDocument<crfTrainFiles>, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"CRF_PREDICT_ANY", oneDocument<crfPredictFiles>, {"DATA=data.csv", "MODEL=model.csv", "PARAMETERS=params.csv"}},
    // the folds' true labels, predicted labels and class probabilities, the
    // pooled labels of the confusion matrix and the area's items
    {"PSME",
     psmeNaiveBayesFiles,
     {"FUNCTION_NAME=names.csv", "DATA=data.csv", "PARAMETERS=params.csv",
      "--layout OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)"}},
    // decision trees of two levels (their JSON model, a library's own heap,
    // does not grow with the rows): CART's sorted values and row lists, the
    // work containers, their fields and the nodes; CHAID's discretization
    {"DECISIONTREE_ANY",
     dataWithRows(labelled, "HAS_ID,1,,\nALGORITHM,3,,\nMAX_DEPTH,2,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"DECISIONTREE_ANY",
     dataWithRows(labelled, "HAS_ID,1,,\nALGORITHM,2,,\nMAX_DEPTH,2,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    // the rating matrix's row order, its sorted copy and its cells
    {"ALS_ANY", ratingFiles, {"DATA=data.csv"}},
    // affinity propagation's attribute rows, the message steps' rows and
    // sums in three jobs, the exemplar lists, the refinement's members and
    // the merge's cluster numbers; then the large-data form's samples, its
    // columns, sums and the drawn passes' lists
    {"AP_ANY",
     apFilesWith("DISTANCE_METHOD,2,,\nTHREAD_NUMBER,3,,\nMAX_ITERATION,50,,\nCLUSTER_NUMBER,2,,\n"),
     {"DATA=data.csv", "SEED_DATA=seeds.csv", "PARAMETERS=params.csv"}},
    {"AP",
     apFilesWith("DISTANCE_METHOD,2,,\nTHREAD_NUMBER,3,,\nMAX_ITERATION,50,,\nSEED_RATIO,,0.25,\nTIMES,2,,\n"),
     {"DATA=data.csv", "SEED_DATA=seeds.csv", "PARAMETERS=params.csv"}},
    // the area's items, the rows' labels and probabilities and the points;
    // for several classes the IDs' and classes' texts, the rows' records and
    // the pooled items
    {"AUC", aucBinaryFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"MULTICLASS_AUC_ANY", aucClassesFiles, {"DATA1=labels.csv", "DATA2=predicted.csv"}},
};

// n tokens of n distinct words in documents of four: the features, the
// weights and the known lower-case words grow with the rows.
std::map<std::string, std::string> crfVocabularyFiles(int n) {
  const char* labels[] = {"O", "PER", "LOC"};
  std::string t = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i / 4) + "," + std::to_string(i % 4) + ",word" + std::to_string(i) + "," + labels[i % 3] + "\n";
  return {{"data.csv", t}, {"params.csv", kParams + "MAX_ITERATION,3,,\n"}};
}

// A model of n word features ("w<k>-WORD|Node", two labels) and n tokens of
// those words to label; the JSON text is CSV-quoted.
std::map<std::string, std::string> crfVocabularyModelFiles(int n) {
  std::string features, weights, data = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR\n";
  for (int k = 0; k < n; ++k) {
    features += std::string(k ? "," : "") + "\"\"w" + std::to_string(k) + "-WORD|Node\"\"";
    weights += std::string(k ? "," : "") + (k % 2 ? "[0.5,-0.5]" : "[-0.5,0.5]");
    data += std::to_string(k / 4) + "," + std::to_string(k % 4) + ",w" + std::to_string(k) + "\n";
  }
  const std::string model =
      R"({""classIndex"":[[""O"",""PER""]],""defaultSymbol"":""O"",""disJunctionWidth"":0,)"
      R"(""edgeLabel"":[[0,0],[1,0],[0,1],[1,1]],""featureIndex"":[[)" +
      features +
      R"(]],""frequences"":1,""maxNGramLength"":0,""noMidNGram"":0,""nodeLabel"":[[0],[1]],)"
      R"(""useClassFeature"":0,""useDisjunctive"":0,""useNGram"":0,""useNext"":0,""usePrev"":0,)"
      R"(""usePrevSequences"":0,""useSequences"":0,""useTypeSeqs"":0,""useTypeSeqs2"":0,""useTypeySeqs"":0,)"
      R"(""useWord"":1,""weights"":[)" +
      weights + R"(],""windowSize"":2,""wordForm"":0})";
  return {{"data.csv", data},
          {"model.csv", "ROW_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n0,\"" + model + "\"\n"},
          {"params.csv", kParams}};
}

// Entries whose own lists, maps and texts all come from their node while
// the JSON library (without an allocator hook) builds and reads the model's
// document on its own heap: the bytes the plug-in takes with operator new do
// not grow with the rows, nor with the model they give.
const Call kFlatBesideJson[] = {
    {"CRF_ANY", crfVocabularyFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"CRF_PREDICT_ANY", crfVocabularyModelFiles, {"DATA=data.csv", "MODEL=model.csv", "PARAMETERS=params.csv"}},
};

// A series of n steps with a regressor X that moves with it.
std::string seriesWithRegressor(int n) {
  std::string t = "ID:INTEGER,V:DOUBLE,X:DOUBLE\n";
  for (int i = 0; i < n; ++i) {
    const double x = (i * 53 % 89) / 10.0;
    t += std::to_string(i) + "," + std::to_string(20 + 0.1 * i + 1.5 * x + (i * 37 % 101) / 40.0) + "," +
         std::to_string(x) + "\n";
  }
  return t;
}

// Entries whose own vectors, lists and texts all come from their node while
// Eigen's decompositions (a library without an allocator hook: the least
// squares of the regression start values and of the preliminary estimates)
// take malloc: the bytes the plug-in takes with operator new do not grow
// with the rows.
const Call kFlatBesideEigen[] = {
    {"AUTOARIMA",
     smoothFiles("SEASONAL_PERIOD,1,,\nMAX_P,2,,\nMAX_Q,2,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ARIMA_ANY", dataWithRows(seriesWithRegressor, "P,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
};

// The MDS of kSmall rows and more takes the cancellable solver, whose
// working matrix comes from the node.
constexpr int kSmall = 64, kLarge = 160;
constexpr long long kGrowthBound = 1024;

}  // namespace

template <std::size_t N>
void OutsideHeap::expectFlat(const Call (&table)[N], long long Measure::*of, const char* what) {
  std::vector<std::pair<const Call*, int>> calls;
  for (const Call& c : table) calls.insert(calls.end(), {{&c, kSmall}, {&c, kLarge}});
  const std::vector<Measure> measures = measure(calls);
  for (std::size_t k = 0; k < N; ++k) {
    const Call& c = table[k];
    SCOPED_TRACE(c.entry);
    const Measure &small = measures[2 * k], &large = measures[2 * k + 1];
    ASSERT_GE(small.*of, 0) << small.err;
    ASSERT_GE(large.*of, 0) << large.err;
    EXPECT_LE(large.*of - small.*of, kGrowthBound) << c.entry << ": " << small.*of << " " << what << " at " << kSmall
                                                   << " rows, " << large.*of << " at " << kLarge;
  }
}

// A forest's tree documents are held in its run's node until the model
// table takes them: the heap outside holds one tree's document while it is
// written (one job), whatever the number of trees. Its peak is that of the
// largest tree, which among 20 trees may be larger than among 4, by less
// than one document (about 4.5 KB at 160 rows); the 16 documents more, held
// outside, would take about 70 KB.
TEST_F(OutsideHeap, ForestDocumentsInTheRunsNode) {
  const auto forest = [](int trees) {
    return dataWithRows(labelled,
                        "HAS_ID,1,,\nSEED,2,,\nTHREAD_NUMBER,1,,\nTREES_NUM," + std::to_string(trees) + ",,\n");
  };
  const Call few{"RANDOMFORESTTRAIN", forest(4), {"DATA=data.csv", "PARAMETERS=params.csv"}};
  const Call many{"RANDOMFORESTTRAIN", forest(20), {"DATA=data.csv", "PARAMETERS=params.csv"}};
  const std::vector<Measure> m = measure({{&few, kLarge}, {&many, kLarge}});
  ASSERT_GE(m[0].outside, 0) << m[0].err;
  ASSERT_GE(m[1].outside, 0) << m[1].err;
  EXPECT_LE(m[1].outside - m[0].outside, 4096)
      << m[0].outside << " bytes outside with 4 trees, " << m[1].outside << " with 20";
}

// A kept decision tree lies in its state's node with its tree models: the
// heap outside the tree still held when CREATE_KIB_MODEL_STATE ends does not
// grow with the tree (CART with leaves of one row over 64 and over 160 rows
// of a label that follows no simple rule: some 40 nodes against some 100,
// which outside the tree would take some hundred bytes each).
TEST_F(OutsideHeap, KeptTreeInTheStatesNode) {
  const auto keptTree = [this](int n) {
    std::string data = "ID:INTEGER,A:DOUBLE,B:DOUBLE,Y:VARCHAR\n";
    for (int i = 0; i < n; ++i)
      data += std::to_string(i) + "," + std::to_string(i * 37 % 211) + "," + std::to_string(i * 53 % 97) + "," +
              ((i * 7919 % 13) % 2 ? "a" : "b") + "\n";
    const std::string tag = "tree" + std::to_string(n);
    m_runner.file(tag + "_data.csv", data);
    m_runner.file(tag + "_params.csv", kParams + "HAS_ID,1,,\nALGORITHM,3,,\nMIN_RECORDS_OF_LEAF,1,,\n");
    const zfntest::ZfncallResult trained =
        m_runner.run({"call", kLib, "DECISIONTREE_ANY", "-q", "--in", "DATA=" + tag + "_data.csv", "--in",
                      "PARAMETERS=" + tag + "_params.csv", "--out", "MODEL=" + tag + "_model.csv"});
    EXPECT_EQ(trained.exit, 0) << trained.err;
    return std::map<std::string, std::string>{{"model.csv", zfntest::slurp(m_runner.dir() + "/" + tag + "_model.csv")},
                                              {"params.csv", kParams + "ALGORITHM,3,,\n"}};
  };
  const Call create{"CREATE_KIB_MODEL_STATE", keptTree, {"MODEL=model.csv", "PARAMETERS=params.csv"}};
  const std::vector<Measure> m = measure({{&create, kSmall}, {&create, kLarge}});
  ASSERT_GE(m[0].outsideEnd, 0) << m[0].err;
  ASSERT_GE(m[1].outsideEnd, 0) << m[1].err;
  EXPECT_LE(m[1].outsideEnd - m[0].outsideEnd, kGrowthBound)
      << m[0].outsideEnd << " bytes outside at the end with the tree of " << kSmall << " rows, " << m[1].outsideEnd
      << " with the tree of " << kLarge;
  // the tree lies in the state's node: some 100 nodes of more than 100 bytes
  unsigned long long state = 0;
  for (const auto& [name, peak] : m[1].nodes)
    if (name.rfind("ZFNState:", 0) == 0) state = peak;
  EXPECT_GT(state, 10000u);
}

TEST_F(OutsideHeap, CallsWorkingInTheirNodeTakeNoGrowingHeap) { expectFlat(kFlat, &Measure::outside, "bytes outside"); }

TEST_F(OutsideHeap, CallsBesideEigenTakeNoGrowingOperatorNew) {
  expectFlat(kFlatBesideEigen, &Measure::pluginNew, "bytes of operator new outside");
}

TEST_F(OutsideHeap, CallsBesideJsonTakeNoGrowingOperatorNew) {
  expectFlat(kFlatBesideJson, &Measure::pluginNew, "bytes of operator new outside");
}

// One call of some size per family: its named node's peak reaches what the
// data implies (counted in the comment).
TEST_F(OutsideHeap, NamedNodesHoldTheWorkingSet) {
  struct Case {
    Call call;
    int rows;
    const char* node;
    unsigned long long atLeast;
  };
  const Case cases[] = {
      // 160 observations: while the eigenvectors are solved, the centred
      // matrix B, the solver's working matrix and its eigenvectors, each
      // 160 x 160 doubles: 3 x 204800 bytes
      {{"MDS", mdsFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}}, kLarge, "KIBMDSAllocator", 3ull * 204800},
      // triple smoothing of 160 steps whose start comes from the
      // decomposition of its 156 steps of whole cycles: the model's series,
      // level, trend, season and one-step forecasts (5 x 1280 bytes), the
      // decomposition's copy of the series and its trend (2 x 1248) and the
      // start line's copies of the 144 trend points (2 x 1152): 11200 bytes
      {{"TRIPLESMOOTH_ANY", smoothFiles(kTripleRows), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBSmoothAllocator",
       11200},
      // 160 rows of 3 features in 3 clusters by Hamerly's bounds, in the
      // first pass: the continuous block (3840 bytes), the rows' clusters
      // and distances (640 + 1280), the row records (160 x 32) and every
      // row's heap entry taken out (160 x 16) with its kept update (160 x
      // 40): 19840 bytes
      {{"ACCELERATEDKMEANS",
        featureFiles("GROUP_NUMBER,3,,\nMEMORY_MODE,2,,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBKmeansAllocator",
       19840},
      // a forecast from a model table whose kept series holds 160 values of
      // 4 characters: the table's series text (799 bytes) and the series
      // joined from its chunks (799): 1598 bytes
      {{"ARIMAFORECAST", arimaModelFiles, {"MODEL=model.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBARIMAAllocator",
       1598},
      // factor analysis of 160 rows of 3 variables with one factor's
      // scores: the data's copy and its centred copy (2 x 3840 bytes) and
      // the scores (1280): 8960 bytes
      {{"FACTOR_ANALYSIS_ANY", featureFiles("FACTOR_NUMBER,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBFactorAnalysis",
       8960},
      // boosting over 160 rows of A, B and the three indicators of S, while
      // a tree grows: the column store's five coded columns and the labels
      // (6 x 1280 bytes), its sorted row lists and values (5 x 640 + 5 x
      // 1280), the tree sums, margins and gradient pairs of the rows (1280 +
      // 1280 + 2560) and the grower's row records and positions (160 x 32 +
      // 640): 28160 bytes
      {{"GBDT_ANY", dataWithRows(labelled, "HAS_ID,1,,\nITER_NUM,3,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBGBDTTrain",
       28160},
      // the second engine over 1000 rows of A, B (doubles) and S (codes)
      // while its first tree grows: the feature columns (2 x 8000 + 4000
      // bytes), the cached margins and the gradient pairs (8000 + 16000),
      // the master set's rows and sorted lists (4000 + 3 x 4000), the
      // grower's keys beside the lists (3 x 4000), the tree's rows and the
      // level's positions (4000 + 4000): 80000 bytes
      {{"HGBT_ANY",
        dataWithRows(labelled, "HAS_ID,1,,\nITER_NUM,2,,\nTHREAD_RATIO,,0,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       1000,
       "KIBGBTTrain",
       80000},
      // scoring 1000 rows of `labelled` with a tree over A and S: the
      // feature columns (8000 + 4000 bytes), the rows to score (4000) and
      // their predictions (8000): 24000 bytes
      {{"HGBTPREDICT_ANY", hgbtModelFiles, {"DATA=data.csv", "MODEL=model.csv", "PARAMETERS=params.csv"}},
       1000,
       "KIBGBTPredict",
       24000},
      // logistic regression over 1000 rows of `labelled` while the design
      // is read: the labels (1000 x 8 bytes) and the indicator entries of
      // the 667 rows whose S is not the reference level "blue" (667 x 16):
      // 18672 bytes
      {{"LOGISTICREGRESSION_ANY",
        dataWithRows(labelled, "HAS_ID,1,,\nCLASS_MAP0,,,no\nCLASS_MAP1,,,yes\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       1000,
       "KIBLogisticRegressionAllocator",
       18672},
      // the sequential patterns of 160 customers of 5 rows: the coded rows
      // (800 x 12 bytes) and, while the top node is built, every customer's
      // item view and pair view (160 x 80 + 160 x 104): 39040 bytes
      {{"SPM", sequenceFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}}, kLarge, "KIBSPMAllocator", 39040},
      // the repeated-measures analysis of 160 subjects under the treatments
      // A, B and C: the treatments' values (3 x 1280 bytes), the subjects'
      // means (1280) and a comparison's paired differences (1280): 6400 bytes
      {{"ANOVAONEWAYRM", featureFiles(""), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBOneWayRepeatedMeasuresAnova",
       6400},
      // 160 booking rows of 54 days, 3 leads and a lag of 2: the rows' days
      // and values (160 x 16 bytes), the day-by-lead matrix (54 x 3 x 8),
      // the 52 samples of 46 inputs (19136), their targets and residuals (2
      // x 416), one sample's inputs (368) and the three leads' weights
      // (1104): 25296 bytes
      {{"RVMTRAIN", bookingFiles, {"dataset=data.csv", "args=params.csv"}}, kLarge, "KIBRVMTrainAllocator", 25296},
      // multi-class logistic regression over 160 rows of `labelled`: while
      // the quasi-Newton fit runs, the rows' class numbers (160 x 4 bytes),
      // the design's dense block (intercept, A and B: 160 x 3 x 8) and its
      // sparse entries of S's levels (160 x 12, beside their 4 column
      // starts), and the objective's indicators and probabilities of the 2
      // classes (2 x 160 x 2 x 8), scores and residuals of the one class
      // beside the reference (2 x 160 x 8): 14096 bytes
      {{"LRMCTR", dataWithRows(labelled, "HAS_ID,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBMCLRTrainDriverPop",
       14096},
      // the same rows by coordinate descent: beside the class numbers and
      // the design (640 + 3840 + 1936 bytes), the one-hot classes and the
      // exponentials of the 2 classes (2 x 160 x 2 x 8) and the nine row
      // vectors of a Newton step (9 x 160 x 8): 23056 bytes
      {{"LRMCTR",
        dataWithRows(labelled, "HAS_ID,1,,\nMETHOD,1,,\nENET_LAMBDA,,0.01,\nENET_ALPHA,,0.5,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBMCLRTrainDriverPop",
       23056},
      // affinity propagation over 160 rows: its similarity, responsibility
      // and availability tables of 160 x 160 doubles each in the host's
      // default allocator (the tree's root): 3 x 204800 bytes
      {{"AP_ANY", apFiles, {"DATA=data.csv", "SEED_DATA=seeds.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "GlobalAllocator",
       3ull * 204800},
      // PSME's naive Bayes evaluation of 160 rows of `labelled` over two
      // folds of 80, once the folds are scored: their results' true and
      // predicted labels (4 x 80 strings of 32 bytes), the copies the driver
      // keeps of them (as many) and the pooled lists of the combined result
      // (2 x 160 x 32): 30720 bytes
      {{"PSME",
        psmeNaiveBayesFiles,
        {"FUNCTION_NAME=names.csv", "DATA=data.csv", "PARAMETERS=params.csv",
         "--layout OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)"}},
       kLarge,
       "kib-nbc-allocator",
       30720},
      // the area of 160 scored rows: their items (160 x 16 bytes) and
      // probabilities (160 x 8): 3840 bytes
      {{"AUC", aucBinaryFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}}, kLarge, "KIBAUCAllocator", 3840},
      // the pooled area of 160 IDs of 3 classes: the predicted rows' ID and
      // class texts (2 x 480 texts of at least 32 bytes), their records
      // (480 x 8) and the pooled items (480 x 16): 42240 bytes
      {{"MULTICLASS_AUC_ANY", aucClassesFiles, {"DATA1=labels.csv", "DATA2=predicted.csv"}},
       kLarge,
       "KIBAUCAllocator",
       42240},
      // the Barnes-Hut embedding of 160 rows in two dimensions: the tree of
      // every iteration ends its 160 distinct points in leaves of one point
      // each, its nodes made four at a time by the splits: at least 160
      // nodes of 184 bytes (the allocator, the parent, the sizes, the child
      // block and index list, the box and the centre of mass) beside the
      // root's index list of 160 rows (640), while the embedding, its
      // update, gains and gradient stay (4 x 2560): 40320 bytes
      {{"TSNE_ANY",
        featureFiles("PERPLEXITY,,1,\nMAX_ITER,10,,\nOBJ_FREQ,5,,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBTSNEAllocator",
       40320},
      // the Barnes-Hut similarities of 160 rows of 30 neighbours each (4800
      // entries) while P is made symmetric: the calibrated similarities and
      // the neighbours' rows (38400 + 19200 bytes), the conditional rows and
      // their transpose (2 x (4800 x 12 + 161 x 4)) and the joint rows, at
      // least the 4800 entries (4800 x 12 + 161 x 4): 232332 bytes
      {{"TSNE_ANY",
        featureFiles("PERPLEXITY,,10,\nMAX_ITER,10,,\nOBJ_FREQ,5,,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBTSNEAllocator",
       232332},
      // a CART stump over 1000 rows of `classified` while the root's split
      // is searched: the training container's three double fields and the
      // class codes (3 x 8000 + 4000 bytes) and an attribute's sorted
      // (value, class) pairs (1000 x 16): 44000 bytes
      {{"DECISIONTREE_ANY",
        dataWithRows(classified, "HAS_ID,1,,\nALGORITHM,3,,\nMAX_DEPTH,1,,\nCATEGORICAL_VARIABLE,,,Y\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       1000,
       "KIB_DcCreateTreeModel",
       44000},
      // the same stump when A is null in every other row, while B's split is
      // searched: the three double fields and the class codes (28000 bytes),
      // A's 500 null positions in their set (at least 500 x 40: a tree node
      // of three links, a colour and the position) and B's sorted (value,
      // class) pairs (1000 x 16): 64000 bytes
      {{"DECISIONTREE_ANY",
        dataWithRows(classifiedWithNulls, "HAS_ID,1,,\nALGORITHM,3,,\nMAX_DEPTH,1,,\nCATEGORICAL_VARIABLE,,,Y\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       1000,
       "KIB_DcCreateTreeModel",
       64000},
  };
  std::vector<std::pair<const Call*, int>> calls;
  for (const Case& k : cases) calls.emplace_back(&k.call, k.rows);
  const std::vector<Measure> measures = measure(calls);
  for (std::size_t j = 0; j < std::size(cases); ++j) {
    const Case& k = cases[j];
    SCOPED_TRACE(k.call.entry);
    const Measure& m = measures[j];
    ASSERT_GE(m.outside, 0) << m.err;
    const auto node = m.nodes.find(k.node);
    ASSERT_NE(node, m.nodes.end()) << k.node << " not made";
    EXPECT_GE(node->second, k.atLeast) << k.node;
  }
}

}  // namespace outside_heap_test

#endif
