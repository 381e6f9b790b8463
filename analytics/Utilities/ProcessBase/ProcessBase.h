// Driver base of the regression and logistic families: a chain of
// interceptors that reshape the driver's tables, then the algorithm.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class Interceptor {
public:
  virtual ~Interceptor() = default;
  virtual void handle() = 0;
  Interceptor* next = nullptr;
};

class ProcessBase {
public:
  virtual ~ProcessBase() = default;

  // Builds the chains, runs the pre-processing interceptors, execute(),
  // then the post-processing interceptors (only after a normal return).
  void run();

  virtual void execute() = 0;
  virtual KoltCommonObjects::InternalTable* getInputTable(int) { return nullptr; }
  virtual KoltCommonObjects::InternalTable* getControlTable() { return nullptr; }
  virtual KoltCommonObjects::InternalTable* getOutputTable(int) { return nullptr; }
  virtual void setInputTable(KoltCommonObjects::InternalTable*) {}
  virtual void setControlTable(KoltCommonObjects::InternalTable*) {}
  virtual void setOutputTable(KoltCommonObjects::InternalTable*) {}
  virtual void setupPreProcessChain() {}
  virtual void setupPostProcessChain() {}

protected:
  // Appends to the chain being built (not owned).
  void appendInterceptor(Interceptor* interceptor);

private:
  Interceptor* m_preHead = nullptr;
  Interceptor* m_postHead = nullptr;
  Interceptor* m_preTail = nullptr;
  Interceptor* m_postTail = nullptr;
  bool m_buildingPre = true;
};

}  // namespace ZFN_KIB
