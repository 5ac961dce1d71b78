/*
 * Converts between the fixed fields of binary records and ordinary values: text, IPv4 words,
 * colours and tenths of degrees. The functions share no state and can be called in any order.
 * Rec_TextToIpv4 and Rec_WriteTenths report bad input by returning false and leave the output
 * untouched, while Rec_WriteText cuts what does not fit.
 */
#include "shared/RecordFields.h"

#include <cmath>
#include <cstdio>
#include <cstring>

std::string Rec_ReadText(const char* field, size_t size) {
    if (field == nullptr || size == 0) return std::string();
    size_t n = strnlen(field, size - 1);
    return std::string(field, n);
}

bool Rec_TextFits(const char* text, size_t size) {
    return text != nullptr && size > 0 && strlen(text) <= size - 1;
}

void Rec_WriteText(char* field, size_t size, const char* text) {
    if (field == nullptr || size == 0) return;
    // Null text counts as empty, so the whole field is zeroed; clearing the tail keeps the end of
    // an older, longer text out of the record.
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n > 0) memcpy(field, text, n);
    memset(field + n, 0, size - n);
}

std::string Rec_Ipv4ToText(uint32_t word) {
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", (word >> 24) & 0xFFu, (word >> 16) & 0xFFu, (word >> 8) & 0xFFu,
             word & 0xFFu);
    return text;
}

bool Rec_TextToIpv4(const char* text, uint32_t* word) {
    if (text == nullptr || word == nullptr) return false;
    uint32_t result = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') return false;
        uint32_t octet = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            octet = octet * 10 + static_cast<uint32_t>(*p - '0');
            // Checked at each digit, so octet cannot overflow. Leading zeros are read as decimal:
            // "010" gives 10, but "0010" is refused for its fourth digit.
            if (++digits > 3 || octet > 255) return false;
            ++p;
        }
        result = (result << 8) | octet;
        if (part < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    if (*p != '\0') return false;
    *word = result;
    return true;
}

RecColour Rec_ReadColour(uint32_t word) {
    return RecColour{static_cast<uint8_t>((word >> 16) & 0xFFu), static_cast<uint8_t>((word >> 8) & 0xFFu),
                     static_cast<uint8_t>(word & 0xFFu)};
}

uint32_t Rec_WriteColour(RecColour colour) {
    return 0xFF000000u | (static_cast<uint32_t>(colour.red) << 16) | (static_cast<uint32_t>(colour.green) << 8) |
           colour.blue;
}

float Rec_ReadTenths(int16_t value) { return static_cast<float>(value) * 0.1f; }

bool Rec_WriteTenths(float degrees, int16_t* value) {
    if (!std::isfinite(degrees)) return false;
    double scaled = static_cast<double>(degrees) * 10.0;
    double nearest = std::nearbyint(scaled);
    // A float carries about 7 significant digits: within that of a whole tenth, take it.
    double tolerance = std::fabs(scaled) * 1e-6;
    // For -2.56, scaled is about -25.6; the nearest whole number, -26, is 0.4 away, far beyond the
    // tolerance of about 0.00003, so the result is -25.
    double tenths = std::fabs(scaled - nearest) <= tolerance ? nearest : std::trunc(scaled);
    if (tenths < -32768.0 || tenths > 32767.0) return false;
    *value = static_cast<int16_t>(tenths);
    return true;
}
