// Giving a new bundle its Wine prefix: a copy (or hard-linked copy) of another, or a fresh one
// made by wineboot; then the program copied in and the list of what the prefix holds.
#ifndef QUILLON_TOOLS_PREFIX_SETUP_H_
#define QUILLON_TOOLS_PREFIX_SETUP_H_

#include <string>

// Copies the prefix from into prefix once its Wine server has finished; with link, hard-links
// its files and gives the bundle copies of its own of the registry files. Returns "" when done
// or when a quit signal came in (the caller looks), otherwise why not.
std::string CopyPrefix(const std::string& from, const std::string& prefix, bool link);

// Creates the prefix with wineboot, logging into log; returns "" when done or quit, otherwise why not,
// naming the log as shownLog (its place once the bundle is in place).
std::string CreatePrefix(const std::string& prefix, const std::string& log, const std::string& shownLog);

// Writes the .exe files below the prefix's drive_c into baseline, one a line; returns false
// when it cannot.
bool WriteProgramsBaseline(const std::string& driveC, const std::string& baseline);

#endif  // QUILLON_TOOLS_PREFIX_SETUP_H_
