// Bringing a program's folder into place from an archive or from a folder on the disk, whole,
// with every entry checked: a path that leaves the folder, a link leading out of it, a device,
// FIFO or socket, and more than the bounds below refuse the whole, and nothing of it is left.
#ifndef QUILLON_TOOLS_PROGRAM_UNPACK_H_
#define QUILLON_TOOLS_PROGRAM_UNPACK_H_

#include <cstdint>
#include <string>
#include <vector>

// What a program's folder may hold at most.
struct UnpackBounds {
  std::uint64_t maxBytes = std::uint64_t{16} << 30;         // all its files together: 16 GiB
  std::uint64_t maxEntries = 100000;                        // files, folders and links
  std::uint64_t maxRatio = 100;                             // an archive may unpack to this many times its size ...
  std::uint64_t ratioFreeBytes = std::uint64_t{64} << 20;   // ... once past these 64 MiB
};

// Unpacks the archive at archive into destination, which must not exist: first into a
// temporary folder beside it, moved there once every entry has been unpacked and checked. An
// archive whose top holds one folder and nothing else gives that folder's content. Returns ""
// when done, or when a quit signal came in (the caller looks); otherwise why the archive was
// refused, naming the entry. Unless done, nothing is left beside destination.
std::string UnpackProgramArchive(const std::string& archive, const std::string& destination,
                                 const UnpackBounds& bounds = {});

// Copies the folder at folder into destination as UnpackProgramArchive unpacks an archive, with
// the same checks and bounds (the bounds checked before anything is copied); a link is copied
// as a link when it leads inside the folder, and never followed. Returns as UnpackProgramArchive.
std::string CopyProgramFolder(const std::string& folder, const std::string& destination,
                              const UnpackBounds& bounds = {});

// One entry at the top of an unpacked archive.
struct TopEntry {
  std::string name;
  bool isFolder = false;  // a folder itself, not a link to one
};

// Returns the folder whose content an archive with these top entries gives: the one top entry
// when it is a folder and nothing else lies beside it; "" when the archive is taken as it is.
std::string UnwrappedFolder(const std::vector<TopEntry>& top);

// Returns a byte count as people read it: "16 GiB", "64 MiB", "1500 bytes".
std::string DescribeBytes(std::uint64_t bytes);

#endif  // QUILLON_TOOLS_PROGRAM_UNPACK_H_
