#ifndef TESTS_SUPPORT_ROWNAME_H
#define TESTS_SUPPORT_ROWNAME_H

#include <gtest/gtest.h>

#include <string>

// Rows of every table carry a name that gtest shows in place of an index:
// INSTANTIATE_TEST_SUITE_P(Prefix, Suite, testing::ValuesIn(rows), RowName()).
struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

#endif // TESTS_SUPPORT_ROWNAME_H
