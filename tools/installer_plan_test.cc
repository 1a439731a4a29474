// The installer's plan: which words Brackenfold gets, what the tool says first, and what is
// refused before anything is made.
#include "tools/installer_plan.h"

#include <gtest/gtest.h>

#include "bundle/installer_arguments.h"

namespace {

// Findings with hand-made evidence. The plan only copies evidence into its notes and refusals, so
// any text serves.
const KindFinding kInno = {InstallerKind::kInnoSetup, "Inno Setup's loader marker"};
const KindFinding kNsis = {InstallerKind::kNsis, "NSIS's first header (EF BE AD DE \"NullsoftInst\") at offset 512"};
const KindFinding kMsi = {InstallerKind::kMsi, "the MSI class"};
const KindFinding kUnknown = {InstallerKind::kUnknown, "looked at its first 10 bytes for ..., and found none"};

// Returns options for the installer at path, unattended or not, with the maker's words if any.
MakeOptions Options(const std::string& path, bool unattended, std::optional<std::string> words = std::nullopt) {
  MakeOptions o;
  o.installer = path;
  o.name = "N";
  o.unattended = unattended;
  o.installerArgs = words;
  return o;
}

// Covers both modes. Unattended runs use the kind's switches, the maker's words (even empty ones,
// which the note calls none), or meet an unknown kind. Interactive runs go with and without a
// display, and there the kind matters only for MSI.
TEST(InstallerPlan, WordsNotesAndRefusals) {
  const std::string noDisplay = "DISPLAY is not set";
  const struct {
    const char* what;
    MakeOptions options;
    KindFinding kind;
    // "" means the installer's pages can be seen, and any other text is the reason they cannot.
    std::string noDisplay;
    const char* words;
    const char* note;
    // nullptr stands for the MSI name refusal, which is built from the case's own path and checked
    // in place of an exact text.
    const char* refusal;
  } cases[] = {
      {"Inno Setup", Options("/m/setup.exe", true), kInno, "", "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-",
       "the installer is an Inno Setup installer (Inno Setup's loader marker); it runs unattended with "
       "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-", ""},
      {"NSIS", Options("/m/setup.exe", true), kNsis, "", "/S",
       "the installer is an NSIS installer (NSIS's first header (EF BE AD DE \"NullsoftInst\") at offset 512); it "
       "runs unattended with /S", ""},
      {"MSI", Options("/m/Set Up.MSI", true), kMsi, "", "/qn",
       "the installer is an MSI package (the MSI class); it runs unattended as msiexec /i /m/Set Up.MSI /qn", ""},
      {"the maker's words replace the kind's", Options("/m/setup.exe", true, "/SILENT /DIR=x"), kInno, "",
       "/SILENT /DIR=x", "the installer runs unattended with the words given: /SILENT /DIR=x", ""},
      {"the maker's words for a kind that cannot be told", Options("/m/setup.exe", true, "-q"), kUnknown, "", "-q",
       "the installer runs unattended with the words given: -q", ""},
      {"no words at all, as the maker asks", Options("/m/setup.exe", true, ""), kUnknown, "", "",
       "the installer runs unattended with the words given: none", ""},
      {"a kind that cannot be told", Options("/m/setup.exe", true), kUnknown, "", "", "",
       "cannot tell what kind of installer \"/m/setup.exe\" is (looked at its first 10 bytes for ..., and found "
       "none), so its silent switches are unknown; give them with --installer-args \"WORDS\""},
      {"interactive on a desktop", Options("/m/setup.exe", false), kUnknown, "", "", "", ""},
      {"interactive with the maker's words", Options("/m/setup.exe", false, "/LANG=de"), kNsis, "", "/LANG=de", "", ""},
      {"interactive without a display", Options("/m/setup.exe", false, "/S"), kNsis, noDisplay, "", "",
       "the installer's pages would show where nobody can see them (DISPLAY is not set), and it would wait for "
       "ever; add --unattended to run it with its kind's silent switches, or --unattended --installer-args "
       "\"WORDS\" to give its switches yourself"},
      {"an MSI package by another name", Options("/m/setup.exe", true), kMsi, "", "/qn", "", nullptr},
      {"an MSI package by another name, interactive", Options("/m/package", false), kMsi, "", "", "", nullptr},
  };
  // Each case passes its noDisplay even for unattended runs, where the plan never consults it.
  for (const auto& c : cases) {
    const InstallerPlan plan = PlanInstallerRun(c.options, c.kind, c.noDisplay);
    // For an MSI package not named .msi only the refusal is compared. Words are still set, e.g.
    // "/qn" unattended, but the case's words and note go unchecked.
    if (c.refusal == nullptr) {
      EXPECT_EQ(plan.refusal, "\"" + c.options.installer + "\" is an MSI package (the MSI class), but its name does "
                              "not end in \".msi\", by which Brackenfold knows to run it through msiexec; copy it to "
                              "a name that ends in .msi") << c.what;
      continue;
    }
    EXPECT_EQ(plan.refusal, c.refusal) << c.what;
    // A refused plan's words and note are not compared: the unknown-kind case leaves them empty,
    // and the no-display case returns before any words are set.
    if (!plan.refusal.empty()) continue;
    EXPECT_EQ(plan.words, c.words) << c.what;
    EXPECT_EQ(plan.note, c.note) << c.what;
  }
}

TEST(InstallerPlan, MsiNames) {
  // Wants ".msi" at the end in any letter case, after a dot. "/x/amsi", "msi" and ".ms" do not
  // match, nor does ".msi" followed by ".exe".
  for (const char* name : {"a.msi", "/x/A.MSI", "/x/b.Msi"}) EXPECT_TRUE(IsMsiPackageName(name)) << name;
  for (const char* name : {"msi", "/x/a.msi.exe", "/x/a.ms", ".ms", "/x/amsi"}) EXPECT_FALSE(IsMsiPackageName(name)) << name;
}

}  // namespace
