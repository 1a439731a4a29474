// The program's version, read from the version resource (VS_VERSIONINFO) of its .exe: the PE
// reader (VersionResourceBytes in pe_resources.h) hands over the resource's raw bytes, which a
// small bounded parser reads.
#ifndef QUILLON_PE_VERSION_RESOURCE_H_
#define QUILLON_PE_VERSION_RESOURCE_H_

#include <optional>
#include <string>

// What a version resource says; each text is "" when the resource does not hold it.
struct VersionResource {
  std::string productVersion;       // the first ProductVersion of its string tables
  std::string fileVersion;          // the first FileVersion of its string tables
  std::string fixedProductVersion;  // the fixed part's product version, as "a.b.c.d"
  std::string fixedFileVersion;     // the fixed part's file version, as "a.b.c.d"
};

// The numeric versions Info.plist takes.
struct BundleVersions {
  std::string shortVersion;   // CFBundleShortVersionString: up to three numbers, "1.2.3"
  std::string bundleVersion;  // CFBundleVersion: up to four numbers, "1.2.3.4"
};

// Returns what the raw bytes of a VS_VERSIONINFO resource say; nothing when they are no such
// resource. Reads only within the bytes and each block's own length, whatever they hold.
std::optional<VersionResource> ParseVersionResource(const std::string& bytes);

// Returns the version text of a program: ProductVersion, else FileVersion, else the fixed
// part's product then file version; "" when none is there.
std::string ProgramVersionOf(const VersionResource& resource);

// Returns the numbers of versionText from its first digit on, separated by "." or "," (with
// blanks after them): "5.6.7 beta" gives 5.6.7 and 5.6.7, "1, 2, 3, 4" gives 1.2.3 and 1.2.3.4;
// nothing when it holds no digit.
std::optional<BundleVersions> BundleVersionsOf(const std::string& versionText);

#endif  // QUILLON_PE_VERSION_RESOURCE_H_
