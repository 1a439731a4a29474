/*
 * Wraps text in double quotes, writing line feeds and tabs as \n and \t and other bytes below 0x20
 * as \xHH; all other bytes pass unchanged.
 */
#include "tools/message_quote.h"

#include <cstdio>

std::string QuoteForMessage(const std::string& text) {
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}
