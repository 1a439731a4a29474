/*
 * Writes Info.plist text in the fixed line layout the launchers' reader scans for, from single key
 * and value lines up to a whole document.
 */
#include "bundle/plist_layout.h"

#include "bundle/info_plist.h"

std::string PlistKeyLine(const std::string& key) { return "\t<key>" + key + "</key>"; }

std::string PlistValueLine(const PlistSetting& setting) {
  // Only the exact value "false" writes false; "False" or an empty value writes true.
  if (setting.kind == kBooleanKind) return setting.value == "false" ? "\t<false/>" : "\t<true/>";
  return "\t<string>" + setting.value + "</string>";
}

std::string PlistEntryText(const PlistSetting& setting) {
  return PlistKeyLine(setting.key) + "\n" + PlistValueLine(setting) + "\n";
}

std::string PlistDocumentText(const std::vector<PlistSetting>& settings) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  for (const PlistSetting& setting : settings) text += PlistEntryText(setting);
  return text + "</dict>\n</plist>\n";
}

// Quotes are left alone because values appear only as element text. The reader does not decode
// entities, so escaped text reads back still escaped.
std::string EscapeForXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}
