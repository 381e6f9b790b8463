// One-hot encoding (CONV2BINARYVECTOR): every integer or text attribute
// column of DATA after the ID becomes one 0/1 column per distinct value, in
// the order in which the values first appear; an attribute with a single
// value gives one column of zeros. RESULT holds the ID and the
// 1 + sum of distinct counts indicator columns (OUT_PUT_COLUMNS states that
// width). A DATA table whose first column is empty leaves RESULT untouched.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBConv2BinaryVector {
public:
  KIBConv2BinaryVector(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
