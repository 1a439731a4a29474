// How the tool shows a name in its messages.
#ifndef QUILLON_TOOLS_MESSAGE_QUOTE_H_
#define QUILLON_TOOLS_MESSAGE_QUOTE_H_

#include <string>

// Returns text between double quotes, control characters written as \n, \t or \xHH, so that a
// name with a line feed in it still shows as one line.
std::string QuoteForMessage(const std::string& text);

#endif  // QUILLON_TOOLS_MESSAGE_QUOTE_H_
