// Walks over folders of real Windows files built here with mingw-w64 (and clang with lld for
// delay-load imports), with this machine's Wine builtin folders or a folder of the test's own.
#include "dependencies/dependency_walk.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "dependencies/dependency_messages.h"
#include "pe/test_pe.h"
#include "pe/windows_build.h"

namespace fs = std::filesystem;

namespace {

// The sources of a program that needs a DLL of its own, which needs another.
constexpr char kBaseSource[] = "__declspec(dllexport) int Base(void) { return 1; }\n";
constexpr char kEngineSource[] = "int Base(void);\n__declspec(dllexport) int Engine(void) { return Base(); }\n";
constexpr char kAppSource[] = "int Engine(void);\nint main(void) { return Engine(); }\n";

// Returns "name source" for each DLL found: "engine.dll beside", "base.dll prefix", ...
std::map<std::string, std::string> SourcesOf(const DependencyReport& report) {
  static const std::map<DllSource, std::string> words = {
      {DllSource::kProgramFolder, "beside"}, {DllSource::kPrefix, "prefix"}, {DllSource::kWineInPrefix, "wine-in-prefix"},
      {DllSource::kWineBuiltin, "builtin"}, {DllSource::kApiSet, "api-set"}};
  std::map<std::string, std::string> sources;
  for (const FoundDll& dll : report.found) sources[dll.name] = words.at(dll.source);
  return sources;
}

std::vector<std::string> TextsOf(const DependencyReport& report) {
  std::vector<std::string> texts;
  for (const DependencyMessage& message : DescribeDependencies(report, ArchitectureCheck())) {
    texts.push_back((message.isError ? "error: " : "note: ") + message.text);
  }
  return texts;
}

class DependencyWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillon-deps-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    for (const WineBuiltinFolder& builtin : FindWineBuiltinFolders()) {
      if (builtin.machine == kMachineX86_64) wine64 = true;
      if (builtin.machine == kMachineI386) wine32 = true;
    }
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Skips unless files can be built for the bits and Wine has builtins for them.
  std::string Missing(bool bits32, bool delayLoads) {
    const std::string tool = MissingForWindowsBuild(bits32, delayLoads);
    if (!tool.empty()) return tool;
    if (!(bits32 ? wine32 : wine64)) {
      return std::string("Wine's ") + (bits32 ? "32" : "64") + "-bit builtin DLLs are not installed";
    }
    return "";
  }

  // Builds base.dll, engine.dll and app.exe into a folder of their own; returns it.
  std::string BuildAppEngineBase(const std::string& name, bool bits32) {
    const std::string build = folder + "/" + name;
    fs::create_directories(build);
    EXPECT_EQ(BuildWindowsFile(build, {"base.dll", kBaseSource, "", {}, bits32, {}}), "");
    EXPECT_EQ(BuildWindowsFile(build, {"engine.dll", kEngineSource, "", {"base.dll"}, bits32, {}}), "");
    EXPECT_EQ(BuildWindowsFile(build, {"app.exe", kAppSource, "", {"engine.dll"}, bits32, {}}), "");
    return build;
  }

  // Makes folder/where and copies the named files of from into it, each under its new name.
  std::string Lay(const std::string& where, const std::string& from, const std::map<std::string, std::string>& files) {
    const std::string target = folder + "/" + where;
    fs::create_directories(target);
    for (const auto& [name, as] : files) fs::copy_file(from + "/" + name, target + "/" + as);
    return target;
  }

  std::string folder;
  bool wine64 = false;
  bool wine32 = false;
};

