/*
 * Turns the maker's command-line words into MakeOptions and checks them as text. ParseMakeOptions
 * only sorts words into fields. CompleteMakeOptions must then run on its result: it fills the
 * name, install folder and working folder from one another and returns the first reason the
 * options cannot make a bundle. Every refusal is a message string, with "" meaning accepted, and
 * each check returns at once, so one run reports one problem. Values the launchers read back are
 * refused when they hold a line break or & < >.
 */
#include "tools/make_options.h"

#include "bundle_maker/plist_edit.h"
#include "checker/drive_c_path.h"
#include "tools/program_files.h"
#include "x11_server/screen_setting.h"
#include "x11_server/x11_mode.h"

namespace {

bool HoldsXmlSpecial(const std::string& value) {
  return value.find_first_of("&<>") != std::string::npos;
}

// Returns why value cannot be written where the launchers read it as written; "" when it can.
std::string LaunchValueRefusal(const std::string& what, const std::string& value) {
  // ForbiddenCharacterIn decides whether to refuse, and the message depends on what it found: & <
  // or > gets the entity explanation, and anything else (a line feed or carriage return, per the
  // tests) gets the one-line message.
  if (ForbiddenCharacterIn(value).empty()) return "";
  if (HoldsXmlSpecial(value)) {
    return what + " \"" + value + "\" holds & < or >; the launchers would pass it on as an XML entity (&amp; &lt; &gt;), so it cannot work; choose another";
  }
  return what + " must be one line";
}

// Returns name without a final ".exe", or an archive's suffix such as ".zip" or ".tar.gz", in
// any letter case.
std::string WithoutProgramSuffix(const std::string& name) {
  // A suffix is cut only from a longer name, so ".zip" alone stays ".zip". The first match wins,
  // so "kit-1.2.tar.gz" loses ".tar.gz" and becomes "kit-1.2".
  for (const std::string suffix : {".exe", ".zip", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2",
                                   ".tar.xz", ".txz", ".tar.zst", ".tzst"}) {
    if (name.size() > suffix.size() && HasExtension(name, suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

// Returns true when text is a whole number of seconds above 0 (at most nine digits), put in *seconds.
bool ParseSeconds(const std::string& text, double* seconds) {
  // Digits only, so "1.5" and "-5" fail here, and nine digits keep stod exact. "0" passes this
  // line but not the test below.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *seconds = std::stod(text);
  return *seconds > 0;
}

}  // namespace

// Stops at the first word it cannot take and returns what was read so far. A repeated option
// overwrites the earlier value.
ParsedMakeOptions ParseMakeOptions(const std::vector<std::string>& words) {
  ParsedMakeOptions parsed;
  MakeOptions& o = parsed.options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Handled apart because installerArgs is optional, so even "" counts as given, and because the
    // timeout becomes a number.
    if (word == "--installer-args" || word == "--installer-timeout") {
      if (i + 1 >= words.size()) {
        parsed.error = "option " + word + " needs a value (see --help)";
        return parsed;
      }
      // The next word is the value whatever it looks like: "--installer-args --help" passes
      // "--help" to the installer.
      const std::string& given = words[++i];
      if (word == "--installer-args") {
        o.installerArgs = given;
      } else if (!ParseSeconds(given, &o.installerSeconds)) {
        parsed.error = "--installer-timeout takes a whole number of seconds above 0, not \"" + given + "\"";
        return parsed;
      } else {
        o.installerBoundGiven = true;
      }
      continue;
    }
    std::string* value = nullptr;
    if (word == "--program") value = &o.program;
    if (word == "--exe") value = &o.exe;
    if (word == "--installer") value = &o.installer;
    if (word == "--name") value = &o.name;
    if (word == "--dest") value = &o.dest;
    if (word == "--install-dir") value = &o.installDir;
    if (word == "--workdir") value = &o.workdir;
    if (word == "--flags") value = &o.flags;
    if (word == "--x11") value = &o.x11;
    if (word == "--x11-screen") value = &o.x11Screen;
    if (word == "--engine-requirement") value = &o.engine;
    if (word == "--prefix-from") value = &o.prefixFrom;
    if (word == "--desktop-folder") value = &o.desktopFolder;
    if (value != nullptr) {
      if (i + 1 >= words.size()) {
        parsed.error = "option " + word + " needs a value (see --help)";
        return parsed;
      }
      *value = words[++i];
      if (word == "--desktop-folder") o.desktop = true;
    } else if (word == "--quick" || word == "--background") {
      // Both words share one field, so the later one wins.
      o.quick = word == "--quick";
    } else if (word == "--unattended") {
      o.unattended = true;
    } else if (word == "--link-prefix") {
      o.linkPrefix = true;
    } else if (word == "--desktop-entry") {
      o.desktop = true;
    } else if (word == "--force") {
      o.force = true;
    } else if (word == "-h" || word == "--help") {
      // Returns before any later unknown word can set an error.
      parsed.help = true;
      return parsed;
    } else {
      // Only an unknown word asks for the usage; a missing value does not.
      parsed.showUsage = true;
      parsed.error = "unknown option \"" + word + "\"";
      return parsed;
    }
  }
  return parsed;
}

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string::size_type slash = trimmed.rfind('/');
  return slash == std::string::npos || trimmed == "/" ? trimmed : trimmed.substr(slash + 1);
}

std::string X11OptionsRefusal(const MakeOptions& options) {
  // CanonicalModeName returns "" for a word that is neither a known mode nor an accepted server
  // path.
  const std::string mode = CanonicalModeName(options.x11);
  if (mode.empty()) {
    return "--x11 takes auto, desktop, boxed, hidden (or the older names xvfb and xephyr) or the "
           "absolute path of an X server, not \"" + options.x11 + "\"";
  }
  if (IsProgramMode(mode) && !ForbiddenCharacterIn(options.x11).empty()) {
    return "the X server's path \"" + options.x11 + "\" must be one line without & < or >";
  }
  if (!options.x11Screen.empty() && !ParseScreen(options.x11Screen)) {
    return "--x11-screen takes WIDTHxHEIGHTxDEPTH, such as " + std::string(kDefaultX11Screen) +
           " (64 to 16384 pixels; depth 8, 15, 16, 24, 30 or 32), not \"" + options.x11Screen + "\"";
  }
  return "";
}

std::string CompleteMakeOptions(MakeOptions* options, bool* showUsage) {
  MakeOptions& o = *options;
  *showUsage = false;
  // X11 refusals come first, ahead of any fault in the program options.
  const std::string x11Refusal = X11OptionsRefusal(o);
  if (!x11Refusal.empty()) return x11Refusal;
  if (!o.program.empty()) {
    // A given --name wins; otherwise "/x/Stand In.EXE" gives "Stand In".
    if (o.name.empty()) o.name = WithoutProgramSuffix(BaseName(o.program));
  } else if (!o.installer.empty()) {
    if (o.name.empty()) {
      *showUsage = true;
      return "--name is required with --installer";
    }
    if (!o.installDir.empty()) return "--install-dir needs --program; with --installer the installer chooses the folder";
  } else {
    if (o.name.empty()) {
      *showUsage = true;
      return "--name is required when no --program is given";
    }
    if (!(o.installDir + o.workdir + o.flags).empty()) {
      return "--install-dir, --workdir and --flags need --program; without one, give them to set-program later";
    }
  }
  // Also covers a name derived from the program: --program "/" gives the name "/", which is
  // refused here.
  if (o.name.empty() || o.name.find('/') != std::string::npos || o.name == "." || o.name == "..") {
    return "the bundle name \"" + o.name + "\" must be a plain file name (no \"/\")";
  }
  if (!o.exe.empty() && o.program.empty()) return "--exe needs --program FOLDER or --program ARCHIVE";
  if (!o.program.empty() && !o.installer.empty()) {
    return "--program and --installer cannot go together: give the program, or the installer that installs it";
  }
  // installerArgs counts once it is set, even to "".
  if (o.installer.empty() && (o.unattended || o.installerArgs || o.installerBoundGiven)) {
    return "--unattended, --installer-args and --installer-timeout need --installer";
  }
  // The words end up in the engine's shell command line, which a line break would cut in two.
  if (o.installerArgs && o.installerArgs->find_first_of("\r\n") != std::string::npos) {
    return "the installer's words (--installer-args) must be one line";
  }
  // This branch returns before the defaults below are filled in, so workdir stays "" when it was
  // not given.
  if (!o.installer.empty()) {
    // The program comes later: --workdir and --flags go to set-program, which checks them again.
    if (!o.workdir.empty() && FaultInDriveCPath(o.workdir) != DriveCPathFault::kNone) {
      return "--workdir must begin with \"/\" and hold no \".\" or \"..\" components (a folder below drive_c)";
    }
    std::string refusal = o.workdir.empty() ? "" : LaunchValueRefusal("the working folder", o.workdir);
    if (refusal.empty()) refusal = LaunchValueRefusal("the flags", o.flags);
    if (refusal.empty() && (o.engine + o.name).find('\n') != std::string::npos) {
      refusal = "the name and the engine requirement must be one line";
    }
    return refusal;
  }
  // Defaults and trimming come before the checks, so the checks see final values. "/Games/A/"
  // becomes "/Games/A", and "--install-dir /" becomes "", which FaultInDriveCPath reports as not
  // absolute.
  if (o.installDir.empty()) o.installDir = "/Program Files/" + o.name;
  if (!o.installDir.empty() && o.installDir.back() == '/') o.installDir.pop_back();
  // Copies the install folder after its trailing slash is gone.
  if (o.workdir.empty()) o.workdir = o.installDir;
  // The same rule as set-program's, so that no value is accepted here and refused there.
  const DriveCPathFault installFault = FaultInDriveCPath(o.installDir);
  const DriveCPathFault workdirFault = FaultInDriveCPath(o.workdir);
  if (installFault == DriveCPathFault::kNotAbsolute) {
    return "--install-dir must begin with \"/\" (a folder below drive_c)";
  }
  if (workdirFault == DriveCPathFault::kNotAbsolute) {
    return "--workdir must begin with \"/\" (a folder below drive_c)";
  }
  if (installFault != DriveCPathFault::kNone || workdirFault != DriveCPathFault::kNone) {
    return "--install-dir and --workdir must not hold \".\" or \"..\" components";
  }
  std::string refusal;
  // The whole path is checked, so "--program a<b.exe" is refused through "/Program
  // Files/a<b/a<b.exe".
  if (!o.program.empty()) refusal = LaunchValueRefusal("the program path", ProgramPathBelowDriveC(o));
  if (refusal.empty()) refusal = LaunchValueRefusal("the working folder", o.workdir);
  if (refusal.empty()) refusal = LaunchValueRefusal("the flags", o.flags);
  if (!refusal.empty()) return refusal;
  if ((o.engine + o.name).find('\n') != std::string::npos) {
    return "the name and the engine requirement must be one line";
  }
  return "";
}

std::string ProgramPathBelowDriveC(const MakeOptions& options) {
  // Without exe, the program's own file name follows the folder: "kit.tar.zst" with --install-dir
  // /Kit gives "/Kit/kit.tar.zst". With no program at all, the result ends in "/".
  if (!options.exe.empty()) return options.installDir + "/" + options.exe;
  return options.installDir + "/" + (options.program.empty() ? "" : BaseName(options.program));
}

std::string EngineEntityWarning(const std::string& engine) {
  // Only a warning: the engine requirement is still accepted.
  if (!HoldsXmlSpecial(engine)) return "";
  return "warning: the engine requirement is written with XML entities, and the missing-engine message will show them as written";
}
