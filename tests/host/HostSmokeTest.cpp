#include <gtest/gtest.h>

#include <string>

namespace zfnhost {
const char* hostLayerVersion();
}

TEST(HostLayer, LoadsAndReportsVersion) { EXPECT_EQ(std::string("zfnhost 0.1"), zfnhost::hostLayerVersion()); }