// The program's own DLLs are followed beside it and in the prefix, found whatever the case of
// their names; one that is nowhere is named with the chain that needs it and what to do.
TEST_F(DependencyWalk, FollowsTheProgramsOwnDlls) {
  const std::string missing = Missing(false, false);
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  const std::string build = BuildAppEngineBase("build", false);
  const struct {
    const char* name;
    std::map<std::string, std::string> beside;
    std::map<std::string, std::string> inSystem32;
    std::map<std::string, std::string> sources;
    std::vector<std::string> texts;
  } cases[] = {
      {"all beside", {{"app.exe", "app.exe"}, {"engine.dll", "engine.dll"}, {"base.dll", "base.dll"}}, {},
       {{"engine.dll", "beside"}, {"base.dll", "beside"}}, {}},
      {"names in other case", {{"app.exe", "App.EXE"}, {"engine.dll", "ENGINE.DLL"}, {"base.dll", "Base.Dll"}}, {},
       {{"engine.dll", "beside"}, {"base.dll", "beside"}}, {}},
      {"one in the prefix", {{"app.exe", "app.exe"}, {"engine.dll", "engine.dll"}}, {{"base.dll", "base.dll"}},
       {{"engine.dll", "beside"}, {"base.dll", "prefix"}}, {}},
      {"one dropped", {{"app.exe", "app.exe"}, {"engine.dll", "engine.dll"}}, {},
       {{"engine.dll", "beside"}},
       {"error: base.dll is missing (app.exe -> engine.dll -> base.dll): put base.dll beside the program, or "
        "bring the program's whole folder (--program FOLDER)"}},
      {"the program alone", {{"app.exe", "app.exe"}}, {}, {},
       {"error: engine.dll is missing (app.exe -> engine.dll): put engine.dll beside the program, or bring the "
        "program's whole folder (--program FOLDER)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = Lay(std::string(c.name) + "/program", build, c.beside);
    const std::string driveC = folder + "/" + c.name + "/drive_c";
    Lay(std::string(c.name) + "/drive_c/windows/system32", build, c.inSystem32);
    Lay(std::string(c.name) + "/drive_c/windows/syswow64", build, {});
    const std::string exe = program + "/" + c.beside.at("app.exe");
    const DependencyReport report = WalkDependencies(exe, driveC, FindWineBuiltinFolders());
    EXPECT_EQ(report.machine, kMachineX86_64);
    std::map<std::string, std::string> sources = SourcesOf(report);
    // What mingw-w64's C runtime needs comes from Wine's builtins.
    EXPECT_EQ(sources["KERNEL32.dll"], "builtin");
    EXPECT_EQ(sources["msvcrt.dll"], "builtin");
    for (const auto& [dll, source] : c.sources) EXPECT_EQ(sources[dll], source) << dll;
    EXPECT_EQ(TextsOf(report), c.texts);
    EXPECT_FALSE(report.stoppedAtBound);
  }
}

// A 32-bit program in a 64-bit prefix looks in syswow64, where the 32-bit DLLs are; in a 32-bit
// prefix (no syswow64) in system32.
TEST_F(DependencyWalk, ThirtyTwoBitProgramsLookInTheirSystemFolder) {
  for (bool bits32 : {true, false}) {
    const std::string missing = Missing(bits32, false);
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  }
  const std::string build32 = BuildAppEngineBase("build32", true);
  const std::string build64 = BuildAppEngineBase("build64", false);
  Lay("wow/program", build32, {{"app.exe", "app.exe"}, {"engine.dll", "engine.dll"}});
  Lay("wow/drive_c/windows/system32", build64, {{"base.dll", "base.dll"}});
  Lay("wow/drive_c/windows/syswow64", build32, {{"base.dll", "base.dll"}});
  DependencyReport report = WalkDependencies(folder + "/wow/program/app.exe", folder + "/wow/drive_c", FindWineBuiltinFolders());
  EXPECT_EQ(report.machine, kMachineI386);
  EXPECT_TRUE(report.problems.empty()) << TextsOf(report).front();
  EXPECT_EQ(SourcesOf(report)["base.dll"], "prefix");
  EXPECT_EQ(SystemFolderFor(folder + "/wow/drive_c", kMachineI386), folder + "/wow/drive_c/windows/syswow64");

  Lay("prefix32/program", build32, {{"app.exe", "app.exe"}, {"engine.dll", "engine.dll"}});
  Lay("prefix32/drive_c/windows/system32", build32, {{"base.dll", "base.dll"}});
  report = WalkDependencies(folder + "/prefix32/program/app.exe", folder + "/prefix32/drive_c", FindWineBuiltinFolders());
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(SourcesOf(report)["base.dll"], "prefix");
}

// A DLL of the wrong architecture beside the program is reported: an error when Wine finds no
// other, a note when it takes its own; a file that is no DLL likewise.
TEST_F(DependencyWalk, DllsBesideTheProgramThatWineCannotUse) {
  for (bool bits32 : {true, false}) {
    const std::string missing = Missing(bits32, false);
    if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  }
  const std::string build32 = BuildAppEngineBase("build32", true);
  const std::string build64 = BuildAppEngineBase("build64", false);
  const std::string program = Lay("program", build64, {{"app.exe", "app.exe"}, {"base.dll", "base.dll"}});
  fs::copy_file(build32 + "/engine.dll", program + "/engine.dll");
  fs::copy_file(build32 + "/base.dll", program + "/msvcrt.dll");
  const DependencyReport report = WalkDependencies(program + "/app.exe", "", FindWineBuiltinFolders());
  const std::string msvcrtNote =
      "note: msvcrt.dll beside the program is a 32-bit DLL, but app.exe is a 64-bit program "
      "(app.exe -> msvcrt.dll): Wine passes it by and takes another copy it finds";
  EXPECT_EQ(TextsOf(report),
            (std::vector<std::string>{msvcrtNote,
                                      "error: engine.dll beside the program is a 32-bit DLL, but app.exe is a 64-bit "
                                      "program (app.exe -> engine.dll): put the 64-bit engine.dll there instead"}));
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[1].kind, DependencyProblemKind::kWrongArchitecture);
  EXPECT_EQ(report.problems[1].machine, kMachineI386);

  fs::remove(program + "/engine.dll");
  ASSERT_TRUE(WriteBytes(program + "/engine.dll", "MZ but nothing more"));
  const DependencyReport damaged = WalkDependencies(program + "/app.exe", "", FindWineBuiltinFolders());
  EXPECT_EQ(TextsOf(damaged),
            (std::vector<std::string>{msvcrtNote,
                                      "error: engine.dll beside the program is not a Windows program (app.exe -> "
                                      "engine.dll): replace it with a good copy"}));
}

// With a builtin folder of the test's own: a DLL of a known runtime that is missing says which
// runtime to install; API sets are found through Wine's schema, or named as missing; Wine's own
// DLLs in the prefix (they carry Wine's mark) are taken and not followed.
TEST_F(DependencyWalk, RuntimesApiSetsAndWinesOwnDlls) {
  const std::string missing = Missing(false, false);
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  std::string wineX64;
  for (const WineBuiltinFolder& builtin : FindWineBuiltinFolders()) {
    if (builtin.machine == kMachineX86_64 && fs::exists(builtin.path + "/apisetschema.dll")) wineX64 = builtin.path;
  }
  if (wineX64.empty()) GTEST_SKIP() << "skipped: Wine's apisetschema.dll is not installed (Wine 7 or later)";
  const std::string builtins = folder + "/wine/x86_64-windows";
  fs::create_directories(builtins);
  for (const char* dll : {"kernel32.dll", "msvcrt.dll", "apisetschema.dll", "ucrtbase.dll"}) {
    fs::copy_file(wineX64 + "/" + dll, builtins + "/" + dll);
  }
  const std::string program = folder + "/program";
  fs::create_directories(program);
  const std::vector<std::pair<std::string, std::string>> imports = {
      {"msvcp140.dll", "MsvcpThing"},
      {"api-ms-win-crt-runtime-l1-1-0.dll", "_configure_narrow_argv"},
      {"api-ms-win-quillon-nothing-l1-1-0.dll", "Nothing"},
      {"user32.dll", "MessageBoxA"}};
  std::string source = "int main(void) {\n  int sum = 0;\n";
  std::vector<std::string> links;
  for (const auto& [dll, function] : imports) {
    ASSERT_EQ(MakeImportLibrary(program, dll, {function}, false), "");
    source = "int " + function + "(void);\n" + source + "  sum += " + function + "();\n";
    links.push_back("lib" + dll.substr(0, dll.rfind('.')) + ".a");
  }
  ASSERT_EQ(BuildWindowsFile(program, {"app.exe", source + "  return sum;\n}\n", "", links, false, {}}), "");
  const std::string driveC = folder + "/drive_c";
  fs::create_directories(driveC + "/windows/system32");
  fs::copy_file(wineX64 + "/user32.dll", driveC + "/windows/system32/user32.dll");

  const DependencyReport report =
      WalkDependencies(program + "/app.exe", driveC, BuiltinFoldersIn({folder + "/wine"}));
  std::map<std::string, std::string> sources = SourcesOf(report);
  EXPECT_EQ(sources["api-ms-win-crt-runtime-l1-1-0.dll"], "api-set");
  EXPECT_EQ(sources["user32.dll"], "wine-in-prefix");
  // The linker orders the import table as it likes; the texts follow its order.
  std::vector<std::string> texts = TextsOf(report);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "error: api-ms-win-quillon-nothing-l1-1-0.dll is missing (app.exe -> "
                "api-ms-win-quillon-nothing-l1-1-0.dll): this machine's Wine does not have this API set (a newer "
                "Wine may)",
                "error: msvcp140.dll is missing (app.exe -> msvcp140.dll): it belongs to the Microsoft Visual C++ "
                "runtime: install the Microsoft Visual C++ runtime into the bundle's Wine prefix"}));
}

