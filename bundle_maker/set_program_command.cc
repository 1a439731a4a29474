/*
 * Parses set-program's words into a request, finds the bundle's Contents folder, runs SetProgram,
 * and reports through exit statuses 0, 1 and 2. Options and operands may come in any order, and
 * exactly two operands must remain: the bundle, then the program. After a successful write it
 * prints each setting in SettingsFor's order. It then prints the start line, unless the caller
 * passed done to print that line after its own.
 */
#include "bundle_maker/set_program_command.h"

#include <cstdio>

#include "bundle/bundle_layout.h"
#include "bundle_maker/set_program.h"
#include "checker/bundle_locate.h"
#include "platform/process_state.h"

namespace {

const char kUsage[] =
    "usage: quillon-bundle set-program BUNDLE.app PATH [--workdir PATH] [--flags WORDS] [--quick|--background]\n"
    "  PATH       the Windows program below the bundle's drive_c, beginning with \"/\"\n"
    "             (as `quillon-bundle programs BUNDLE.app` lists them)\n"
    "  --workdir  its working folder below drive_c (default: the program's folder)\n"
    "  --flags    extra words for its command line (default: none)\n"
    "  --quick / --background  the shutdown mode (default: left as it is)\n";

// Status 2 marks a usage error, kept apart from 1, which is a refusal of a well-formed request.
int BadUsage(const std::string& why) {
  std::fprintf(stderr, "quillon-bundle set-program: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

std::string StartLineOf(const std::string& head, const std::string& contents) {
  return head + ": start it with \"" + contents + kValnorSuffix + "\"";
}

int RunSetProgramCommand(const std::vector<std::string>& words, SetProgramDone* done) {
  // Arguments: the bundle, the program, and the options.
  SetProgramRequest request;
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Only --workdir and --flags consume the next word; when a value is missing, the option is the
    // last word and the run is refused.
    const bool hasValue = i + 1 < words.size();
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (word == "--workdir" || word == "--flags") {
      if (!hasValue) return BadUsage("option " + word + " needs a value");
      (word == "--workdir" ? request.workdir : request.flags) = words[++i];
    } else if (word == "--quick" || word == "--background") {
      // Dropping the leading "--" leaves "quick" or "background". When both flags are given, the
      // later one wins.
      request.shutdownMode = word.substr(2);
    } else if (word.size() > 1 && word[0] == '-') {
      return BadUsage("unknown option " + word);
    } else {
      operands.push_back(word);
    }
  }
  if (operands.size() != 2) return BadUsage("name the bundle and the program");

  // The bundle's paths, as its launchers derive them.
  const auto contents = LocateContents(operands[0], CurrentWorkingFolder());
  // LocateContents gives nothing when the argument neither ends in a launcher suffix nor names a
  // folder holding or being Contents.
  if (!contents) return BadUsage("\"" + operands[0] + "\" is not a wrapper bundle");
  const BundlePaths paths = PathsForContents(*contents);
  request.program = operands[1];

  // The edit, read back before it replaces Info.plist.
  const std::string refusal = SetProgram(paths, request);
  if (!refusal.empty()) {
    std::fprintf(stderr, "quillon-bundle set-program: %s\n", refusal.c_str());
    return 1;
  }

  // done is filled only after a successful write, so a caller sees it set exactly when the status
  // is 0.
  if (done != nullptr) *done = {*contents, request.program};

  // What the launchers will now read.
  for (const PlistSetting& setting : SettingsFor(request)) {
    std::printf("quillon-bundle set-program: %s = %s\n", setting.key.c_str(), setting.value.c_str());
  }
  // A caller that adds lines of its own prints this one after them.
  if (done == nullptr) std::printf("%s\n", StartLineOf("quillon-bundle set-program", *contents).c_str());
  return 0;
}
