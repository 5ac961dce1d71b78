// Field conventions of the settings records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/RecordFields.h"

namespace {

// A field of n bytes yields at most n - 1 characters: eight non-zero bytes read as "ABCDEFG", so
// the last byte never becomes text.
TEST(RecordText, ReadNeverPassesTheField) {
    char field[8];
    memcpy(field, "ABCDEFGH", 8);  // no terminator at all
    EXPECT_EQ(Rec_ReadText(field, sizeof field), "ABCDEFG");
    memcpy(field, "AB\0DEFGH", 8);
    EXPECT_EQ(Rec_ReadText(field, sizeof field), "AB");
    // Size 0 leaves no room even for a terminator, and size - 1 would wrap in unsigned arithmetic,
    // so it must give an empty string.
    EXPECT_EQ(Rec_ReadText(field, 0), "");
}

TEST(RecordText, WriteCutsAndZeroFills) {
    char field[8];
    // The 'x' fill makes a tail byte that the writer left uncleared show up in the eight-byte
    // compare.
    memset(field, 'x', sizeof field);
    Rec_WriteText(field, sizeof field, "abc");
    EXPECT_EQ(memcmp(field, "abc\0\0\0\0\0", 8), 0);
    Rec_WriteText(field, sizeof field, "0123456789");
    EXPECT_EQ(memcmp(field, "0123456\0", 8), 0);
    EXPECT_TRUE(Rec_TextFits("0123456", 8));
    EXPECT_FALSE(Rec_TextFits("01234567", 8));
}

TEST(RecordIpv4, WordsAndTexts) {
    struct Case {
        uint32_t word;
        const char* text;
    };
    // The first number of the text is the top byte of the word: 0xC0, 0xA8, 0x01, 0xC9 are 192,
    // 168, 1, 201.
    const Case cases[] = {{0xC0A801C9u, "192.168.1.201"}, {0, "0.0.0.0"}, {0xFFFFFFFFu, "255.255.255.255"},
                          {0x7F000001u, "127.0.0.1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Rec_Ipv4ToText(c.word), c.text);
        uint32_t word = 1;
        ASSERT_TRUE(Rec_TextToIpv4(c.text, &word)) << c.text;
        EXPECT_EQ(word, c.word);
    }
    const char* bad[] = {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "1234.1.1.1"};
    for (const char* b : bad) {
        uint32_t word = 0;
        EXPECT_FALSE(Rec_TextToIpv4(b, &word)) << b;
    }
}

TEST(RecordColour, TopByteIgnoredAndWrittenOpaque) {
    RecColour c = Rec_ReadColour(0x0000FFFFu);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 255);
    EXPECT_EQ(c.blue, 255);
    EXPECT_EQ(Rec_WriteColour(c), 0xFF00FFFFu);
    EXPECT_EQ(Rec_WriteColour(Rec_ReadColour(0x12345678u)), 0xFF345678u);
}

TEST(RecordTenths, KnownValues) {
    struct Case {
        float degrees;
        int expect;
    };
    // Tenths are cut toward zero, so 36.57 gives 365 and -0.05 gives 0. Yet 0.7f lies slightly
    // below 0.7, and cutting its exact product with ten would give 6; the expected 7 rules that
    // out.
    const Case cases[] = {{36.57f, 365}, {-0.05f, 0}, {0.7f, 7}, {-0.7f, -7}, {0.1f, 1}, {-12.5f, -125},
                          {3276.7f, 32767}, {-3276.8f, -32768}, {0.0f, 0}, {99.99f, 999}, {-99.99f, -999}};
    for (const Case& c : cases) {
        int16_t v = 1;
        ASSERT_TRUE(Rec_WriteTenths(c.degrees, &v)) << c.degrees;
        EXPECT_EQ(v, c.expect) << c.degrees;
    }
    int16_t v = 0;
    EXPECT_FALSE(Rec_WriteTenths(3276.8f, &v));
    EXPECT_FALSE(Rec_WriteTenths(-3276.9f, &v));
    EXPECT_FALSE(Rec_WriteTenths(NAN, &v));
    EXPECT_FALSE(Rec_WriteTenths(INFINITY, &v));
    EXPECT_FLOAT_EQ(Rec_ReadTenths(-125), -12.5f);
}

// Every whole tenth, parsed from its decimal text as a user would type it,
// goes back to the same tenth; the reader's value goes back unchanged too.
TEST(RecordTenths, EveryTenthRoundTrips) {
    for (int k = -32768; k <= 32767; ++k) {
        char text[32];
        // The sign is printed apart because integer division loses it: -5 / 10 is 0, and the text
        // must be "-0.5".
        snprintf(text, sizeof text, "%s%d.%d", k < 0 ? "-" : "", std::abs(k) / 10, std::abs(k) % 10);
        float typed = strtof(text, nullptr);
        int16_t v = 0;
        ASSERT_TRUE(Rec_WriteTenths(typed, &v)) << text;
        ASSERT_EQ(v, k) << text;
        ASSERT_TRUE(Rec_WriteTenths(Rec_ReadTenths(static_cast<int16_t>(k)), &v));
        ASSERT_EQ(v, k);
    }
}

}  // namespace