// DLLs that import each other are each looked up once, and the walk ends.
TEST_F(DependencyWalk, ACycleOfDllsEnds) {
  const std::string missing = Missing(false, false);
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  const std::string program = folder + "/program";
  fs::create_directories(program);
  ASSERT_EQ(MakeImportLibrary(program, "ping.dll", {"Ping"}, false), "");
  ASSERT_EQ(BuildWindowsFile(program, {"pong.dll", "int Ping(void);\n__declspec(dllexport) int Pong(int n) { return n ? Ping() : 0; }\n",
                                       "", {"libping.a"}, false, {}}),
            "");
  ASSERT_EQ(BuildWindowsFile(program, {"ping.dll", "int Pong(int);\n__declspec(dllexport) int Ping(void) { return Pong(0); }\n",
                                       "", {"pong.dll"}, false, {}}),
            "");
  ASSERT_EQ(BuildWindowsFile(program, {"app.exe", "int Ping(void);\nint main(void) { return Ping(); }\n", "", {"ping.dll"},
                                       false, {}}),
            "");
  const DependencyReport report = WalkDependencies(program + "/app.exe", "", FindWineBuiltinFolders());
  EXPECT_TRUE(report.problems.empty());
  int pings = 0, pongs = 0;
  for (const FoundDll& dll : report.found) {
    pings += dll.name == "ping.dll";
    pongs += dll.name == "pong.dll";
  }
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(pongs, 1);
}

