/*
 * Builds JSON literals as text that the caller puts into its document. Both string writers share
 * one escaping routine for ASCII; the wide one walks the text by code points and encodes the rest
 * as UTF-8 itself, so it needs no converted copy and can still write a lone surrogate as an
 * escape.
 */
#include "text/json.h"

#include <stdio.h>

#include "text/utf8.h"

namespace {

// Callers pass a control character or a surrogate, so four digits are enough: six characters and
// the NUL fit in the eight bytes.
void appendEscape(std::string *pJson, unsigned unit) {
  char escaped[8];
  snprintf(escaped, sizeof escaped, "\\u%04X", unit);
  *pJson += escaped;
}

// One byte of a UTF-8 text, or one ASCII character, as it stands in a JSON string.
void appendJsonCharacter(std::string *pJson, unsigned char c) {
  std::string &json = *pJson;
  switch (c) {
    case '"':
      json += "\\\"";
      break;
    case '\\':
      json += "\\\\";
      break;
    case '\b':
      json += "\\b";
      break;
    case '\f':
      json += "\\f";
      break;
    case '\n':
      json += "\\n";
      break;
    case '\r':
      json += "\\r";
      break;
    case '\t':
      json += "\\t";
      break;
    default:
      if (c < 0x20) {
        appendEscape(pJson, c);
      } else {
        json += (char)c;
      }
  }
}

}  // namespace

std::string jsonString(const std::string &utf8) {
  std::string json = "\"";
  for (unsigned char c : utf8) appendJsonCharacter(&json, c);
  json += "\"";
  return json;
}

std::string jsonString(const std::wstring &text) {
  std::string json = "\"";
  forEachCharacter(
      text,
      [&](unsigned codePoint) {
        if (codePoint < 0x80) {
          appendJsonCharacter(&json, (unsigned char)codePoint);
        } else {
          appendUtf8(&json, codePoint);
        }
      },
      [&](unsigned unit) { appendEscape(&json, unit); });
  json += "\"";
  return json;
}

std::string jsonNumber(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%llu", (unsigned long long)value);
  return text;
}

const char *jsonBool(bool value) { return value ? "true" : "false"; }

std::string jsonStringOrNull(const std::string &text) {
  return text.empty() ? "null" : jsonString(text);
}

std::string jsonStringOrNull(const std::wstring &text) {
  return text.empty() ? "null" : jsonString(text);
}
