/*
 * Rewrites the identity keys of an existing bundle's Info.plist from its program and leaves other
 * settings alone. UpdateBundleIdentity parses the old file and has MakeBundleIdentity write the
 * icons and give the keys. It then sets and removes string keys in the text and writes the result
 * beside the old file. The result must pass checks, including unchanged launch settings, before
 * ReplacePlistWith puts it in place.
 */
#include "bundle_maker/identity_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bundle/info_plist.h"
#include "bundle/plist_layout.h"
#include "bundle/text_file.h"
#include "bundle_maker/plist_edit.h"
#include "bundle_maker/plist_keys.h"
#include "bundle_maker/plist_replace.h"
#include "checker/plist_parser.h"

namespace {

bool SameLaunchConfig(const LaunchConfig& a, const LaunchConfig& b) {
  return a.cmdLine == b.cmdLine && a.workdir == b.workdir && a.cmdLineFlags == b.cmdLineFlags &&
         a.engineRequirement == b.engineRequirement && a.quickX11KillShutdown == b.quickX11KillShutdown;
}

}  // namespace

// Example: "/x/My Game.app/Contents/" loses its trailing slash, then "/Contents", then everything
// up to the last "/", then ".app", giving "My Game"; a name that is only ".app" keeps it.
std::string BundleNameOf(const std::string& contents) {
  std::string app = contents;
  while (!app.empty() && app.back() == '/') app.pop_back();
  const std::string tail = "/Contents";
  if (app.size() >= tail.size() && app.compare(app.size() - tail.size(), tail.size(), tail) == 0) {
    app.erase(app.size() - tail.size());
  }
  // With no "/", rfind gives npos and npos + 1 wraps to 0, so the whole string is kept.
  app = app.substr(app.rfind('/') + 1);
  const std::string suffix = ".app";
  if (app.size() > suffix.size() && app.compare(app.size() - suffix.size(), suffix.size(), suffix) == 0) {
    app.erase(app.size() - suffix.size());
  }
  return app;
}

std::string UpdateBundleIdentity(const BundlePaths& paths, const std::string& exe,
                                 const DefaultIcon& defaultIcon, const std::string& workFolder,
                                 BundleIdentity* identity) {
  const std::optional<std::string> read = ReadRegularFile(paths.infoPlist);
  if (!read) return "cannot read " + paths.infoPlist + " as a regular file";
  std::vector<std::string> identityKeys(std::begin(kIdentityKeys), std::end(kIdentityKeys));
  const ParsedPlist before = ParsePlist(*read, identityKeys);
  if (!before.readable) return "a property-list parser cannot read " + paths.infoPlist;

  *identity = MakeBundleIdentity(paths.contents, BundleNameOf(paths.contents), exe, defaultIcon, workFolder);
  std::vector<PlistSetting> settings;
  std::vector<PlistEntry> written;
  // Keys that end up not written, such as CFBundleIconFile when no icon was placed, stay in this
  // list and are taken out of the file.
  std::vector<std::string> removed = {kBundleShortVersionKey, kBundleVersionKey, kBundleIconFileKey};
  for (const PlistEntry& entry : identity->keys) {
    const bool kept = entry.key == kBundleIdentifierKey || entry.key == kBundleDisplayNameKey;
    // An identifier or display name already in the file is left as it is; versions and the icon
    // file are always rewritten.
    if (kept && before.entries.count(entry.key) != 0) continue;
    settings.push_back({entry.key, kStringKind, EscapeForXml(entry.value)});
    written.push_back(entry);
    removed.erase(std::remove(removed.begin(), removed.end(), entry.key), removed.end());
  }
  // The caller's keys are narrowed to those actually written.
  identity->keys = written;
  const PlistEdit edit = SetPlistValues(*read, settings);
  if (!edit.done) return edit.error;
  const std::string text = RemovePlistStringKeys(edit.text, removed);

  // Written beside the old file and read back before it takes its place.
  const std::string temporary = paths.contents + "/.Info.plist.identity";
  const std::string writeError = WriteBesidePlist(temporary, text);
  if (!writeError.empty()) return writeError;
  // The new text is parsed again, and each key that was set must read back as a string element;
  // only the first problem is reported.
  const ParsedPlist after = ParsePlist(text, identityKeys);
  std::string mismatch;
  if (!after.readable) mismatch = "a property-list parser cannot read the new Info.plist";
  for (const PlistSetting& setting : settings) {
    auto entry = after.entries.find(setting.key);
    if (mismatch.empty() && (entry == after.entries.end() || entry->second.element != "string")) {
      mismatch = "a property-list parser does not read " + setting.key + " back";
    }
  }
  if (mismatch.empty() && !SameLaunchConfig(ReadLaunchConfig(temporary), ReadLaunchConfig(paths.infoPlist))) {
    mismatch = "the launchers would read their settings differently";
  }
  if (!mismatch.empty()) {
    // The temporary file is removed, so a refused update leaves only the old Info.plist.
    std::remove(temporary.c_str());
    return mismatch + "; Info.plist was left unchanged";
  }
  return ReplacePlistWith(temporary, paths.infoPlist);
}
