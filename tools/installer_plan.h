// How the bundle maker runs an installer: unattended with its kind's silent switches or the
// maker's own words, or interactively where its pages can be seen; refused before anything is
// made when it could only wait.
#ifndef QUILLON_TOOLS_INSTALLER_PLAN_H_
#define QUILLON_TOOLS_INSTALLER_PLAN_H_

#include <string>

#include "tools/installer_kind.h"
#include "tools/make_options.h"

// The installer's run as planned.
struct InstallerPlan {
  std::string words;    // the installer's words, for Brackenfold's --installer-args; "" for none
  std::string note;     // what the tool says before the run; "" for nothing
  std::string refusal;  // why it is not run at all; "" when it runs
};

// Returns the plan for options.installer, whose kind is kind: with --unattended, the maker's
// --installer-args or else the kind's silent switches (refused for a kind that cannot be told);
// without, the maker's words, refused when noDisplay says why no desktop display could show
// the installer's pages ("" when one can). An MSI package whose name does not end in ".msi"
// is refused either way.
InstallerPlan PlanInstallerRun(const MakeOptions& options, const KindFinding& kind, const std::string& noDisplay);

#endif  // QUILLON_TOOLS_INSTALLER_PLAN_H_
