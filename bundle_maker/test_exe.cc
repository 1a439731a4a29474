/*
 * Builds small Windows programs for tests by writing a C source and a resource script, then
 * running windres and the mingw-w64 compiler through the shell. It also reads the pixels and sizes
 * of PNG files through ImageMagick. BuildTestExe works in folder/name.build: it makes the icon
 * files, writes the script, then compiles, and every failed step returns "". The icon colours come
 * from TestIconBackground and the header's constants, so a test can tell an image's size by its
 * background and its orientation by the marked corner. MissingForTestExe names the first of the
 * four tools not found on the path.
 */
#include "bundle_maker/test_exe.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace {

bool Run(const std::string& command) {
  const int status = RunShellCommand(command);
  // -1 means the shell could not be run. A command ended by a signal is not WIFEXITED, so it
  // counts as a failure too.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose runs even after a short write, and a failed close also fails the write, because
  // buffered bytes are only flushed there.
  return std::fclose(file) == 0 && written;
}

// Writes an .ico file of the sizes, each image its background with the marked quadrant, the
// 256 one stored as PNG as Windows keeps it; all of colour when colour is given.
bool MakeIcon(const std::string& folder, const std::string& ico, const std::vector<int>& sizes,
              const std::string& colour) {
  std::string pngs;
  for (int size : sizes) {
    const std::string png = folder + "/icon-" + std::to_string(size) + ".png";
    // Worked: size 32 gives half "15", and ImageMagick's rectangle includes both corners, so 0,0
    // to 15,15 fills exactly the top-left 16x16 quadrant.
    const std::string half = std::to_string(size / 2 - 1);
    std::string command = "convert -size " + std::to_string(size) + "x" + std::to_string(size) +
                          " " + QuoteForShell("xc:" + (colour.empty() ? TestIconBackground(size) : colour));
    if (colour.empty()) {
      command += " -fill " + QuoteForShell(kTestIconMark) + " -draw " +
                 QuoteForShell("rectangle 0,0 " + half + "," + half);
    }
    // The PNG32: prefix makes ImageMagick write 8-bit RGBA whatever the colours, so every image in
    // the icon has the same format.
    if (!Run(command + " " + QuoteForShell("PNG32:" + png))) return false;
    // Only sizes of 256 and up are passed with --raw; smaller ones are given to icotool plainly.
    pngs += (size >= 256 ? " --raw=" : " ") + QuoteForShell(png);
  }
  return Run("icotool -c -o " + QuoteForShell(ico) + pngs);
}

std::string EscapeForRc(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // A resource script writes a quote inside a string as two quotes, so a"b becomes a""b.
    if (c == '"') escaped += '"';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string TestIconBackground(int size) {
  char colour[8];
  // Worked: size 48 gives red 48*7 % 256 = 80 = 0x50, so "#50A040". Green and blue are fixed at A0
  // and 40. Sizes 16, 24, 32, 48, 64 and 256 give red 70, A8, E0, 50, C0 and 00, all different.
  // The buffer of 8 holds the seven characters plus the terminator.
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", (size * 7) % 256, 160, 64);
  return colour;
}

std::string MissingForTestExe() {
  for (const char* tool : {"x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-windres", "convert", "icotool"}) {
    if (FindProgramOnPath(tool).empty()) return std::string(tool) + " is not installed";
  }
  return "";
}

std::string BuildTestExe(const std::string& folder, const std::string& name,
                         const TestExeOptions& options) {
  const std::string work = folder + "/" + name + ".build";
  std::error_code error;
  fs::create_directories(work, error);
  if (error) return "";
  std::string rc;
  if (!options.iconSizes.empty()) {
    if (!MakeIcon(work, work + "/main.ico", options.iconSizes, "")) return "";
    // The main group is resource name 1 and the second is name 7, so the second group sorts after
    // the first.
    rc += "1 ICON \"main.ico\"\n";
  }
  if (options.secondIconGroup) {
    if (!MakeIcon(work, work + "/second.ico", {16, 32}, kSecondGroupColour)) return "";
    rc += "7 ICON \"second.ico\"\n";
  }
  // The version resource is written when any of the three options is set.
  const bool withVersion = !(options.productVersion.empty() && options.fileVersion.empty() &&
                             options.fixedVersion.empty());
  if (withVersion) {
    // The one fixed version fills both FILEVERSION and PRODUCTVERSION, and it defaults to 0,0,0,0
    // when only the strings are set.
    const std::string fixed = options.fixedVersion.empty() ? "0,0,0,0" : options.fixedVersion;
    rc += "1 VERSIONINFO\nFILEVERSION " + fixed + "\nPRODUCTVERSION " + fixed +
          "\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
          "      VALUE \"CompanyName\", \"Quillon Tests\"\n";
    if (!options.fileVersion.empty()) rc += "      VALUE \"FileVersion\", \"" + EscapeForRc(options.fileVersion) + "\"\n";
    if (!options.productVersion.empty()) {
      rc += "      VALUE \"ProductVersion\", \"" + EscapeForRc(options.productVersion) + "\"\n";
    }
    // The translation 0x409, 1200 matches the string block "040904b0", so readers find the strings
    // under the language they are told to use.
    rc += "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n"
          "  END\nEND\n";
  }
  // resources.rc is written even when empty, but it is compiled and linked only when rc holds
  // something.
  if (!WriteText(work + "/main.c", "int main(void) { return 0; }\n") ||
      !WriteText(work + "/resources.rc", rc)) {
    return "";
  }
  const std::string exe = folder + "/" + name + ".exe";
  std::string command = "cd " + QuoteForShell(work) + " && ";
  if (!rc.empty()) command += "x86_64-w64-mingw32-windres resources.rc -O coff -o resources.res && ";
  command += "x86_64-w64-mingw32-gcc -o " + QuoteForShell(exe) + " main.c" +
             (rc.empty() ? "" : " resources.res");
  // Compiler and windres output goes to build.log in the work folder, so a failed build leaves its
  // messages there.
  return Run(command + " > build.log 2>&1") ? exe : "";
}

std::string PixelOf(const std::string& png, int x, int y) {
  const std::string out = png + ".pixel";
  const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
  if (!Run("convert " + QuoteForShell(png) + " -crop " + crop + " -depth 8 -format " +
           QuoteForShell("#%[hex:p{0,0}]") + " info: > " + QuoteForShell(out) + " 2>/dev/null")) {
    return "";
  }
  // ImageMagick gives RRGGBB or RRGGBBAA; the colour is the first six digits.
  return ReadFirstLine(out).substr(0, 7);
}

std::string SizeOf(const std::string& png) {
  const std::string out = png + ".size";
  // The result goes through a file beside the PNG because the shell runner gives back only a
  // status.
  if (!Run("identify -format '%wx%h' " + QuoteForShell(png) + " > " + QuoteForShell(out) + " 2>/dev/null")) {
    return "";
  }
  return ReadFirstLine(out);
}
