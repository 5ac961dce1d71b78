// The configuration text's parser on its own, without a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/SdkState.h"

namespace {

TEST(SdkConfigParse, RejectedTextLeavesTheConfigurationUntouched) {
    // 2147483648 and -2147483649 lie one step outside the range of a 32-bit int. The entry with
    // the raw NUL needs its length of 13, as a plain literal would end at the NUL.
    const std::string texts[] = {
        "",
        "{",
        "[]",
        "{\"syncTime\":2147483648}",
        "{\"previewEnableInterProcess\":-2147483649}",
        "{\"previewEnableThread2\":1e400}",
        "{\"syncTime\":NaN}",
        "{\"log\":7}",
        "{\"decoder\":[\"cuda\"]}",
        std::string("{\"log\":\"a\0b\"}", 13),  // a raw NUL inside a string
        "{\"log\":\"\xc0\x80\"}",                  // overlong encoding
        "{\"encoder\":\"qsv\"} trailing",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        SdkConfig config;
        // A non-zero pattern exposes a parser that writes zeros or defaults before it fails.
        // Copying and comparing as raw bytes covers padding too.
        memset(&config, 0x5a, sizeof config);
        SdkConfig before;
        memcpy(&before, &config, sizeof config);
        EXPECT_FALSE(SdkConfig_Parse(text.data(), text.size(), &config));
        EXPECT_EQ(memcmp(&config, &before, sizeof config), 0);
    }
}

TEST(SdkConfigParse, EscapedNulInTheLogPathLeavesLoggingAtTheDefault) {
    const std::string text = "{\"log\":\"logs\\u0000/sdk\",\"decoder\":\"qsv\"}";
    SdkConfig config;
    memset(&config, 0, sizeof config);
    strcpy(config.exeDir, "/opt/thalox");
    // The escape is valid JSON, so the text is accepted and the decoder still set. The path is
    // dropped without being marked as refused.
    ASSERT_TRUE(SdkConfig_Parse(text.data(), text.size(), &config));
    EXPECT_STREQ(config.logPath, "");
    EXPECT_EQ(config.logPathRefused, 0);
    EXPECT_EQ(config.decoderHwType, 5);
}

TEST(SdkConfigParse, JoinedLogPathThatDoesNotFitIsRefused) {
    SdkConfig config;
    memset(&config, 0, sizeof config);
    memset(config.exeDir, 'd', 1000);
    config.exeDir[0] = '/';
    // 1000 + 1 + 23 bytes and the terminator: one byte too many.
    const std::string text = "{\"log\":\"" + std::string(23, 'l') + "\"}";
    ASSERT_TRUE(SdkConfig_Parse(text.data(), text.size(), &config));
    EXPECT_STREQ(config.logPath, "");
    EXPECT_EQ(config.logPathRefused, 1);
    // One byte shorter fits exactly.
    const std::string fits = "{\"log\":\"" + std::string(22, 'l') + "\"}";
    // The same config is parsed again, so the refusal mark from the first text must be cleared.
    ASSERT_TRUE(SdkConfig_Parse(fits.data(), fits.size(), &config));
    // 1000 + 1 + 22 = 1023 characters, which with the terminator fill the field.
    EXPECT_EQ(strlen(config.logPath), sizeof config.logPath - 1);
    EXPECT_EQ(config.logPathRefused, 0);
}

}  // namespace
