#include "shared/ResultCodes.h"

#include <gtest/gtest.h>

#include <string>

#include "ThaloxSDK.h"

namespace {

TEST(ResultCodes, NamesFromTheTableAndNumbersOtherwise) {
    const std::pair<int, const char*> cases[] = {
        {THALOX_OK, "THALOX_OK"},
        {THALOX_ERR_INDEX, "THALOX_ERR_INDEX"},
        {THALOX_ERR_OPEN_FILE, "THALOX_ERR_OPEN_FILE"},
        {1, "THALOX_OK(1)"},
        {-3, "THALOX_ERR_UNKNOWN(-3)"},
        {-33, "THALOX_ERR_UNKNOWN(-33)"},
        {-2147483647 - 1, "THALOX_ERR_UNKNOWN(-2147483648)"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(ResultCodeName(c.first)), c.second) << c.first;
#define THALOX_RESULT_NAME_CHECK(name, value, meaning) EXPECT_STREQ(ResultCodeName(value), #name);
    THALOX_RESULT_CODES(THALOX_RESULT_NAME_CHECK)
#undef THALOX_RESULT_NAME_CHECK
}

}  // namespace
