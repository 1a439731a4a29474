/*
 * Rewrites Info.plist text line by line for a list of settings, in the one-element-per-line layout
 * the launchers read. SetPlistValues refuses binary and carriage-return files up front. For each
 * setting it then either replaces the value line below the exact key line, or inserts a key line
 * and a value line before the last "</dict>". Any refusal returns at once with an error and no
 * text, so a half-edited text is never handed back. ForbiddenCharacterIn lets callers reject
 * values that such a value line cannot hold.
 */
#include "bundle_maker/plist_edit.h"

#include <algorithm>

#include "bundle/info_plist.h"
#include "bundle/text_file.h"
#include "checker/finding.h"
#include "checker/plist_lines.h"
#include "checker/trim.h"

namespace {

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns true when line holds one whole value element, so that replacing it keeps the XML whole.
bool HoldsOneWholeElement(const std::string& line) {
  const std::string element = Trim(line);
  if (element == "<true/>" || element == "<false/>" || element == "<string/>") return true;
  // The first "</string>" must be the closing one, so "<string>a</string><string>b</string>" is
  // refused; 9 is the length of "</string>".
  return StartsWith(element, "<string>") && EndsWith(element, "</string>") &&
         element.find("</string>") == element.size() - 9;
}

}  // namespace

std::string ForbiddenCharacterIn(const std::string& value) {
  // Characters are checked in order, so for "a<b" followed by a line feed the answer is "\"<\"",
  // the first one met.
  for (char c : value) {
    if (c == '\n') return "a line feed";
    if (c == '\r') return "a carriage return";
    if (c == '&' || c == '<' || c == '>') return std::string("\"") + c + "\"";
  }
  return "";
}

PlistEdit SetPlistValues(const std::string& text, const std::vector<PlistSetting>& settings) {
  PlistEdit edit;
  if (StartsWith(text, "bplist")) {
    edit.error = "Info.plist is a binary property list, which the launchers cannot read; convert it to XML text first (plutil -convert xml1 Info.plist)";
    return edit;
  }
  if (text.find('\r') != std::string::npos) {
    edit.error = "Info.plist has Windows line ends (carriage returns); the launchers see no setting on such lines. Save it with line feeds only (for example: sed -i 's/\\r$//' Info.plist) and run set-program again";
    return edit;
  }
  std::vector<std::string> lines = SplitLines(text);
  // Kept so that the rebuilt text ends with a line feed only if the original did.
  const bool finalLineFeed = !text.empty() && text.back() == '\n';
  for (const PlistSetting& setting : settings) {
    const std::string keyLine = PlistKeyLine(setting.key);
    // The whole line must match exactly, so a key indented another way, or sharing its line with
    // other elements, is not found here and is left to ExplainMissingKeyLine.
    auto found = std::find(lines.begin(), lines.end(), keyLine);
    if (found != lines.end()) {
      auto valueLine = found + 1;
      if (valueLine == lines.end() || !HoldsOneWholeElement(*valueLine)) {
        edit.error = "the line after the key " + setting.key + " in Info.plist is " +
                     (valueLine == lines.end() ? std::string("missing") : ShowValue(*valueLine)) +
                     ", not one whole value element on one line; mend it by hand first";
        return edit;
      }
      *valueLine = PlistValueLine(setting);
      continue;
    }
    const std::string why = ExplainMissingKeyLine(lines, setting.key);
    if (!why.empty()) {
      edit.error = "Info.plist holds the key " + setting.key + " in a form the launchers cannot read: " + why + "; mend that line first";
      return edit;
    }
    // Searching from the end puts new keys before the last "</dict>", so a nested dictionary's
    // closing line earlier in the file is passed over.
    auto closing = std::find(lines.rbegin(), lines.rend(), "</dict>");
    if (closing == lines.rend()) {
      edit.error = "Info.plist has no line \"</dict>\" closing its top-level dictionary, so " + setting.key + " cannot be added";
      return edit;
    }
    // closing.base() points one past the found line, so minus one is the "</dict>" line itself;
    // inserting the value there and then the key before it gives key, value, "</dict>".
    auto at = closing.base() - 1;
    at = lines.insert(at, PlistValueLine(setting));
    lines.insert(at, keyLine);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    edit.text += lines[i];
    if (i + 1 < lines.size() || finalLineFeed) edit.text += '\n';
  }
  edit.done = true;
  return edit;
}
