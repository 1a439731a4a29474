// The set-program command line: `quillon-bundle set-program` and quillon-set-program run it.
#ifndef QUILLON_BUNDLE_MAKER_SET_PROGRAM_COMMAND_H_
#define QUILLON_BUNDLE_MAKER_SET_PROGRAM_COMMAND_H_

#include <string>
#include <vector>

// What a set-program run wrote: the bundle's Contents folder and the program below drive_c.
struct SetProgramDone {
  std::string contents;
  std::string program;
};

// Runs set-program with the words after its name; returns the exit status: 0 when written,
// 1 when refused (Info.plist unchanged), 2 for bad usage. When written, *done (if given) tells
// where and what, and the caller prints StartLineOf("quillon-bundle set-program", done->contents) after its own lines;
// without done, the command prints it.
int RunSetProgramCommand(const std::vector<std::string>& words, SetProgramDone* done = nullptr);

// Returns the line, headed by head (the command's name), that tells how to start the bundle whose
// Contents folder is contents.
std::string StartLineOf(const std::string& head, const std::string& contents);

#endif  // QUILLON_BUNDLE_MAKER_SET_PROGRAM_COMMAND_H_
