// Texts for RDS: the basic RDS character table (one byte per character)
// from the input encodings of the RDS settings, and UTF-8 helpers for the
// long PS, which is sent as UTF-8 bytes.
#pragma once

#include <cstdint>

namespace velorin {

// The input encodings of PS, RadioText and PTYN texts.
enum RdsInputEncoding : int32_t {
    kRdsUtf8 = 0,
    kRdsWindows1252 = 1,
    kRdsRawCharacters = 2,
};

// The RDS character of a Unicode code point; a space (0x20) when the table
// has none.
uint8_t rdsCharacterOf(uint32_t codePoint);

// The Unicode code point of an RDS character (0 for the unused codes).
uint32_t unicodeOfRdsCharacter(uint8_t code);

// Reads one character of `text` (at most `length` bytes) in the encoding
// and returns the bytes it took (at least 1 while length > 0). Invalid
// UTF-8 (a bad lead byte, a missing continuation, an overlong or surrogate
// form) reads as one byte that has no character: *codePoint = 0xFFFFFFFF.
int32_t readCharacter(const char* text, int32_t length, int32_t encoding, uint32_t* codePoint);

// The RDS character of the character read by readCharacter: raw characters
// pass unchanged, everything else goes through the table.
uint8_t rdsCharacterFor(uint32_t codePoint, int32_t encoding);

// Copies the UTF-8 text into at most maxBytes bytes, never cutting a
// character; an invalid sequence becomes one space per byte. Returns the
// bytes written (no terminator).
int32_t copyUtf8Cut(const char* text, int32_t length, char* out, int32_t maxBytes);

}  // namespace velorin
