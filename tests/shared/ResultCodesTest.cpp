/*
 * Pins the mapping from SDK result codes to text in two tables, one through the SDK's constants
 * and one through plain numbers. A code in the table gives its bare name; any other number tested
 * gives a general name with the number in brackets.
 */
#include "shared/ResultCodes.h"

#include <gtest/gtest.h>

#include <string>

#include "ThaloxSDK.h"

namespace {

TEST(ResultCodes, NamesFromTheTableAndNumbersOtherwise) {
    // The fallback depends on the sign: 1 becomes "THALOX_OK(1)", while the gaps -3 and -33 become
    // unknown errors. The lowest int is written as a subtraction because 2147483648 does not fit
    // an int literal.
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
}

// The numbers callers and logs see, written out: a code renumbered or renamed
// in the table shows here.
TEST(ResultCodes, EveryCodeByItsNumber) {
    const std::pair<int, const char*> cases[] = {
        {0, "THALOX_OK"},
        {-1, "THALOX_ERR_GENERIC"},
        {-2, "THALOX_ERR_UNSUPPORTED"},
        {-4, "THALOX_ERR_NOT_INITIALISED"},
        {-5, "THALOX_ERR_NO_MEMORY"},
        {-6, "THALOX_ERR_NO_SLOT"},
        {-7, "THALOX_ERR_STATE"},
        {-8, "THALOX_ERR_ARGUMENT"},
        {-10, "THALOX_ERR_INDEX"},
        {-11, "THALOX_ERR_DATA"},
        {-12, "THALOX_ERR_NO_RING"},
        {-13, "THALOX_ERR_NO_INPUT"},
        {-14, "THALOX_ERR_NO_VIEW"},
        {-17, "THALOX_STATUS_CONNECTION_LOST"},
        {-18, "THALOX_STATUS_CONNECTION_RESTORED"},
        {-95, "THALOX_ERR_SIZE_MISMATCH"},
        {-96, "THALOX_ERR_SOCKET_OPTION"},
        {-97, "THALOX_ERR_RECEIVE"},
        {-98, "THALOX_ERR_SEND"},
        {-99, "THALOX_ERR_CONNECT"},
        {-100, "THALOX_ERR_NO_SOCKET"},
        {-193, "THALOX_ERR_SEEK"},
        {-194, "THALOX_ERR_FILE_FORMAT"},
        {-195, "THALOX_ERR_SAVE_TYPE"},
        {-197, "THALOX_ERR_SHORT_WRITE"},
        {-198, "THALOX_ERR_SHORT_READ"},
        {-200, "THALOX_ERR_OPEN_FILE"},
    };
    // EXPECT_STREQ compares the characters; comparing two const char pointers with EXPECT_EQ would
    // compare addresses.
    for (const auto& c : cases) EXPECT_STREQ(ResultCodeName(c.first), c.second) << c.first;
}

}  // namespace
