// Telling an installer's kind: a table of made-up byte layouts, each mark alone and misplaced,
// then real files built with Debian's makensis and wixl, read from disk.
#include "tools/installer_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bundle/shell.h"
#include "platform/programs.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// Returns text in UTF-16LE.
std::string Wide(const std::string& text) {
  // Puts a zero byte after each char. That is UTF-16LE only for ASCII text, and every string the
  // tests pass here is ASCII.
  std::string wide;
  for (char c : text) wide += std::string(1, c) + '\0';
  return wide;
}

// Returns bytes with text put at offset, growing them with zero bytes as needed.
std::string Put(std::string bytes, std::size_t offset, const std::string& text) {
  // Grows only when the text would run past the end, so replace then overwrites in place and never
  // shifts later bytes. For example, Put("MZ", 91648, kNsisHeader) gives "MZ", then 91646 zero
  // bytes, then the 20-byte header.
  if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), '\0');
  bytes.replace(offset, text.size(), text);
  return bytes;
}

// Four zero bytes come before the signature, so the signature starts 4 bytes past the offset given
// to Put. The evidence reports the offset where this 20-byte block starts, the one on the 512-byte
// boundary.
const std::string kNsisHeader = std::string("\x00\x00\x00\x00\xEF\xBE\xAD\xDE", 8) + "NullsoftInst";
// Two 16-byte class IDs as a root entry stores them: the first marks an MSI package and the second
// does not, so the Word case shows that the class decides, not the compound file magic.
const std::string kMsiClass("\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
const std::string kWordClass("\x06\x09\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// Returns the first sector of an OLE compound file (version 3, 512-byte sectors) whose directory
// begins at sector directory.
std::string OleHeader(std::uint32_t directory, std::uint16_t shift = 9) {
  // A zeroed 512-byte sector with the compound file magic at offset 0.
  std::string header = Put(std::string(512, '\0'), 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  // Byte 0x1E holds the sector shift, the sector size being 2 to that power: 9 gives 512, 12 gives
  // 4096, and 10 gives 1024, which OleRootEntryOffset refuses. Only the low byte is written, so
  // the next byte stays 0.
  header[0x1E] = static_cast<char>(shift & 0xFF);
  // The directory's first sector number goes at 0x30, least significant byte first.
  for (int i = 0; i < 4; ++i) header[0x30 + static_cast<std::size_t>(i)] = static_cast<char>(directory >> (8 * i) & 0xFF);
  return header;
}

// Returns a root directory entry of type type with the class classId.
std::string RootEntry(const std::string& classId, char type = 5) {
  // A 128-byte entry named in UTF-16, with its type at 0x42 and its class ID at 0x50. Type 5 is a
  // root storage, and a case passes 1 to make an entry that is not one.
  std::string entry = Put(std::string(kOleEntryBytes, '\0'), 0, Wide("Root Entry"));
  entry[0x42] = type;
  return Put(entry, 0x50, classId);
}

// The NSIS offsets show the boundary rule: 91648 is 179 × 512, and 91650 is not. The Inno Setup
// cases need both a loader marker and a window class or version comment, and each alone stays
// unknown.
TEST(InstallerKind, TellsEachKindFromItsOwnMarksOnly) {
  // The UTF-16 forms the Inno Setup 6 cases use. The pre-5.1.5 case puts the window class in
  // single-byte form instead, and it is told all the same.
  const std::string innoClass = Wide("InnoSetupLdrWindow");
  const std::string innoComment = Wide("This installation was built with Inno Setup.");
  const struct {
    const char* what;
    InstallerSample sample;
    InstallerKind kind;
    const char* evidence;  // a part of the evidence
  } cases[] = {
      {"NSIS's first header at a 512-byte boundary", {Put("MZ", 91648, kNsisHeader), "", 0}, InstallerKind::kNsis,
       "NSIS's first header (EF BE AD DE \"NullsoftInst\") at offset 91648"},
      {"NSIS's signature off a boundary", {Put("MZ", 91650, kNsisHeader), "", 0}, InstallerKind::kUnknown, "found none"},
      {"NSIS's header in a file that is no Windows program", {Put("PK", 1024, kNsisHeader), "", 0},
       InstallerKind::kUnknown, "it is no Windows program (no \"MZ\" at its start)"},
      {"Inno Setup 6: the offset table and the wide window class",
       {Put(Put("MZ", 684740, innoClass), 840692, "rDlPtS\xCD\xE6\xD7{"), "", 0}, InstallerKind::kInnoSetup,
       "Inno Setup's loader marker \"rDlPtS\" at offset 840692 and its loader window class \"InnoSetupLdrWindow\" "
       "(UTF-16) at offset 684740"},
      {"Inno Setup: the version comment", {Put(Put("MZ", 5000, innoComment), 9000, "rDlPtS02"), "", 0},
       InstallerKind::kInnoSetup, "its version comment \"This installation was built with Inno Setup.\" (UTF-16)"},
      {"an Inno Setup loader before 5.1.5", {Put(Put("MZ", 0x30, "Inno"), 700, "InnoSetupLdrWindow"), "", 0},
       InstallerKind::kInnoSetup, "Inno Setup's loader marker \"Inno\" at offset 48 and its loader window class "
       "\"InnoSetupLdrWindow\" at offset 700"},
      // The compiler's DLL holds the marker, and the bare loader the window class: neither installs.
      {"the marker alone", {Put("MZ", 4096, "rDlPtS"), "", 0}, InstallerKind::kUnknown, "found none"},
      {"the window class alone", {Put("MZ", 4096, innoClass), "", 0}, InstallerKind::kUnknown, "found none"},
      {"an MSI package", {OleHeader(64), RootEntry(kMsiClass), 33280}, InstallerKind::kMsi,
       "the OLE compound file magic D0 CF 11 E0 A1 B1 1A E1 at offset 0 and the Windows Installer package class "
       "{000C1084-0000-0000-C000-000000000046} in its root directory entry at offset 33280"},
      {"a Word document", {OleHeader(1), RootEntry(kWordClass), 1024}, InstallerKind::kUnknown,
       "with the class {00020906-0000-0000-C000-000000000046} in its root directory entry at offset 1024, not a "
       "Windows Installer package's"},
      {"a compound file whose root entry is no root storage", {OleHeader(1), RootEntry(kMsiClass, 1), 1024},
       InstallerKind::kUnknown, "but no root storage"},
      {"a compound file cut before its directory", {OleHeader(900), "", 0}, InstallerKind::kUnknown,
       "but its root directory entry could not be read"},
      {"an empty file", {"", "", 0}, InstallerKind::kUnknown, "looked at its first 0 bytes"},
  };
  // Checks both the kind and that the evidence contains the expected part, so the right kind for
  // the wrong reason still fails. The whole evidence is printed on failure.
  for (const auto& c : cases) {
    const KindFinding found = DetectInstallerKind(c.sample);
    EXPECT_EQ(found.kind, c.kind) << c.what << ": " << found.evidence;
    EXPECT_NE(found.evidence.find(c.evidence), std::string::npos) << c.what << ": " << found.evidence;
  }
}

TEST(InstallerKind, FindsTheCompoundFilesRootEntry) {
  // The root entry opens the directory's first sector, and sector n starts at (n + 1) × sector
  // size because the header fills the first one. So (64 + 1) × 512 = 33280, and with shift 12, (3
  // + 1) × 4096 = 16384.
  EXPECT_EQ(OleRootEntryOffset(OleHeader(64)), 33280u);
  EXPECT_EQ(OleRootEntryOffset(OleHeader(3, 12)), 16384u);
  EXPECT_EQ(OleRootEntryOffset(OleHeader(0xFFFFFFFEu)), std::nullopt);  // end of chain: no directory
  // Shift 10 names 1024-byte sectors, neither 512 nor 4096, so there is no offset.
  EXPECT_EQ(OleRootEntryOffset(OleHeader(1, 10)), std::nullopt);
  // A header cut to 100 bytes, and a file without the compound file magic, give nothing either.
  EXPECT_EQ(OleRootEntryOffset(OleHeader(1).substr(0, 100)), std::nullopt);
  EXPECT_EQ(OleRootEntryOffset(Put("MZ", 600, "x")), std::nullopt);
}

TEST(InstallerKind, SilentSwitchesOfEachKind) {
  EXPECT_EQ(SilentSwitchesFor(InstallerKind::kInnoSetup), "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-");
  EXPECT_EQ(SilentSwitchesFor(InstallerKind::kNsis), "/S");
  EXPECT_EQ(SilentSwitchesFor(InstallerKind::kMsi), "/qn");
  EXPECT_EQ(SilentSwitchesFor(InstallerKind::kUnknown), "");
}

// Reading: the head is bounded, a root entry far beyond it is read where it lies, and a FIFO
// or a missing file is refused without waiting.
TEST_F(BundleTest, ReadsABoundedHeadAndTheRootEntryWhereItLies) {
  // NSIS's header lies on a 512-byte boundary but just past the head. The head is cut to
  // kInstallerHeadBytes, so the header is never seen and the kind stays unknown.
  const std::string big = bundle.root + "/big.exe";
  {
    std::ofstream out(big, std::ios::binary);
    out << Put("MZ", kInstallerHeadBytes + 512, kNsisHeader);
  }
  std::string error;
  std::optional<InstallerSample> sample = ReadInstallerSample(big, &error);
  ASSERT_TRUE(sample) << error;
  EXPECT_EQ(sample->head.size(), kInstallerHeadBytes);
  EXPECT_EQ(DetectInstallerKind(*sample).kind, InstallerKind::kUnknown);

  const std::string msi = bundle.root + "/far.msi";
  {
    std::ofstream out(msi, std::ios::binary);
    // Directory sector 10000 puts the root entry at 10001 × 512 = 5120512 bytes, beyond the
    // 4194304-byte head. The package is told only because that entry is read where it lies.
    out << Put(OleHeader(10000), 10001 * 512, RootEntry(kMsiClass));
  }
  sample = ReadInstallerSample(msi, &error);
  ASSERT_TRUE(sample) << error;
  EXPECT_EQ(sample->oleRootOffset, 10001u * 512);
  EXPECT_EQ(DetectInstallerKind(*sample).kind, InstallerKind::kMsi);

  const std::string fifo = bundle.root + "/fifo.exe";
  // A FIFO with no writer would block an open for reading, so its refusal shows the file's type is
  // checked without waiting on it. A missing file's error is the system's own text.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadInstallerSample(fifo, &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_FALSE(ReadInstallerSample(bundle.root + "/missing.exe", &error));
  EXPECT_EQ(error, "No such file or directory");
}

// Real files: an NSIS installer from makensis, an MSI package from wixl, NSIS's bare loader
// stub (no installer), and a Windows program that installs nothing.
TEST_F(BundleTest, TellsRealInstallersBuiltByDebiansTools) {
  // Skips the whole test unless both tools are on PATH, since the files under test come from
  // running them.
  if (FindProgramOnPath("makensis").empty() || FindProgramOnPath("wixl").empty()) {
    GTEST_SKIP() << "skipped: makensis or wixl is not installed (scripts/install-deps real)";
  }
  const std::string folder = bundle.root + "/media";
  fs::create_directories(folder);
  WriteFile(folder + "/payload.txt", "payload\n");
  WriteFile(folder + "/setup.nsi",
            "Unicode true\nName \"Kind\"\nOutFile \"kind-setup.exe\"\nInstallDir \"$PROGRAMFILES\\Kind\"\n"
            "Section\n  SetOutPath \"$INSTDIR\"\n  File \"payload.txt\"\nSectionEnd\n");
  WriteFile(folder + "/kind.wxs",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
            "  <Product Id=\"*\" Name=\"Kind\" Language=\"1033\" Version=\"1.0.0\" Manufacturer=\"Tests\"\n"
            "           UpgradeCode=\"1d8e9f3a-5b2c-4c7d-8e9f-0a1b2c3d4e5f\">\n"
            "    <Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
            "    <Media Id=\"1\" Cabinet=\"kind.cab\" EmbedCab=\"yes\"/>\n"
            "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">\n"
            "      <Directory Id=\"INSTALLDIR\" Name=\"Kind\"><Component Id=\"Main\" Guid=\"4f1e2d3c-6b5a-4978-8a6b-5c4d3e2f1a0b\">\n"
            "        <File Id=\"Payload\" Name=\"payload.txt\" Source=\"payload.txt\" KeyPath=\"yes\"/>\n"
            "      </Component></Directory></Directory></Directory>\n"
            "    <Feature Id=\"All\" Level=\"1\"><ComponentRef Id=\"Main\"/></Feature>\n"
            "  </Product>\n</Wix>\n");
  // Both tools run inside the media folder so the relative names in setup.nsi and kind.wxs
  // resolve. -V1 keeps makensis's output low, and either tool failing fails the test.
  ASSERT_EQ(RunShellCommand("cd " + QuoteForShell(folder) + " && makensis -V1 setup.nsi > /dev/null && "
                            "wixl -o kind.msi kind.wxs"),
            0);
  // The bare stub is NSIS's loader with no installer after it, so it must stay unknown, as must
  // the sample program.
  const struct {
    std::string file;
    InstallerKind kind;
  } cases[] = {
      {folder + "/kind-setup.exe", InstallerKind::kNsis},
      {folder + "/kind.msi", InstallerKind::kMsi},
      {"/usr/share/nsis/Stubs/zlib-x86-unicode", InstallerKind::kUnknown},
      {QUILLON_SAMPLE32, InstallerKind::kUnknown},
  };
  for (const auto& c : cases) {
    if (c.file.empty() || !fs::exists(c.file)) continue;  // the sample, where mingw-w64 is missing
    std::string error;
    const std::optional<InstallerSample> sample = ReadInstallerSample(c.file, &error);
    ASSERT_TRUE(sample) << c.file << ": " << error;
    const KindFinding found = DetectInstallerKind(*sample);
    EXPECT_EQ(found.kind, c.kind) << c.file << ": " << found.evidence;
  }
}

}  // namespace
