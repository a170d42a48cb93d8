// The JSON string writer: a text as a JSON string literal, for every part that writes JSON.
#pragma once

#include <string>

// A JSON string literal, quotes included, of a UTF-8 text.
std::string jsonString(const std::string &utf8);
// The same of a wide text: an unpaired surrogate is the escape \uD800, which a JSON reader
// takes back as that very code unit.
std::string jsonString(const std::wstring &text);
