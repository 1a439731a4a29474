/*
 * Reads the Info.plist versions from a Windows program's version resource, giving a different
 * reason in *why for each step that fails.
 */
#include "bundle_maker/exe_version.h"

#include "pe/pe_file.h"
#include "pe/pe_resources.h"

std::optional<BundleVersions> ReadExeVersions(const std::string& exe, std::string* why) {
  const PeReading reading = ReadPeFile(exe);
  // A file pe/ cannot read is reported the same way as one with no version resource.
  const std::optional<std::string> bytes =
      reading.problem == PeProblem::kNone ? VersionResourceBytes(reading.file, ReadResourceTree(reading.file))
                                          : std::nullopt;
  if (!bytes) {
    *why = "the program has no version resource";
    return std::nullopt;
  }
  const std::optional<VersionResource> resource = ParseVersionResource(*bytes);
  if (!resource) {
    *why = "the program's version resource cannot be read";
    return std::nullopt;
  }
  const std::optional<BundleVersions> versions = BundleVersionsOf(ProgramVersionOf(*resource));
  if (!versions) *why = "the program's version resource names no version";
  return versions;
}
