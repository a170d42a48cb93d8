// The JSON string writer: a text as a JSON string literal, for every part that writes JSON.
#pragma once

#include <stdint.h>

#include <string>

// A JSON string literal, quotes included, of a UTF-8 text.
std::string jsonString(const std::string &utf8);
// The same of a wide text: an unpaired surrogate is the escape \uD800, which a JSON reader
// takes back as that very code unit.
std::string jsonString(const std::wstring &text);

// A JSON number of an unsigned integer.
std::string jsonNumber(uint64_t value);
const char *jsonBool(bool value);
// A JSON string of the text, or null where it is empty.
std::string jsonStringOrNull(const std::string &text);
std::string jsonStringOrNull(const std::wstring &text);
