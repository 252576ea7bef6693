// Names parameterised test cases after the `name` member of their parameter.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testflic {

struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return info.param.name;
    }
};

}  // namespace testflic
