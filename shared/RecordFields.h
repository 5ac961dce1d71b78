// Field conventions of the camera settings records: texts inside fixed
// fields, IPv4 words, colour words and temperatures in tenths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads a zero-terminated text of a field; never reads past the field and
// never more than size - 1 bytes (the last byte counts as zero).
std::string Rec_ReadText(const char* field, size_t size);
// Whether text's UTF-8 form fits a field of size bytes with its terminator.
bool Rec_TextFits(const char* text, size_t size);
// Stores at most size - 1 bytes of text and zeroes the rest of the field.
void Rec_WriteText(char* field, size_t size, const char* text);

// Dotted text of an IPv4 word (first octet in the most significant byte).
std::string Rec_Ipv4ToText(uint32_t word);
// Parses dotted text; false when it is no IPv4 address.
bool Rec_TextToIpv4(const char* text, uint32_t* word);

struct RecColour {
    uint8_t red, green, blue;
};
// Reads a 0xAARRGGBB word; the top byte is ignored.
RecColour Rec_ReadColour(uint32_t word);
// Writes an opaque colour word (0xFF in the top byte).
uint32_t Rec_WriteColour(RecColour colour);

// Degrees Celsius of a tenths value.
float Rec_ReadTenths(int16_t value);
// Stores degrees x 10 truncated towards zero; a value within float precision
// of a whole tenth counts as that tenth (0.7 gives 7, not 6). False when the
// result does not fit int16 or the value is not finite.
bool Rec_WriteTenths(float degrees, int16_t* value);
