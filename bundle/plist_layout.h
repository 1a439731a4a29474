// The Info.plist line layout the launchers' reader needs, written in one place: a key line of
// one tab and "<key>K</key>", then a value line of one tab and the element.
#ifndef QUILLON_BUNDLE_PLIST_LAYOUT_H_
#define QUILLON_BUNDLE_PLIST_LAYOUT_H_

#include <string>
#include <vector>

// One setting to write: its key, its kind ("string" or "boolean") and its value ("true" or
// "false" for a boolean).
struct PlistSetting {
  std::string key;
  std::string kind;
  std::string value;
};

// Returns the key line the reader looks for: "\t<key>" + key + "</key>".
std::string PlistKeyLine(const std::string& key);

// Returns the value line for setting: "\t<string>" + value + "</string>" for a string, and
// "\t<false/>" for the boolean "false", "\t<true/>" for any other boolean value.
std::string PlistValueLine(const PlistSetting& setting);

// Returns the setting's key line and value line, each ended by a line feed.
std::string PlistEntryText(const PlistSetting& setting);

// Returns a whole XML property list with one top-level dictionary holding the settings in order,
// one element per line.
std::string PlistDocumentText(const std::vector<PlistSetting>& settings);

// Returns text with "&", "<" and ">" written as the entities &amp; &lt; &gt;.
std::string EscapeForXml(const std::string& text);

#endif  // QUILLON_BUNDLE_PLIST_LAYOUT_H_
