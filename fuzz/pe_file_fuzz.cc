// Fuzzes the PE reader as a whole: whatever the bytes, the headers, the import and delay-load
// tables, the resource tree, the main icon, the version resource and an API set schema are
// read within them, within their bounds, and end; what comes out keeps its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pe/api_set_schema.h"
#include "pe/pe_file.h"
#include "pe/pe_icon.h"
#include "pe/pe_imports.h"
#include "pe/pe_resources.h"
#include "pe/version_resource.h"

namespace {

void CheckTable(const PeImportTable& table) {
  if (table.dlls.size() > kImportDllLimit) std::abort();
  std::size_t functions = 0;
  for (const PeImportedDll& dll : table.dlls) {
    if (dll.name.empty() || dll.name.size() > kImportDllNameLimit) std::abort();
    functions += dll.functions.size();
  }
  if (functions > kImportTableFunctionLimit) std::abort();
  if (!table.damage.empty() && table.damage.compare(0, 9, "damaged: ") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PeReading reading = ReadPeBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (reading.problem != PeProblem::kNone) {
    if (reading.why.empty()) std::abort();
    return 0;
  }
  const PeFile& file = reading.file;
  if (file.bytes.size() > size || file.headers.sections.size() > kSectionLimit) std::abort();
  CheckTable(ReadImports(file));
  CheckTable(ReadDelayImports(file));
  const PeResourceTree tree = ReadResourceTree(file);
  if (tree.resources.size() > kResourceEntryLimit) std::abort();
  std::string why;
  const std::optional<ProgramIcon> icon = ReadMainIcon(file, tree, &why);
  if (icon) {
    if (icon->images.empty() || icon->images.size() > kIconImageLimit || icon->ico.size() > kIcoFileLimit) {
      std::abort();
    }
    std::size_t total = 6 + 16 * icon->images.size();
    for (const IcoImage& image : icon->images) total += image.size;
    if (total != icon->ico.size()) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  const std::optional<std::string> version = VersionResourceBytes(file, tree);
  if (version) ParseVersionResource(*version);
  const std::optional<ApiSetSchema> schema = ReadApiSetSchema(file, &why);
  if (schema) {
    if (schema->sets.size() > kApiSetLimit) std::abort();
    ResolveApiSet(*schema, "api-ms-win-core-file-l1-2-0.dll");
  }
  return 0;
}
