// Texts from the library and the environment, made safe for a console line.
#pragma once

#include <stdio.h>

#include <string>

// Control characters would garble the report; they are shown as \xHH.
inline std::string visibleText(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += (char)c;
    }
  }
  return out;
}
