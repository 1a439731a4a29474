// The DLLs a Windows program or DLL imports: its import table (the DLLs the loader must find
// before it starts) and its delay-load import table (DLLs loaded on first use), each read
// within bounds, in the table's order, each DLL once.
#ifndef QUILLON_PE_PE_IMPORTS_H_
#define QUILLON_PE_PE_IMPORTS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "pe/pe_file.h"

// The most DLLs (descriptors) read of one table, the most functions read of one DLL, the most
// functions of one table together, and the longest DLL and function name taken.
inline constexpr std::size_t kImportDllLimit = 4096;
inline constexpr std::size_t kImportFunctionLimit = 32768;
inline constexpr std::size_t kImportTableFunctionLimit = std::size_t{1} << 18;
inline constexpr std::size_t kImportDllNameLimit = 256;
inline constexpr std::size_t kImportFunctionNameLimit = 4096;

// One imported DLL: its name as the table writes it, and the functions taken from it, each a
// name or "#" and an ordinal number.
struct PeImportedDll {
  std::string name;
  std::vector<std::string> functions;
};

// A table read: its DLLs (the same name, whatever its case, only once, the functions of every
// descriptor of it together), and "" or the first damage found ("damaged: ..."); the DLLs read
// before a damage are kept.
struct PeImportTable {
  std::vector<PeImportedDll> dlls;
  std::string damage;
};

// Returns the import table of the file.
PeImportTable ReadImports(const PeFile& file);

// Returns the delay-load import table of the file; both the descriptors that hold RVAs and the
// old ones that hold addresses (virtual addresses above the image base) are read.
PeImportTable ReadDelayImports(const PeFile& file);

#endif  // QUILLON_PE_PE_IMPORTS_H_
