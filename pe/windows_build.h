// For the tests: real Windows programs and DLLs built here with mingw-w64 (and, for delay-load
// imports, clang with lld), from C sources and resource scripts written by the test; and the
// output of the tools that say what such files hold.
#ifndef QUILLON_PE_WINDOWS_BUILD_H_
#define QUILLON_PE_WINDOWS_BUILD_H_

#include <string>
#include <vector>

#include "pe/test_pe.h"

// One file to build in a folder.
struct WindowsBuild {
  std::string output;             // "app.exe", "engine.dll" (a DLL is built with -shared)
  std::string source;             // the C source
  std::string resources;          // a resource script for windres; "" for none
  std::vector<std::string> links; // further words for the linker: DLLs or import libraries
  bool bits32 = false;            // i686 rather than x86-64
  std::vector<std::string> delayLoads;  // DLLs to load on first use: built with clang and lld,
                                        // each linked through an import library made of its .def
};

// Returns why files cannot be built here ("skipped: ..." wording without the word), or "".
std::string MissingForWindowsBuild(bool bits32, bool delayLoads);

// Builds the file in folder; returns "" when built, else what the tools said.
std::string BuildWindowsFile(const std::string& folder, const WindowsBuild& build);

// Makes folder/lib<name>.a, an import library for the DLL dll that exports functions, with
// mingw-w64's dlltool, so that a file can be linked against a DLL that is not there (yet);
// returns "" when made, else what dlltool said.
std::string MakeImportLibrary(const std::string& folder, const std::string& dll,
                              const std::vector<std::string>& functions, bool bits32);

// Writes the images as folder/image<ID>.bin and their group as folder/group.bin, and returns the
// resource script that puts the images under imageLanguage and the group, named MAINICON, under
// groupLanguage (LANGUAGE arguments such as "9, 1"); "" when a file cannot be written.
std::string WriteIconResources(const std::string& folder, const std::vector<TestIconImage>& images,
                               const std::string& imageLanguage, const std::string& groupLanguage);

// Writes bytes to path; returns true when written whole.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Returns what command writes on its standard output (run by /bin/sh), up to 16 MiB.
std::string OutputOf(const std::string& command);

// Returns the lines of text that begin with head, with head and the blanks after it taken off.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& head);

#endif  // QUILLON_PE_WINDOWS_BUILD_H_
