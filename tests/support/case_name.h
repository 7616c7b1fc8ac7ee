#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a parameterised test after its `name` field, so that a
// failure and ctest's list say which case it was:
//   INSTANTIATE_TEST_SUITE_P(Paths, OpenPath, ::testing::Values(...), testkit::CaseName());
namespace pathwick::testkit {

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace pathwick::testkit
