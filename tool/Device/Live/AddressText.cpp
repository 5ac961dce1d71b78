/*
 * Converts addresses by position and without reporting errors: unreadable parts become zero.
 */
#include "tool/Device/Live/AddressText.h"

#include <cstdlib>
#include <cstring>

uint32_t ipv4FromString(const char* text) {
    uint32_t value = 0;
    const char* at = text;
    for (int shift = 24; shift >= 0 && at; shift -= 8) {
        // atoi's rules: leading blanks, an optional sign, digits; the low byte is kept.
        const long part = strtol(at, nullptr, 10);
        value |= (static_cast<uint32_t>(part) & 0xFFu) << shift;
        // Without another dot the loop ends and the remaining bytes stay zero: "10.1" gives
        // 0x0A010000.
        at = strchr(at, '.');
        if (at) ++at;
    }
    return value;
}

uint32_t ipv4FromString(const QString& text) {
    return ipv4FromString(text.toUtf8().constData());
}

QString ipv4ToString(uint32_t value) {
    return QString::asprintf("%d.%d.%d.%d", static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                             static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

QString macToString(const uint8_t bytes[6]) {
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                             bytes[5]);
}

// Expects lower case, which macFromString ensures; any other character counts as 0.
static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void macFromString(const QString& text, uint8_t out[6]) {
    const QByteArray utf8 = text.toLower().toUtf8();
    // The last index read below is 3 * 5 + 1 = 16, hence 17 bytes.
    if (utf8.size() < 17) return;
    for (int i = 0; i < 6; ++i) {
        out[i] = static_cast<uint8_t>(16 * hexDigit(utf8[3 * i]) + hexDigit(utf8[3 * i + 1]));
    }
}
