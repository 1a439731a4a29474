/*
 * Strips XML white space from both ends of a line.
 */
#include "checker/trim.h"

namespace {

constexpr char kXmlSpace[] = " \t\r\n";

}  // namespace

std::string Trim(const std::string& text) {
  const std::string::size_type begin = text.find_first_not_of(kXmlSpace);
  if (begin == std::string::npos) return "";
  // find_last_not_of cannot fail once begin was found.
  return text.substr(begin, text.find_last_not_of(kXmlSpace) - begin + 1);
}
