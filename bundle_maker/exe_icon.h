// The program's icon for its bundle: the main icon of the .exe as Windows shows it (its first
// icon group, the images found by number in any language), read with pe/ into an .ico file,
// its images taken out with icoutils' icotool, written as an icns file with icnsutils' png2icns
// and as a PNG of its largest size for the desktop entry.
#ifndef QUILLON_BUNDLE_MAKER_EXE_ICON_H_
#define QUILLON_BUNDLE_MAKER_EXE_ICON_H_

#include <optional>
#include <string>
#include <vector>

// The image sizes (width and height) an icns file holds, as png2icns takes them.
inline constexpr int kIcnsSizes[] = {16, 32, 48, 128, 256, 512, 1024};

// One image of an .ico file, as icotool lists it.
struct IconImage {
  int index = 0;
  int width = 0;
  int height = 0;
  int bitDepth = 0;
};

// What WriteProgramIcon wrote.
struct WrittenIcon {
  std::vector<int> icnsSizes;  // the sizes in the icns file, smallest first
  int pngSize = 0;             // the size of the desktop entry's PNG
};

// Returns the icotool command that lists the images of icoFile into listFile.
std::string ComposeListIconImagesCommand(const std::string& icoFile, const std::string& listFile);

// Returns the images of an icotool listing, in its order; lines it cannot read are left out.
std::vector<IconImage> ParseIconImages(const std::string& listing);

// Returns one image for each square size of images, the one of the most colours, smallest
// size first.
std::vector<IconImage> ChooseImagePerSize(const std::vector<IconImage>& images);

// Returns the icotool command that writes image index of icoFile as the PNG file pngFile.
std::string ComposeExtractIconImageCommand(const std::string& icoFile, int index,
                                           const std::string& pngFile);

// Returns the png2icns command that writes icnsFile from pngFiles.
std::string ComposeWriteIcnsCommand(const std::string& icnsFile,
                                    const std::vector<std::string>& pngFiles);

// Writes icnsFile with every size of the program's main icon an icns file can hold, and pngFile
// with its largest image, using scratch files in workFolder. Returns what it wrote; nothing,
// with the reason in *why, when the program has no icon or no icns size (both files are then
// left as they were).
std::optional<WrittenIcon> WriteProgramIcon(const std::string& exe, const std::string& icnsFile,
                                            const std::string& pngFile,
                                            const std::string& workFolder, std::string* why);

// The project's own icon, for a bundle whose program has none: an icns file and a PNG.
struct DefaultIcon {
  std::string icns;
  std::string png;
};

// How WriteBundleIcon ended.
enum class BundleIconSource { kProgram, kDefault, kNone };

// Writes icnsFile and pngFile from the program's icon (exe "" for a bundle without a program),
// else as copies of the default icon; *note then says why the program's icon was not taken.
// Returns which it wrote; kNone when neither could be written (both files are then absent).
BundleIconSource WriteBundleIcon(const std::string& exe, const DefaultIcon& defaultIcon,
                                 const std::string& icnsFile, const std::string& pngFile,
                                 const std::string& workFolder, std::string* note);

#endif  // QUILLON_BUNDLE_MAKER_EXE_ICON_H_
