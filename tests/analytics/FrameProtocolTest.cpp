// The plug-in protocol on the library's side: ids, the class factory, the
// area object and the simple exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/KIBFactory.h"
#include "frame/KIBObj.h"

namespace frame_protocol_test {

namespace {

const uint8_t kClsidBytes[16] = {0xA5, 0x5C, 0x95, 0x6C, 0x33, 0x52, 0xDB, 0x45,
                                 0xA6, 0x85, 0x8B, 0xC1, 0xD8, 0x2C, 0x95, 0xFF};
const uint8_t kIidBytes[16] = {0x2C, 0xC0, 0x1F, 0xA9, 0xF5, 0x80, 0x14, 0x44,
                               0x8A, 0x38, 0xD9, 0x61, 0xFD, 0xE7, 0x6B, 0x08};
const uint8_t kFactoryIidBytes[16] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

ZFNID idFromBytes(const uint8_t* b) {
  ZFNID id;
  std::memcpy(&id, b, sizeof id);
  return id;
}

const ZFNID kForeign = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

IZFNClassFactory_Internal* makeFactory() {
  void* f = nullptr;
  EXPECT_EQ(CreateZFNClassFactory(KIB_CLSID, ZFNClassFactory_IID, &f), 0);
  return static_cast<IZFNClassFactory_Internal*>(f);
}

}  // namespace

TEST(FrameProtocol, IdsHaveTheirByteOrder) {
  EXPECT_EQ(std::memcmp(&KIB_CLSID, kClsidBytes, 16), 0);
  EXPECT_EQ(std::memcmp(&KIB_IID, kIidBytes, 16), 0);
  EXPECT_EQ(std::memcmp(&ZFNClassFactory_IID, kFactoryIidBytes, 16), 0);

  // IntrospectZFN writes exactly 16 bytes into each buffer.
  uint8_t buf[2][18];
  std::memset(buf, 0xEE, sizeof buf);
  IntrospectZFN(buf[0], buf[1]);
  EXPECT_EQ(std::memcmp(buf[0], kClsidBytes, 16), 0);
  EXPECT_EQ(std::memcmp(buf[1], kIidBytes, 16), 0);
  EXPECT_EQ(buf[0][16], 0xEE);
  EXPECT_EQ(buf[0][17], 0xEE);
  EXPECT_EQ(buf[1][16], 0xEE);
  EXPECT_EQ(buf[1][17], 0xEE);

  uint8_t type = 0;
  IntrospectZFNType(&type);
  EXPECT_EQ(type, 1);
  EXPECT_STREQ(GetBuildVersionString(), "2000451575639312");
  EXPECT_EQ(GetBuildVersionString(), GetBuildVersionString());
}

TEST(FrameProtocol, CreateFactoryRefusesForeignIds) {
  int marker = 0;
  void* out = &marker;
  // Foreign class id: 1, the out-pointer keeps its earlier value.
  EXPECT_EQ(CreateZFNClassFactory(kForeign, ZFNClassFactory_IID, &out), 1);
  EXPECT_EQ(out, &marker);
  // Also with a byte-equal id built from bytes (no other field is read).
  EXPECT_EQ(CreateZFNClassFactory(idFromBytes(kIidBytes), ZFNClassFactory_IID, &out), 1);
  EXPECT_EQ(out, &marker);
  // Right class id, foreign interface id: 1 and null.
  EXPECT_EQ(CreateZFNClassFactory(idFromBytes(kClsidBytes), KIB_IID, &out), 1);
  EXPECT_EQ(out, nullptr);

  // Every successful call makes a new factory.
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(CreateZFNClassFactory(idFromBytes(kClsidBytes), idFromBytes(kFactoryIidBytes), &a), 0);
  ASSERT_EQ(CreateZFNClassFactory(KIB_CLSID, ZFNClassFactory_IID, &b), 0);
  EXPECT_NE(a, b);
  delete static_cast<IZFNClassFactory_Internal*>(a);
  delete static_cast<IZFNClassFactory_Internal*>(b);
}

TEST(FrameProtocol, FactoryQueryInterface) {
  IZFNClassFactory_Internal* f = makeFactory();
  ASSERT_NE(f, nullptr);
  int marker = 0;
  void* out = &marker;
  EXPECT_EQ(f->QueryInterface(KIB_IID, &out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(f->QueryInterface(ZFNClassFactory_IID, &out), 0);
  EXPECT_EQ(out, static_cast<void*>(f));
  delete f;
}

TEST(FrameProtocol, CreateAndDropInstances) {
  IZFNClassFactory_Internal* f = makeFactory();
  ASSERT_NE(f, nullptr);
  int m1 = 0;
  int m2 = 0;
  void* base = &m1;
  void* area = &m2;
  // Foreign id: both out-pointers untouched.
  EXPECT_EQ(f->CreateInstance(ZFNClassFactory_IID, &base, &area), 1);
  EXPECT_EQ(base, &m1);
  EXPECT_EQ(area, &m2);

  void* base1 = nullptr;
  void* area1 = nullptr;
  void* base2 = nullptr;
  void* area2 = nullptr;
  ASSERT_EQ(f->CreateInstance(KIB_IID, &base1, &area1), 0);
  ASSERT_EQ(f->CreateInstance(KIB_IID, &base2, &area2), 0);
  EXPECT_NE(area1, area2);
  EXPECT_NE(base1, base2);
  // The framework part reads as zero bytes until the host fills it.
  for (void* b : {base1, base2}) {
    const auto* bytes = static_cast<const unsigned char*>(b);
    for (size_t k = 0; k < sizeof(ZFNBase); ++k) ASSERT_EQ(bytes[k], 0) << "byte " << k;
  }
  // The IKIB pointer is the object's own address; the ZFNBase pointer lies
  // inside the same object.
  auto* obj = static_cast<CKIB*>(static_cast<IKIB*>(area1));
  EXPECT_EQ(static_cast<void*>(obj), area1);
  EXPECT_EQ(static_cast<void*>(static_cast<ZFNBase*>(obj)), base1);

  // QueryInterface of the object gives the same two pointers.
  void* qb = &m1;
  void* qa = &m2;
  EXPECT_EQ(static_cast<IKIB*>(area1)->QueryInterface(KIB_IID, &qb, &qa), 0);
  EXPECT_EQ(qb, base1);
  EXPECT_EQ(qa, area1);
  // Any other id, the factory's included: 1 and both null.
  for (const ZFNID& id : {ZFNClassFactory_IID, KIB_CLSID, kForeign}) {
    qb = &m1;
    qa = &m2;
    EXPECT_EQ(static_cast<IKIB*>(area1)->QueryInterface(id, &qb, &qa), 1);
    EXPECT_EQ(qb, nullptr);
    EXPECT_EQ(qa, nullptr);
  }

  // Drop with a foreign id: refused, the object lives on.
  void* keep = area1;
  EXPECT_EQ(f->DropInstance(kForeign, &keep), 1);
  EXPECT_EQ(keep, area1);
  // A second factory may drop what the first made.
  IZFNClassFactory_Internal* g = makeFactory();
  EXPECT_EQ(g->DropInstance(KIB_IID, &keep), 0);
  EXPECT_EQ(keep, nullptr);
  EXPECT_EQ(f->DropInstance(KIB_IID, &area2), 0);
  EXPECT_EQ(area2, nullptr);
  // A pointer holding null: 0 and still null.
  void* none = nullptr;
  EXPECT_EQ(f->DropInstance(KIB_IID, &none), 0);
  EXPECT_EQ(none, nullptr);
  delete g;
  delete f;
}

}  // namespace frame_protocol_test
