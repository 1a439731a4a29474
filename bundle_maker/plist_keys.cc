/*
 * Drops named string entries from Info.plist text. It walks the lines and skips each exact key
 * line together with the one-line string element after it. All other lines are joined again with
 * line feeds, adding one after the last line only if the text ended with one.
 */
#include "bundle_maker/plist_keys.h"

#include <algorithm>

#include "bundle/text_file.h"

namespace {

bool IsOneStringLine(const std::string& line) {
  const std::string open = "\t<string>", close = "</string>";
  return line.size() >= open.size() + close.size() && line.compare(0, open.size(), open) == 0 &&
         line.compare(line.size() - close.size(), close.size(), close) == 0 &&
         line.find("</string>") == line.size() - close.size();
}

}  // namespace

std::string RemovePlistStringKeys(const std::string& text, const std::vector<std::string>& keys) {
  const std::vector<std::string> lines = SplitLines(text);
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool named = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
      return lines[i] == "\t<key>" + key + "</key>";
    });
    // A named key with no one-line string after it stays, together with its value line.
    if (named && i + 1 < lines.size() && IsOneStringLine(lines[i + 1])) {
      ++i;
      continue;
    }
    kept += lines[i];
    if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n')) kept += '\n';
  }
  return kept;
}
