// Model states that read a RegressionModel element back into plain
// containers (see PmmlReader.h for how a parse is set up). Each state fills
// a mining schema of its own; the caller's containers keep the results.
//
// Missing mandatory attributes throw SAX::SAXException (parse result 3)
// with "Intercept is missing.", "Coefficient is missing.", "name is
// missing.", "value is missing.", "coefficient is missing." or
// "targetCategory is missing."; a number that is not finite throws
// "Coefficient <text> is not a finite number."; elements in the wrong place
// are unknown-tag error lines (result 1).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Utilities/PMML/PmmlReader.h"

namespace ZFN_KIB {

// Shared element handling of the three states.
class PmmlRegressionStateBase : public PmmlModelState {
public:
  explicit PmmlRegressionStateBase(int version) : PmmlModelState(version, "regressionmodel"), m_schema(version) {}
  void startModel(SAX::AttributeList* attributes);
  void startMiningSchema(SAX::AttributeList* attributes);
  void endMiningSchema(void*);
  void startRegressionTable(SAX::AttributeList* attributes);
  void endRegressionTable(void*);
  void startNumericPredictor(SAX::AttributeList* attributes);
  void endNumericPredictor(void*) {}
  void endModel(void*) override {}

  PmmlMiningSchema m_schema;
  int m_phase = 0;

protected:
  virtual void readTable(SAX::AttributeList* attributes) = 0;
  virtual void readNumeric(SAX::AttributeList* attributes) = 0;
  virtual void tableEnded() {}
  static double number(const std::string& text);
};

// Intercept followed by the coefficients, in document order (every table).
class PmmlRegressionModelState : public PmmlRegressionStateBase {
public:
  PmmlRegressionModelState(int version, std::vector<double>& coefficients);

protected:
  void readTable(SAX::AttributeList* a) override;
  void readNumeric(SAX::AttributeList* a) override;

private:
  std::vector<double>& m_coefficients;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

// Logistic models: name -> coefficient (the intercept under
// "__KIB_INTERCEPT__") and predictor name -> (category -> coefficient).
// Reads the classification form (normalizationMethod "logit" or "softmax";
// the intercept is the first table's) and the older regression form (the
// intercept of the table with targetCategory "0").
class PmmlLogisticRegressionModelState : public PmmlRegressionStateBase {
public:
  // Where the coefficients go: `coefficient` sets name -> value; `level`
  // sets the coefficient of one level of a categorical predictor, starting
  // the predictor's levels afresh (its earlier ones dropped) when `restart`,
  // else adding the level unless it is there already.
  class Sink {
  public:
    virtual ~Sink() = default;
    virtual void coefficient(const std::string& name, double value) = 0;
    virtual void level(const std::string& name, const std::string& level, double value, bool restart) = 0;
  };

  // Into two ordered maps of text keys (name -> coefficient, name -> (level
  // -> coefficient)); keys and inner maps take the maps' allocators.
  template <class Coefficients, class Levels>
  PmmlLogisticRegressionModelState(int version, Coefficients& coefficients, Levels& categoricalCoefficients)
      : PmmlLogisticRegressionModelState(
            version, std::make_unique<MapSink<Coefficients, Levels>>(coefficients, categoricalCoefficients)) {}
  PmmlLogisticRegressionModelState(int version, std::unique_ptr<Sink> sink);
  void startLogisticModel(SAX::AttributeList* attributes);
  void startCategoricalPredictor(SAX::AttributeList* attributes);
  void endCategoricalPredictor(void*) {}

protected:
  void readTable(SAX::AttributeList* a) override;
  void readNumeric(SAX::AttributeList* a) override;
  void tableEnded() override { ++m_tableIndex; }

private:
  template <class Coefficients, class Levels>
  class MapSink final : public Sink {
  public:
    MapSink(Coefficients& c, Levels& l) : m_c(c), m_l(l) {}
    void coefficient(const std::string& name, double value) override { m_c.insert_or_assign(key(m_c, name), value); }
    void level(const std::string& name, const std::string& level, double value, bool restart) override {
      using Inner = typename Levels::mapped_type;
      auto k = key(m_l, name);
      auto it = m_l.find(k);
      if (it == m_l.end())
        it = m_l.emplace(std::move(k), Inner(typename Inner::allocator_type(m_l.get_allocator()))).first;
      else if (restart)
        it->second.clear();
      it->second.emplace(key(it->second, level), value);  // the first coefficient of a level wins
    }

  private:
    template <class Map>
    static typename Map::key_type key(const Map& map, const std::string& text) {
      using Key = typename Map::key_type;
      return Key(text.data(), text.size(), typename Key::allocator_type(map.get_allocator()));
    }
    Coefficients& m_c;
    Levels& m_l;
  };

  std::unique_ptr<Sink> m_sink;
  std::string m_lastName;
  bool m_classificationForm = false;
  int m_tableIndex = 0;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

// Multi-class models: K + 1 tables (the last the reference category); the
// output holds, predictor by predictor, the coefficients of tables 0..K-1,
// then their intercepts. targetCategories maps table index -> category.
// A softmax document whose last table has predictors too (one full table per
// class) is brought to that form: every table's coefficients and intercept
// minus the last table's (the same probabilities); its tables must then have
// equal predictor counts ("the tables of the model have different predictor
// counts." otherwise).
class PmmlMultiClassRegressionModelState : public PmmlRegressionStateBase {
public:
  PmmlMultiClassRegressionModelState(int version, std::vector<double>& coefficients,
                                     std::map<int, std::string>& targetCategories);
  void endModel(void*) override;

protected:
  void readTable(SAX::AttributeList* a) override;
  void readNumeric(SAX::AttributeList* a) override;
  void tableEnded() override { ++m_tableIndex; }

private:
  std::vector<double>& m_output;
  std::map<int, std::string>& m_targetCategories;
  int m_tableIndex = 0;
  std::vector<double> m_collected;
  std::vector<double> m_intercepts;  // as read: only the used ones must be finite
  std::vector<std::string> m_interceptTexts;
  std::vector<std::size_t> m_counts;  // predictors per table
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

}  // namespace ZFN_KIB
