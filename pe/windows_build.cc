/*
 * Builds real Windows files for the tests with mingw-w64 cross tools run through the shell,
 * writing each input (C source, resource script, icon images, .def files) into a given folder and
 * running the tools from there, so relative names in scripts resolve. A build goes through gcc,
 * or, when delay loads are asked for, through clang and lld with import libraries from
 * llvm-dlltool. MissingForWindowsBuild names the first of the needed tools that is not on the
 * path. Functions that can fail return "" on success and otherwise a message carrying the tools'
 * own output from a log file.
 */
#include "pe/windows_build.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/programs.h"

namespace {

std::string Triple(bool bits32) { return bits32 ? "i686-w64-mingw32" : "x86_64-w64-mingw32"; }

// Returns the folder of mingw-w64's libgcc for the triple, which clang needs to link.
std::string LibgccFolder(bool bits32) {
  // gcc prints libgcc's full path; dirname keeps its folder and tr drops the trailing newline, so
  // the result can go straight after -L.
  return OutputOf(Triple(bits32) + "-gcc -print-libgcc-file-name | xargs dirname | tr -d '\\n'");
}

// Returns the name of the function a DLL of this name exports in the tests: "late.dll" gives Late.
std::string ExportOf(const std::string& dll) {
  std::string name = dll.substr(0, dll.find('.'));
  // Only an ASCII lowercase first letter is raised; a name without a dot is kept whole.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace

std::string MissingForWindowsBuild(bool bits32, bool delayLoads) {
  std::vector<std::string> tools = {Triple(bits32) + "-gcc", Triple(bits32) + "-windres", Triple(bits32) + "-dlltool"};
  if (delayLoads) tools.insert(tools.end(), {"clang", "ld.lld", "llvm-dlltool"});
  for (const std::string& tool : tools) {
    if (FindProgramOnPath(tool).empty()) return tool + " is not installed";
  }
  return "";
}

std::string WriteIconResources(const std::string& folder, const std::vector<TestIconImage>& images,
                               const std::string& imageLanguage, const std::string& groupLanguage) {
  if (!WriteBytes(folder + "/group.bin", TestIconGroup(images))) return "";
  std::string script = "LANGUAGE " + imageLanguage + "\n";
  for (const TestIconImage& image : images) {
    const std::string name = "image" + std::to_string(image.id) + ".bin";
    if (!WriteBytes(folder + "/" + name, image.bytes)) return "";
    script += std::to_string(image.id) + " 3 \"" + name + "\"\n";
  }
  return script + "LANGUAGE " + groupLanguage + "\nMAINICON 14 \"group.bin\"\n";
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and the result is true only when both succeeded.
  return std::fclose(file) == 0 && written;
}

std::string OutputOf(const std::string& command) {
  char pattern[] = "/tmp/quillon-pe-output-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return "";
  close(fd);
  // Error output is dropped and the exit status is ignored, so a failing command gives whatever it
  // printed, often "".
  RunShellCommand(command + " > " + QuoteForShell(pattern) + " 2>/dev/null");
  std::optional<std::string> text = ReadRegularFile(pattern);
  unlink(pattern);
  return text ? *text : "";
}

std::vector<std::string> LinesAfter(const std::string& text, const std::string& head) {
  std::vector<std::string> found;
  for (const std::string& line : SplitLines(text)) {
    const std::size_t start = line.find_first_not_of(" \t");
    // Lines are matched after their leading blanks: with head "Name:", the line "  Name:  a.dll"
    // gives "a.dll", and a line holding only the head gives "".
    if (start == std::string::npos || line.compare(start, head.size(), head) != 0) continue;
    const std::size_t value = line.find_first_not_of(" \t", start + head.size());
    found.push_back(value == std::string::npos ? "" : line.substr(value));
  }
  return found;
}

std::string MakeImportLibrary(const std::string& folder, const std::string& dll,
                              const std::vector<std::string>& functions, bool bits32) {
  // Cut at the last dot: "foo.bar.dll" gives foo.bar.def and libfoo.bar.a.
  const std::string base = dll.substr(0, dll.rfind('.'));
  std::string def = "LIBRARY " + dll + "\nEXPORTS\n";
  for (const std::string& function : functions) def += function + "\n";
  if (!WriteBytes(folder + "/" + base + ".def", def)) return "cannot write " + base + ".def";
  const std::string log = folder + "/" + base + ".def.log";
  const int status = RunShellCommand("cd " + QuoteForShell(folder) + " && " + Triple(bits32) + "-dlltool -d " +
                                     QuoteForShell(base + ".def") + " -l " + QuoteForShell("lib" + base + ".a") +
                                     " > " + QuoteForShell(log) + " 2>&1");
  // -1 means the shell could not be run; any failure puts the dlltool log into the message.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::optional<std::string> said = ReadRegularFile(log);
  return "making lib" + base + ".a failed: " + (said ? *said : "");
}

std::string BuildWindowsFile(const std::string& folder, const WindowsBuild& build) {
  const std::string base = build.output.substr(0, build.output.rfind('.'));
  const bool isDll = build.output.size() > 4 && build.output.compare(build.output.size() - 4, 4, ".dll") == 0;
  if (!WriteBytes(folder + "/" + base + ".c", build.source)) return "cannot write the source";
  // Every step is joined with &&, so the first failing tool stops the chain and its output is what
  // the log holds.
  std::string command = "cd " + QuoteForShell(folder) + " && ";
  std::string objects = QuoteForShell(base + ".c");
  if (!build.resources.empty()) {
    if (!WriteBytes(folder + "/" + base + ".rc", build.resources)) return "cannot write the resource script";
    command += Triple(build.bits32) + "-windres " + QuoteForShell(base + ".rc") + " -O coff -o " +
               QuoteForShell(base + ".res") + " && ";
    objects += " " + QuoteForShell(base + ".res");
  }
  std::string links;
  for (const std::string& link : build.links) links += " " + QuoteForShell(link);
  if (build.delayLoads.empty()) {
    command += Triple(build.bits32) + "-gcc" + (isDll ? " -shared" : "") + " -o " + QuoteForShell(build.output) +
               " " + objects + links;
  } else {
    // GNU ld does not write the delay-load directory; lld does, from import libraries in the
    // short form that llvm-dlltool makes.
    for (const std::string& dll : build.delayLoads) {
      const std::string def = dll.substr(0, dll.rfind('.')) + ".def";
      // Each delay-loaded DLL gets a .def exporting the one function ExportOf names, so "late.dll"
      // gives late.def exporting Late, liblate.a and -llate.
      if (!WriteBytes(folder + "/" + def, "LIBRARY " + dll + "\nEXPORTS\n" + ExportOf(dll) + "\n")) {
        return "cannot write " + def;
      }
      command += "llvm-dlltool -m " + std::string(build.bits32 ? "i386" : "i386:x86-64") + " -d " +
                 QuoteForShell(def) + " -l " + QuoteForShell("lib" + def.substr(0, def.size() - 4) + ".a") + " && ";
      links += " -L. -l" + def.substr(0, def.size() - 4) + " -Wl,--delayload=" + dll;
    }
    command += "clang --target=" + Triple(build.bits32) + " -fuse-ld=lld -L" +
               QuoteForShell(LibgccFolder(build.bits32)) + (isDll ? " -shared" : "") + " -o " +
               QuoteForShell(build.output) + " " + objects + links + " -ldelayimp";
  }
  const std::string log = folder + "/" + base + ".log";
  const int status = RunShellCommand(command + " > " + QuoteForShell(log) + " 2>&1");
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::optional<std::string> said = ReadRegularFile(log);
  return "building " + build.output + " failed: " + (said ? *said : "");
}
