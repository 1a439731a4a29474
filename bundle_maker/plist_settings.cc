/*
 * Carries a settings write from reading Info.plist to replacing it. SetPlistValues makes the new
 * text, and WriteBesidePlist puts it in a temporary file in Contents. ReadBackMismatch then checks
 * that file, and only after that does ReplacePlistWith rename it over the original. Each step
 * returns its error at once, so any failure leaves the original untouched.
 */
#include "bundle_maker/plist_settings.h"

#include <cstdio>
#include <optional>

#include "bundle/info_plist.h"
#include "bundle/text_file.h"
#include "bundle_maker/plist_edit.h"
#include "bundle_maker/plist_replace.h"
#include "checker/plist_parser.h"

namespace {

// Returns why the parser or the launchers' reader would read another value from file; "" when
// both read every setting exactly.
std::string ReadBackMismatch(const std::string& file, const std::string& text,
                             const std::vector<PlistSetting>& settings) {
  std::vector<std::string> keys;
  for (const PlistSetting& setting : settings) keys.push_back(setting.key);
  // The parser reads the text in memory, while GetFromInfoPlist reads the temporary file on disk,
  // so both the edit and the bytes written are checked.
  const ParsedPlist parsed = ParsePlist(text, keys);
  if (!parsed.readable) return "a property-list parser could not read the changed Info.plist";
  for (const PlistSetting& setting : settings) {
    auto entry = parsed.entries.find(setting.key);
    // A value must come back as the same element kind as well as the same text; a matching text
    // under another element counts as a mismatch.
    if (entry == parsed.entries.end() || entry->second.element != setting.kind ||
        entry->second.text != setting.value) {
      return "a property-list parser would not read " + setting.key + " back as written";
    }
    if (GetFromInfoPlist(file, setting.key, setting.kind) != setting.value) {
      return "the launchers would not read " + setting.key + " back as written";
    }
  }
  return "";
}

}  // namespace

std::string WriteInfoPlistSettings(const BundlePaths& paths, const std::vector<PlistSetting>& settings,
                                   const std::string& temporaryName) {
  // Nothing is edited unless Info.plist can be read as a regular file.
  const std::optional<std::string> read = ReadRegularFile(paths.infoPlist);
  if (!read) return "cannot read " + paths.infoPlist + " as a regular file";
  const PlistEdit edit = SetPlistValues(*read, settings);
  if (!edit.done) return edit.error;

  // The new file is written beside the old one and read back before it takes its place.
  const std::string temporary = paths.contents + "/" + temporaryName;
  const std::string writeError = WriteBesidePlist(temporary, edit.text);
  if (!writeError.empty()) return writeError;
  const std::string mismatch = ReadBackMismatch(temporary, edit.text, settings);
  if (!mismatch.empty()) {
    std::remove(temporary.c_str());
    return mismatch + "; Info.plist was left unchanged";
  }
  return ReplacePlistWith(temporary, paths.infoPlist);
}
