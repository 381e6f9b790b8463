// LPs and MIPs with objective coefficients from 1e9 to 1e19 beside single
// digits and row coefficients up to 1e7 (data/wide_numbers/*.lp), with their
// exact answers (data/WideNumbersFixtures.tsv, written by
// data/WideNumbersMakeFixtures.py in rational arithmetic, the LPs checked
// against glpsol --exact). A reader of those files' simple form for the tests
// that build the models themselves, and the objective of a point summed
// without cancellation loss.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace wide_numbers_cases {

struct Case {
  std::string file, kind, status, expect;  // status: optimal, infeasible, unbounded
  double objective = 0;                    // of an optimum
  bool answerDemanded() const { return expect == "answer"; }
};

// `data`: the engine tests' data folder (ZFN_ENGINE_TEST_DATA).
inline std::string modelPath(const std::string& data, const std::string& file) {
  return data + "/wide_numbers/" + file;
}

inline std::vector<Case> cases(const std::string& data) {
  std::vector<Case> all;
  std::ifstream in(data + "/WideNumbersFixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Case c;
    std::string objective;
    std::getline(fields, c.file, '\t');
    std::getline(fields, c.kind, '\t');
    std::getline(fields, c.status, '\t');
    std::getline(fields, objective, '\t');
    std::getline(fields, c.expect, '\t');
    c.objective = objective == "-" ? std::nan("") : std::strtod(objective.c_str(), nullptr);
    all.push_back(c);
  }
  return all;
}

// A model of the files' form: an objective line, rows "name: terms op side",
// bounds "lower <= name <= upper" (-inf, +inf) or "name free", a General (or
// Generals) section; terms are
// space-separated signs, numbers and names; lines starting with a backslash
// are comments.
struct Model {
  struct Row {
    std::vector<std::pair<int, double>> terms;
    std::string op;  // <=, >=, =
    double side = 0;
  };
  bool maximize = false;
  std::vector<std::string> names;
  std::vector<double> cost, lower, upper;
  std::vector<bool> integer;
  std::vector<Row> rows;
  int column(const std::string& name) {
    for (std::size_t j = 0; j < names.size(); ++j)
      if (names[j] == name) return int(j);
    names.push_back(name);
    cost.push_back(0);
    lower.push_back(0);
    upper.push_back(HUGE_VAL);
    integer.push_back(false);
    return int(names.size() - 1);
  }
};

inline double number(const std::string& text) {
  if (text == "+inf" || text == "inf") return HUGE_VAL;
  if (text == "-inf") return -HUGE_VAL;
  return std::strtod(text.c_str(), nullptr);
}

inline std::vector<std::pair<int, double>> terms(Model& m, const std::string& text) {
  std::vector<std::pair<int, double>> out;
  std::istringstream words(text);
  std::string word;
  double sign = 1, coefficient = 1;
  while (words >> word) {
    if (word == "+" || word == "-") {
      sign = word == "-" ? -1 : 1;
    } else if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.') {
      coefficient = number(word);
    } else {
      out.emplace_back(m.column(word), sign * coefficient);
      sign = coefficient = 1;
    }
  }
  return out;
}

inline Model read(const std::string& path) {
  Model m;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '\\') continue;
    line = line.substr(first);
    if (line == "Minimize" || line == "Maximize") {
      m.maximize = line == "Maximize";
      section = "objective";
    } else if (line == "Subject To" || line == "Bounds" || line == "General" || line == "End") {
      section = line;
    } else if (line == "Generals") {
      section = "General";
    } else if (section == "objective") {
      for (const auto& [j, c] : terms(m, line.substr(line.find(':') + 1))) m.cost[std::size_t(j)] += c;
    } else if (section == "Subject To") {
      const std::string body = line.substr(line.find(':') + 1);
      Model::Row r;
      for (const char* op : {"<=", ">=", "="}) {
        const std::size_t at = body.find(op);
        if (at == std::string::npos) continue;
        r.op = op;
        r.terms = terms(m, body.substr(0, at));
        r.side = number(body.substr(body.find_first_not_of(" ", at + r.op.size())));
        break;
      }
      m.rows.push_back(r);
    } else if (section == "Bounds") {
      std::istringstream words(line);
      std::string a, le, name, le2, b;
      words >> a >> le >> name >> le2 >> b;
      if (le == "free") {  // "name free"
        const int j = m.column(a);
        m.lower[std::size_t(j)] = -HUGE_VAL;
        m.upper[std::size_t(j)] = HUGE_VAL;
      } else if (le2.empty()) {  // "name <= upper"
        m.upper[std::size_t(m.column(a))] = number(name);
      } else {
        const int j = m.column(name);
        m.lower[std::size_t(j)] = number(a);
        m.upper[std::size_t(j)] = number(b);
      }
    } else if (section == "General") {
      std::istringstream words(line);
      std::string name;
      while (words >> name) m.integer[std::size_t(m.column(name))] = true;
    }
  }
  return m;
}

// c'x with each product's rounding error and the sum's kept (Neumaier):
// costs of 1e19 and -1e19 on columns at equal values do not swallow the rest.
inline double objectiveOf(const Model& m, const std::vector<double>& x) {
  double sum = 0, lost = 0;
  for (std::size_t j = 0; j < m.cost.size(); ++j) {
    const double term = m.cost[j] * x[j];
    lost += std::fma(m.cost[j], x[j], -term);
    const double next = sum + term;
    lost += std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
    sum = next;
  }
  return sum + lost;
}

// The largest violation of a bound or row by x, each relative to the larger
// of 1, the value and the side (as the engine's checks judge them).
inline double violation(const Model& m, const std::vector<double>& x) {
  auto excess = [](double v, double lo, double up) {
    const double side = v < lo ? lo : v > up ? up : v;
    return std::fabs(v - side) / std::max({1.0, std::fabs(v), std::fabs(side)});
  };
  double worst = 0;
  for (std::size_t j = 0; j < x.size(); ++j) worst = std::max(worst, excess(x[j], m.lower[j], m.upper[j]));
  for (const Model::Row& r : m.rows) {
    double a = 0;
    for (const auto& [j, c] : r.terms) a += c * x[std::size_t(j)];
    worst = std::max(worst, excess(a, r.op == "<=" ? -HUGE_VAL : r.side, r.op == ">=" ? HUGE_VAL : r.side));
  }
  return worst;
}

}  // namespace wide_numbers_cases
