// The bundle maker's options: what each command line gives, and what it is refused for.
#include "tools/make_options.h"

#include <gtest/gtest.h>

namespace {

// Returns the error of parsing and completing words; *options gets the completed options.
std::string Refusal(const std::vector<std::string>& words, MakeOptions* options = nullptr) {
  // Stops at a parse error just as the maker does, so the returned text is whichever refusal comes
  // first. *options is written only once parsing succeeds, and showUsage is not looked at.
  ParsedMakeOptions parsed = ParseMakeOptions(words);
  if (!parsed.error.empty()) return parsed.error;
  bool showUsage = false;
  const std::string refusal = CompleteMakeOptions(&parsed.options, &showUsage);
  if (options != nullptr) *options = parsed.options;
  return refusal;
}

// Every message is matched in full, so changing a refusal's wording means changing it here too. An
// empty command line fails first on the missing name, because the X11 defaults pass.
TEST(MakeOptions, RefusesWhatCannotMakeABundle) {
  const struct {
    std::vector<std::string> words;
    const char* refusal;
  } cases[] = {
      {{}, "--name is required when no --program is given"},
      {{"--name", "N", "--flags", "-x"}, "--install-dir, --workdir and --flags need --program; without one, give them to set-program later"},
      {{"--program", "a.exe", "--bogus"}, "unknown option \"--bogus\""},
      {{"--program", "a.exe", "--name"}, "option --name needs a value (see --help)"},
      {{"--program", "a.exe", "--name", "a/b"}, "the bundle name \"a/b\" must be a plain file name (no \"/\")"},
      {{"--program", "a.exe", "--name", ".."}, "the bundle name \"..\" must be a plain file name (no \"/\")"},
      {{"--program", "a.exe", "--workdir", "relative"}, "--workdir must begin with \"/\" (a folder below drive_c)"},
      {{"--program", "a.exe", "--install-dir", "Games"}, "--install-dir must begin with \"/\" (a folder below drive_c)"},
      {{"--program", "a.exe", "--install-dir", "/"}, "--install-dir must begin with \"/\" (a folder below drive_c)"},
      // The same rule as set-program's: a "." or ".." component anywhere, at the end too.
      {{"--program", "a.exe", "--workdir", "/X/."}, "--install-dir and --workdir must not hold \".\" or \"..\" components"},
      {{"--program", "a.exe", "--workdir", "/X/.."}, "--install-dir and --workdir must not hold \".\" or \"..\" components"},
      {{"--program", "a.exe", "--install-dir", "/A/./B"}, "--install-dir and --workdir must not hold \".\" or \"..\" components"},
      {{"--program", "a.exe", "--flags", "a&b"}, "the flags \"a&b\" holds & < or >; the launchers would pass it on as an XML entity (&amp; &lt; &gt;), so it cannot work; choose another"},
      {{"--program", "a<b.exe"}, "the program path \"/Program Files/a<b/a<b.exe\" holds & < or >; the launchers would pass it on as an XML entity (&amp; &lt; &gt;), so it cannot work; choose another"},
      {{"--program", "a.exe", "--workdir", "/a\nb"}, "the working folder must be one line"},
      {{"--program", "a.exe", "--flags", "-x\r"}, "the flags must be one line"},
      {{"--program", "a.exe", "--engine-requirement", "A\nB"}, "the name and the engine requirement must be one line"},
  };
  // PrintToString puts the failing words in the message, since the loop alone would not say which
  // case failed.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.words), c.refusal) << ::testing::PrintToString(c.words);
}

// An installer bundle must be named by hand and may carry --flags and --workdir for set-program
// later, but it refuses --program and --install-dir.
TEST(MakeOptions, AnInstallerTakesTheNameAndTheProgramsOptions) {
  const struct {
    std::vector<std::string> words;
    const char* refusal;
  } cases[] = {
      {{"--installer", "setup.exe"}, "--name is required with --installer"},
      {{"--installer", "setup.exe", "--name", "N", "--program", "a.exe"},
       "--program and --installer cannot go together: give the program, or the installer that installs it"},
      {{"--installer", "setup.exe", "--name", "N", "--install-dir", "/A"},
       "--install-dir needs --program; with --installer the installer chooses the folder"},
      {{"--installer", "setup.exe", "--name", "N", "--workdir", "/A/.."},
       "--workdir must begin with \"/\" and hold no \".\" or \"..\" components (a folder below drive_c)"},
      {{"--installer", "setup.exe", "--name", "N", "--flags", "a>b"},
       "the flags \"a>b\" holds & < or >; the launchers would pass it on as an XML entity (&amp; &lt; &gt;), so it cannot work; choose another"},
      {{"--installer"}, "option --installer needs a value (see --help)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.words), c.refusal) << ::testing::PrintToString(c.words);
  MakeOptions o;
  // workdir stays "" because the installer branch of CompleteMakeOptions returns before the
  // defaults are filled in. --background turns quick off.
  ASSERT_EQ(Refusal({"--installer", "setup.exe", "--name", "N", "--flags", "-x", "--background"}, &o), "");
  EXPECT_EQ(o.installer, "setup.exe");
  EXPECT_EQ(o.flags, "-x");
  EXPECT_EQ(o.workdir, "");
  EXPECT_FALSE(o.quick);
}

// The three installer-only options are refused without --installer, and the timeout accepts only
// whole positive seconds.
TEST(MakeOptions, TheUnattendedInstallerOptions) {
  const struct {
    std::vector<std::string> words;
    const char* refusal;
  } cases[] = {
      {{"--name", "N", "--unattended"}, "--unattended, --installer-args and --installer-timeout need --installer"},
      {{"--program", "a.exe", "--installer-args", "/S"},
       "--unattended, --installer-args and --installer-timeout need --installer"},
      {{"--name", "N", "--installer-timeout", "60"}, "--unattended, --installer-args and --installer-timeout need --installer"},
      {{"--installer", "s.exe", "--name", "N", "--installer-args"}, "option --installer-args needs a value (see --help)"},
      {{"--installer", "s.exe", "--name", "N", "--installer-args", "/S\n/D=x"},
       "the installer's words (--installer-args) must be one line"},
      {{"--installer", "s.exe", "--name", "N", "--installer-timeout"}, "option --installer-timeout needs a value (see --help)"},
      {{"--installer", "s.exe", "--name", "N", "--installer-timeout", "0"},
       "--installer-timeout takes a whole number of seconds above 0, not \"0\""},
      {{"--installer", "s.exe", "--name", "N", "--installer-timeout", "1.5"},
       "--installer-timeout takes a whole number of seconds above 0, not \"1.5\""},
      {{"--installer", "s.exe", "--name", "N", "--installer-timeout", "-5"},
       "--installer-timeout takes a whole number of seconds above 0, not \"-5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.words), c.refusal) << ::testing::PrintToString(c.words);
  MakeOptions o;
  // Without these options, installerArgs stays unset and the bound is kDefaultInstallerSeconds,
  // 1800.
  ASSERT_EQ(Refusal({"--installer", "s.exe", "--name", "N"}, &o), "");
  EXPECT_FALSE(o.unattended);
  EXPECT_EQ(o.installerArgs, std::nullopt);
  EXPECT_EQ(o.installerSeconds, 1800);
  // An empty --installer-args still sets the optional, to "" rather than nullopt, so the two
  // results checked here differ.
  ASSERT_EQ(Refusal({"--installer", "s.exe", "--name", "N", "--unattended", "--installer-args", "",
                     "--installer-timeout", "90"}, &o), "");
  EXPECT_TRUE(o.unattended);
  EXPECT_EQ(o.installerArgs, "");
  EXPECT_EQ(o.installerSeconds, 90);
  // A value that looks like an option is the value.
  ASSERT_EQ(Refusal({"--installer", "s.exe", "--name", "N", "--installer-args", "--help"}, &o), "");
  EXPECT_EQ(o.installerArgs, "--help");
}

// With only --program, every default follows from it: the name, the install folder, the working
// folder and the program path.
TEST(MakeOptions, DefaultsFollowFromTheProgram) {
  MakeOptions o;
  // BaseName gives "Stand In.EXE" and the suffix is cut regardless of case, giving the name "Stand
  // In". The program path keeps the file's own "Stand In.EXE".
  ASSERT_EQ(Refusal({"--program", "/x/Stand In.EXE"}, &o), "");
  EXPECT_EQ(o.name, "Stand In");
  EXPECT_EQ(o.installDir, "/Program Files/Stand In");
  EXPECT_EQ(o.workdir, "/Program Files/Stand In");
  // ProgramPathBelowDriveC is called on the completed options, because it reads the installDir
  // that completion fills in.
  EXPECT_EQ(ProgramPathBelowDriveC(o), "/Program Files/Stand In/Stand In.EXE");
  EXPECT_TRUE(o.quick);
  EXPECT_EQ(o.x11, "auto");
  EXPECT_EQ(o.engine, "Ambergate");

  // The trailing slash of "/Games/A/" is dropped before workdir copies it, and --desktop-folder
  // alone sets desktop.
  ASSERT_EQ(Refusal({"--program", "a.exe", "--install-dir", "/Games/A/", "--background", "--desktop-folder", "d",
                     "--link-prefix", "--force", "--dest", "out"},
                    &o),
            "");
  EXPECT_EQ(o.installDir, "/Games/A");
  EXPECT_EQ(o.workdir, "/Games/A");
  EXPECT_FALSE(o.quick);
  EXPECT_TRUE(o.desktop);
  EXPECT_TRUE(o.linkPrefix);
  EXPECT_TRUE(o.force);
  EXPECT_EQ(o.dest, "out");
}

// Mode names and screens are judged by CanonicalModeName and ParseScreen. These cases expect
// "Boxed" and the depthless "1280x800" to pass and a bare server name to fail.
TEST(MakeOptions, X11ModeAndScreen) {
  const struct {
    std::vector<std::string> words;
    const char* refusal;
  } cases[] = {
      {{"--program", "a.exe", "--x11", "desktop"}, ""},
      {{"--program", "a.exe", "--x11", "xvfb", "--x11-screen", "1024x768x16"}, ""},
      {{"--program", "a.exe", "--x11", "/opt/X/bin/Xdummy"}, ""},
      {{"--program", "a.exe", "--x11", "Xdummy"},
       "--x11 takes auto, desktop, boxed, hidden (or the older names xvfb and xephyr) or the absolute path of an X server, not \"Xdummy\""},
      {{"--program", "a.exe", "--x11", "/opt/X & Y/Xdummy"},
       "the X server's path \"/opt/X & Y/Xdummy\" must be one line without & < or >"},
      {{"--program", "a.exe", "--x11", "Boxed", "--x11-screen", "1280x800"}, ""},
      {{"--program", "a.exe", "--x11-screen", "big"},
       "--x11-screen takes WIDTHxHEIGHTxDEPTH, such as 1920x1080x24 (64 to 16384 pixels; depth 8, 15, 16, 24, 30 or 32), not \"big\""},
      {{"--program", "a.exe", "--x11-screen"}, "option --x11-screen needs a value (see --help)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.words), c.refusal) << ::testing::PrintToString(c.words);
}

TEST(MakeOptions, HelpAndUsage) {
  // --help wins even though "--bogus" follows it, because parsing returns at --help before reading
  // further.
  EXPECT_TRUE(ParseMakeOptions({"--name", "N", "--help", "--bogus"}).help);
  EXPECT_TRUE(ParseMakeOptions({"-h"}).help);
  EXPECT_TRUE(ParseMakeOptions({"--bogus"}).showUsage);
  // A missing value is an error without the usage; only an unknown option asks for it.
  EXPECT_FALSE(ParseMakeOptions({"--name"}).showUsage);
}

// Trailing slashes, mixed-case suffixes and two-part suffixes all come off the name. The program
// path keeps the file name whole unless --exe names a file inside.
TEST(MakeOptions, AFolderOrArchiveNamesTheBundleAndExeNamesTheProgramInIt) {
  const struct {
    std::vector<std::string> words;
    const char* name;
    const char* program;  // below drive_c
  } cases[] = {
      {{"--program", "/Downloads/Tool Kit"}, "Tool Kit", "/Program Files/Tool Kit/Tool Kit"},
      {{"--program", "/Downloads/Tool Kit/"}, "Tool Kit", "/Program Files/Tool Kit/Tool Kit"},
      {{"--program", "npp.8.6.portable.x64.ZIP", "--exe", "notepad++.exe"}, "npp.8.6.portable.x64",
       "/Program Files/npp.8.6.portable.x64/notepad++.exe"},
      {{"--program", "kit-1.2.tar.gz", "--exe", "bin/kit.exe"}, "kit-1.2", "/Program Files/kit-1.2/bin/kit.exe"},
      {{"--program", "kit.tar.zst", "--install-dir", "/Kit"}, "kit", "/Kit/kit.tar.zst"},
      {{"--program", "kit.7z"}, "kit", "/Program Files/kit/kit.7z"},
      {{"--program", ".zip"}, ".zip", "/Program Files/.zip/.zip"},
  };
  for (const auto& c : cases) {
    MakeOptions o;
    ASSERT_EQ(Refusal(c.words, &o), "") << ::testing::PrintToString(c.words);
    EXPECT_EQ(o.name, c.name);
    // ".zip" keeps its whole name, because a suffix is cut only from a longer name.
    EXPECT_EQ(ProgramPathBelowDriveC(o), c.program);
  }
  // --exe without --program is checked after the name, so --name is given to reach this refusal.
  EXPECT_EQ(Refusal({"--exe", "a.exe", "--name", "N"}), "--exe needs --program FOLDER or --program ARCHIVE");
  // A trailing --exe with no word after it is a parse error, reported before any completion check.
  EXPECT_EQ(Refusal({"--program", "kit.zip", "--exe"}), "option --exe needs a value (see --help)");
}

TEST(MakeOptions, EngineEntityWarning) {
  // Only & < or > bring the warning; plain text and digits give "".
  EXPECT_EQ(EngineEntityWarning("Ambergate 8"), "");
  EXPECT_NE(EngineEntityWarning("A & B"), "");
}

}  // namespace