// A DLL loaded only when needed that is nowhere is a note, as is one missing below it; a DLL
// that the program delay-loads but another DLL needs at start is an error.
TEST_F(DependencyWalk, DelayLoadedDllsAreNotes) {
  const std::string missing = Missing(false, true);
  if (!missing.empty()) GTEST_SKIP() << "skipped: " << missing;
  const std::string program = folder + "/program";
  fs::create_directories(program);
  ASSERT_EQ(MakeImportLibrary(program, "gone.dll", {"Gone"}, false), "");
  ASSERT_EQ(BuildWindowsFile(program, {"late.dll", "int Gone(void);\n__declspec(dllexport) int Late(void) { return Gone(); }\n",
                                       "", {"libgone.a"}, false, {}}),
            "");
  ASSERT_EQ(BuildWindowsFile(program, {"base.dll", kBaseSource, "", {}, false, {}}), "");
  ASSERT_EQ(BuildWindowsFile(program, {"engine.dll", kEngineSource, "", {"base.dll", "-Wl,--out-implib,libengine.dll.a"},
                                       false, {}}),
            "");
  WindowsBuild app;
  app.output = "app.exe";
  app.source = "int Engine(void); int Late(void); int Base(void); int Absent(void);\n"
               "int main(int argc, char** argv) { (void)argv; return argc > 5 ? Late() + Base() + Absent() : Engine(); }\n";
  app.links = {"libengine.dll.a"};
  app.delayLoads = {"late.dll", "base.dll", "absent.dll"};
  ASSERT_EQ(BuildWindowsFile(program, app), "");
  fs::remove(program + "/base.dll");

  const DependencyReport report = WalkDependencies(program + "/app.exe", "", FindWineBuiltinFolders());
  EXPECT_EQ(TextsOf(report),
            (std::vector<std::string>{
                "error: base.dll is missing (app.exe -> engine.dll -> base.dll): put base.dll beside the program, "
                "or bring the program's whole folder (--program FOLDER)",
                "note: absent.dll is missing (app.exe -> absent.dll); it is loaded only when needed, so only the "
                "parts of the program that use it fail: put absent.dll beside the program, or bring the program's "
                "whole folder (--program FOLDER)",
                "note: gone.dll is missing (app.exe -> late.dll -> gone.dll); it is loaded only when needed, so only "
                "the parts of the program that use it fail: put gone.dll beside the program, or bring the program's "
                "whole folder (--program FOLDER)"}));
  bool lateFound = false;
  for (const FoundDll& dll : report.found) lateFound = lateFound || (dll.name == "late.dll" && dll.delayLoaded);
  EXPECT_TRUE(lateFound);
}

