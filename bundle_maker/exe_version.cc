#include "bundle_maker/exe_version.h"

#include "pe/pe_file.h"
#include "pe/pe_resources.h"

std::optional<BundleVersions> ReadExeVersions(const std::string& exe) {
  const PeReading reading = ReadPeFile(exe);
  if (reading.problem != PeProblem::kNone) return std::nullopt;
  const std::optional<std::string> bytes = VersionResourceBytes(reading.file, ReadResourceTree(reading.file));
  if (!bytes) return std::nullopt;
  const std::optional<VersionResource> resource = ParseVersionResource(*bytes);
  if (!resource) return std::nullopt;
  return BundleVersionsOf(ProgramVersionOf(*resource));
}
