#include "bundle_maker/exe_icon.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bundle/shell.h"
#include "bundle/text_file.h"
#include "pe/pe_file.h"
#include "pe/pe_icon.h"
#include "pe/pe_resources.h"
#include "platform/programs.h"

namespace fs = std::filesystem;

namespace {

// The most bytes read of a tool's listing.
constexpr std::size_t kListingLimit = 1 << 20;

// The most images of one icon group taken: a real one has a dozen at most.
constexpr std::size_t kImageLimit = 64;

bool Succeeded(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Returns the decimal number after "--«option»=" in line; -1 when it is not there.
int NumberOption(const std::string& line, const std::string& option) {
  const std::string marker = "--" + option + "=";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return -1;
  at += marker.size();
  int value = 0;
  std::size_t digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 6) {
    value = value * 10 + (line[at] - '0');
    ++at;
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

// Returns the listing a command wrote into listFile, "" when none.
std::string ReadListing(const std::string& listFile) {
  return ReadRegularFile(listFile, kListingLimit).value_or("");
}

// Writes bytes into the file at path, created or emptied first; true when written whole.
bool WriteScratchFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Puts the file from at its place to, through a copy beside it renamed over it; true when done.
bool PlaceFile(const std::string& from, const std::string& to) {
  std::error_code error;
  const std::string partial = to + ".partial";
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(partial, to, error);
  if (!error) return true;
  std::error_code ignored;
  fs::remove(partial, ignored);
  return false;
}

}  // namespace

std::string ComposeListIconImagesCommand(const std::string& icoFile, const std::string& listFile) {
  return "icotool -l " + QuoteForShell(icoFile) + " > " + QuoteForShell(listFile) + " 2>&1";
}

std::vector<IconImage> ParseIconImages(const std::string& listing) {
  std::vector<IconImage> images;
  for (const std::string& line : SplitLines(listing)) {
    if (line.compare(0, 7, "--icon ") != 0) continue;
    IconImage image{NumberOption(line, "index"), NumberOption(line, "width"),
                    NumberOption(line, "height"), NumberOption(line, "bit-depth")};
    if (image.index < 1 || image.width < 1 || image.height < 1) continue;
    images.push_back(image);
    if (images.size() == kImageLimit) break;
  }
  return images;
}

std::vector<IconImage> ChooseImagePerSize(const std::vector<IconImage>& images) {
  std::vector<IconImage> chosen;
  for (const IconImage& image : images) {
    if (image.width != image.height) continue;
    auto same = std::find_if(chosen.begin(), chosen.end(),
                             [&](const IconImage& c) { return c.width == image.width; });
    if (same == chosen.end()) {
      chosen.push_back(image);
    } else if (image.bitDepth > same->bitDepth) {
      *same = image;
    }
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const IconImage& a, const IconImage& b) { return a.width < b.width; });
  return chosen;
}

std::string ComposeExtractIconImageCommand(const std::string& icoFile, int index,
                                           const std::string& pngFile) {
  return "icotool -x --index=" + std::to_string(index) + " -o " + QuoteForShell(pngFile) + " " +
         QuoteForShell(icoFile) + " 2>/dev/null";
}

std::string ComposeWriteIcnsCommand(const std::string& icnsFile,
                                    const std::vector<std::string>& pngFiles) {
  std::string command = "png2icns " + QuoteForShell(icnsFile);
  for (const std::string& png : pngFiles) command += " " + QuoteForShell(png);
  return command + " > /dev/null 2>&1";
}

std::optional<WrittenIcon> WriteProgramIcon(const std::string& exe, const std::string& icnsFile,
                                            const std::string& pngFile,
                                            const std::string& workFolder, std::string* why) {
  const std::string list = workFolder + "/icon-list.txt", ico = workFolder + "/icon.ico";
  RemoveLeftoverFile(list);
  RemoveLeftoverFile(ico);

  // The tools it takes, each named with the Debian package that brings it.
  const std::pair<const char*, const char*> tools[] = {{"icotool", "icoutils"}, {"png2icns", "icnsutils"}};
  for (const auto& [tool, package] : tools) {
    if (FindProgramOnPath(tool).empty()) {
      *why = std::string(tool) + " is missing, so the program's icon is not read (on Debian: apt-get install " +
             package + ")";
      return std::nullopt;
    }
  }

  // The main icon, as an .ico file of the images its group names.
  const PeReading reading = ReadPeFile(exe);
  if (reading.problem != PeProblem::kNone) {
    *why = "its icon could not be read (" + reading.why + ")";
    return std::nullopt;
  }
  std::string iconWhy;
  const std::optional<ProgramIcon> icon = ReadMainIcon(reading.file, ReadResourceTree(reading.file), &iconWhy);
  if (!icon) {
    *why = iconWhy == "the program has no icon" ? iconWhy : "its icon could not be read (" + iconWhy + ")";
    return std::nullopt;
  }
  if (!WriteScratchFile(ico, icon->ico)) {
    *why = "cannot write the scratch file " + ico;
    return std::nullopt;
  }

  // Its images, one for each size, each as a PNG file.
  RunShellCommand(ComposeListIconImagesCommand(ico, list));
  const std::vector<IconImage> images = ChooseImagePerSize(ParseIconImages(ReadListing(list)));
  WrittenIcon written;
  std::vector<std::string> icnsPngs;
  std::string largestPng;
  for (const IconImage& image : images) {
    const std::string png = workFolder + "/icon-" + std::to_string(image.width) + ".png";
    RemoveLeftoverFile(png);
    if (!Succeeded(RunShellCommand(ComposeExtractIconImageCommand(ico, image.index, png))) ||
        !CanOpenForReading(png)) {
      continue;
    }
    largestPng = png;
    written.pngSize = image.width;
    if (std::find(std::begin(kIcnsSizes), std::end(kIcnsSizes), image.width) != std::end(kIcnsSizes)) {
      icnsPngs.push_back(png);
      written.icnsSizes.push_back(image.width);
    }
  }
  if (largestPng.empty()) {
    *why = "icotool found no image in the program's icon";
    return std::nullopt;
  }
  if (icnsPngs.empty()) {
    *why = "none of the program's icon sizes fits an icns file (16, 32, 48, 128, 256, 512 or 1024)";
    return std::nullopt;
  }

  // The icns file, written beside the scratch files, then both files put in place.
  const std::string icns = workFolder + "/icon.icns";
  RemoveLeftoverFile(icns);
  if (!Succeeded(RunShellCommand(ComposeWriteIcnsCommand(icns, icnsPngs))) || !CanOpenForReading(icns)) {
    *why = "png2icns could not write the icns file";
    return std::nullopt;
  }
  if (!PlaceFile(icns, icnsFile) || !PlaceFile(largestPng, pngFile)) {
    *why = "cannot write " + icnsFile + " or " + pngFile;
    return std::nullopt;
  }
  return written;
}

BundleIconSource WriteBundleIcon(const std::string& exe, const DefaultIcon& defaultIcon,
                                 const std::string& icnsFile, const std::string& pngFile,
                                 const std::string& workFolder, std::string* note) {
  note->clear();
  if (!exe.empty() && WriteProgramIcon(exe, icnsFile, pngFile, workFolder, note)) {
    return BundleIconSource::kProgram;
  }
  if (PlaceFile(defaultIcon.icns, icnsFile) && PlaceFile(defaultIcon.png, pngFile)) {
    return BundleIconSource::kDefault;
  }
  // No icon file is left half there: Info.plist must not name a file that is missing.
  std::error_code error;
  fs::remove(icnsFile, error);
  fs::remove(pngFile, error);
  *note += std::string(note->empty() ? "" : "; ") + "the default icon " + defaultIcon.icns +
           " could not be copied";
  return BundleIconSource::kNone;
}