// Chains longer than the depth bound and more DLL files than the file bound stop the walk, with
// a note; files made in memory, so that there can be many.
TEST_F(DependencyWalk, StopsAtItsBounds) {
  const std::string deep = folder + "/deep";
  fs::create_directories(deep);
  const std::size_t length = kWalkDepthLimit + 8;
  for (std::size_t i = 0; i <= length; ++i) {
    TestPeOptions options;
    options.dll = i > 0;
    if (i < length) options.imports = {{"d" + std::to_string(i + 1) + ".dll", {"F"}}};
    ASSERT_TRUE(WriteBytes(deep + (i == 0 ? std::string("/app.exe") : "/d" + std::to_string(i) + ".dll"),
                           MakeTestPe(options).bytes));
  }
  DependencyReport report = WalkDependencies(deep + "/app.exe", "", {});
  EXPECT_TRUE(report.stoppedAtBound);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(report.found.size(), kWalkDepthLimit);

  const std::string wide = folder + "/wide";
  fs::create_directories(wide);
  TestPeOptions app;
  for (std::size_t i = 0; i < kWalkFileLimit + 20; ++i) {
    app.imports.push_back({"w" + std::to_string(i) + ".dll", {"F"}});
    TestPeOptions dll;
    dll.dll = true;
    ASSERT_TRUE(WriteBytes(wide + "/w" + std::to_string(i) + ".dll", MakeTestPe(dll).bytes));
  }
  ASSERT_TRUE(WriteBytes(wide + "/app.exe", MakeTestPe(app).bytes));
  report = WalkDependencies(wide + "/app.exe", "", {});
  EXPECT_TRUE(report.stoppedAtBound);
  EXPECT_EQ(report.found.size(), kWalkFileLimit + 20);
  const std::vector<std::string> texts = TextsOf(report);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "note: the search for the DLLs app.exe needs stopped after 512 DLL files or 32 levels; the "
                      "DLLs past them were not checked");
}

TEST_F(DependencyWalk, AProgramThatCannotBeRead) {
  ASSERT_TRUE(WriteBytes(folder + "/notes.exe", "just text\n"));
  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {folder + "/notes.exe", "error: notes.exe is not a Windows program"},
      {folder + "/gone.exe", "error: gone.exe cannot be read: no such file"},
  };
  for (const auto& c : cases) {
    const DependencyReport report = WalkDependencies(c.path, "", {});
    EXPECT_NE(report.programProblem, PeProblem::kNone);
    EXPECT_EQ(TextsOf(report), std::vector<std::string>{c.text});
  }
}

}  // namespace
