// Conversions between IPv4 and MAC address texts and their binary forms.
#pragma once

#include <QString>

#include <cstdint>

uint32_t ipv4FromString(const char* text);
uint32_t ipv4FromString(const QString& text);
QString ipv4ToString(uint32_t value);
QString macToString(const uint8_t bytes[6]);
// Fills out from "xx:xx:xx:xx:xx:xx" (any separators); a shorter text leaves it as it was.
void macFromString(const QString& text, uint8_t out[6]);
