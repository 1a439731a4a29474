/*
 * Tests that DescribeDependencies turns a DependencyReport and an ArchitectureCheck into the
 * plain-language errors and notes a user reads, and that DescribeChain joins an import chain with
 * arrows. Small helpers build problems and flatten each message into one prefixed string, so a
 * whole list of messages compares at once. The expected lists show the architecture error coming
 * first, then each problem in the order the report holds them.
 */
#include "dependencies/dependency_messages.h"

#include <gtest/gtest.h>

#include "pe/pe_headers.h"

namespace {

// Sets only kind, dll and chain; each case fills the other fields it needs on the returned copy.
DependencyProblem Problem(DependencyProblemKind kind, const std::string& dll, std::vector<std::string> neededBy) {
  DependencyProblem problem;
  problem.kind = kind;
  problem.dll = dll;
  problem.neededBy = std::move(neededBy);
  return problem;
}

// Keeping isError in the compared string means a message demoted to a note fails the test even
// when its text is right.
std::vector<std::string> TextsOf(const DependencyReport& report, const ArchitectureCheck& architecture) {
  std::vector<std::string> texts;
  for (const DependencyMessage& message : DescribeDependencies(report, architecture)) {
    texts.push_back((message.isError ? "error: " : "note: ") + message.text);
  }
  return texts;
}

TEST(DescribeDependencies, ThePlainWordsForEachProblem) {
  DependencyReport report;
  report.program = "game.exe";
  report.machine = kMachineI386;
  // The chain plus dll gives "game.exe -> render.dll -> d3dx9_43.dll" in the text, and a set
  // runtime turns the advice into installing that runtime into the prefix.
  DependencyProblem directX = Problem(DependencyProblemKind::kMissing, "d3dx9_43.dll", {"game.exe", "render.dll"});
  directX.runtime = "DirectX";
  DependencyProblem prefixFile = Problem(DependencyProblemKind::kUnreadable, "sound.dll", {"game.exe"});
  prefixFile.place = DllSource::kPrefix;
  prefixFile.path = "/b/drive_c/windows/syswow64/sound.dll";
  prefixFile.why = "damaged: its section table runs past the end of the file";
  // The DLL's x86_64 machine against the report's i386 gives "a 64-bit DLL, but ... a 32-bit
  // program"; isNote makes it a note that says it is loaded only when needed.
  DependencyProblem wrongLate = Problem(DependencyProblemKind::kWrongArchitecture, "net.dll", {"game.exe"});
  wrongLate.machine = kMachineX86_64;
  wrongLate.path = "/b/program/net.dll";
  wrongLate.isNote = true;
  DependencyProblem unreadableLate = Problem(DependencyProblemKind::kUnreadable, "help.dll", {"game.exe"});
  unreadableLate.path = "/b/program/help.dll";
  unreadableLate.why = "cannot be read: permission denied";
  unreadableLate.isNote = true;
  DependencyProblem damagedTable = Problem(DependencyProblemKind::kDamagedImports, "render.dll", {"game.exe"});
  damagedTable.why = "damaged: the name of imported DLL 3 runs past the end of the file";
  // An empty chain shows as "(game.exe)" alone, and inDelayLoadTable names the delay-load import
  // table rather than the import table.
  DependencyProblem damagedDelay = Problem(DependencyProblemKind::kDamagedImports, "game.exe", {});
  damagedDelay.why = "damaged: the delay-load import table runs outside the file";
  damagedDelay.inDelayLoadTable = true;
  damagedDelay.isNote = true;
  report.problems = {directX, prefixFile, wrongLate, unreadableLate, damagedTable, damagedDelay};
  ArchitectureCheck architecture;
  architecture.canRun = false;
  architecture.problem = "this machine's Wine cannot run 32-bit programs (/usr/lib/wine/wine is missing)";
  architecture.fix = "on Debian, as root: dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386";
  // With canRun false, problem and fix are joined into the first error, ahead of every problem in
  // the report.
  EXPECT_EQ(TextsOf(report, architecture),
            (std::vector<std::string>{
                "error: game.exe is a 32-bit program, but this machine's Wine cannot run 32-bit programs "
                "(/usr/lib/wine/wine is missing): on Debian, as root: dpkg --add-architecture i386 && apt-get "
                "update && apt-get install wine32:i386",
                "error: d3dx9_43.dll is missing (game.exe -> render.dll -> d3dx9_43.dll): it belongs to DirectX: "
                "install DirectX into the bundle's Wine prefix",
                "error: sound.dll in the prefix's syswow64 folder is damaged: its section table runs past the end "
                "of the file (game.exe -> sound.dll): replace it with a good copy",
                "note: net.dll beside the program is a 64-bit DLL, but game.exe is a 32-bit program (game.exe -> "
                "net.dll), loaded only when needed: put the 32-bit net.dll there instead",
                "note: help.dll beside the program cannot be read: permission denied (game.exe -> help.dll), loaded "
                "only when needed: replace it with a good copy",
                "error: render.dll's import table is damaged: the name of imported DLL 3 runs past the end of the "
                "file (game.exe -> render.dll)",
                "note: game.exe's delay-load import table is damaged: the delay-load import table runs outside the "
                "file (game.exe)"}));
}

TEST(DescribeDependencies, AProgramThatCannotRunHere) {
  DependencyReport report;
  report.program = "tool.exe";
  report.machine = kMachineArm64;
  // For an arm64 program this check yields one error, whose advice is to use an Intel build of the
  // program.
  const ArchitectureCheck arm = CheckWineRunsMachine(kMachineArm64, {"/usr/lib/wine", true, true, false});
  EXPECT_EQ(TextsOf(report, arm),
            std::vector<std::string>{"error: tool.exe is a program built for arm64, but this machine's Wine cannot "
                                     "run arm64 programs: use a 32-bit or 64-bit Intel build of the program, if it "
                                     "has one"});
  report.machine = kMachineX86_64;
  // This check yields "Wine is not installed" in place of any text about the program's machine.
  const ArchitectureCheck none = CheckWineRunsMachine(kMachineX86_64, {"/usr/lib/wine", false, false, false});
  EXPECT_EQ(TextsOf(report, none),
            std::vector<std::string>{"error: Wine is not installed: on Debian: apt-get install wine wine64"});
  const struct {
    PeProblem problem;
    const char* why;
    const char* text;
  } unreadable[] = {
      {PeProblem::kNotWindowsProgram, "not a Windows program", "error: tool.exe is not a Windows program"},
      {PeProblem::kDamaged, "damaged: its optional header is cut short",
       "error: tool.exe is damaged: its optional header is cut short"},
      {PeProblem::kTooLarge, "too large: its headers and sections take 300000000 bytes, more than the 256 MiB this reader takes",
       "error: tool.exe is too large: its headers and sections take 300000000 bytes, more than the 256 MiB this "
       "reader takes"},
      {PeProblem::kUnreadable, "cannot be read: no such file", "error: tool.exe cannot be read: no such file"},
  };
  // With programProblem set, exactly one error comes out: the program name followed by programWhy
  // unchanged, with no advice after it.
  for (const auto& c : unreadable) {
    report.programProblem = c.problem;
    report.programWhy = c.why;
    EXPECT_EQ(TextsOf(report, ArchitectureCheck()), std::vector<std::string>{c.text});
  }
}

TEST(DescribeChain, JoinsTheFilesWithArrows) {
  EXPECT_EQ(DescribeChain({"app.exe", "engine.dll"}, "missing.dll"), "app.exe -> engine.dll -> missing.dll");
  // An empty chain gives the file name alone, with no arrow.
  EXPECT_EQ(DescribeChain({}, "app.exe"), "app.exe");
}

}  // namespace
