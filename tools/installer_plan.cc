/*
 * Turns the options, the installer's kind finding and any reason no display can be seen into the
 * run's words, a note, or a refusal. Unattended runs take the maker's --installer-args first, then
 * the kind's silent switches. Interactive runs take only the maker's words. The MSI name check
 * comes last and sets a refusal while keeping the words and note already chosen, so callers must
 * check refusal first.
 */
#include "tools/installer_plan.h"

#include "bundle/installer_arguments.h"

InstallerPlan PlanInstallerRun(const MakeOptions& o, const KindFinding& kind, const std::string& noDisplay) {
  InstallerPlan plan;
  if (!o.unattended) {
    if (!noDisplay.empty()) {
      plan.refusal = "the installer's pages would show where nobody can see them (" + noDisplay +
                     "), and it would wait for ever; add --unattended to run it with its kind's silent "
                     "switches, or --unattended --installer-args \"WORDS\" to give its switches yourself";
      return plan;
    }
    plan.words = o.installerArgs.value_or("");
  } else if (o.installerArgs) {
    plan.words = *o.installerArgs;
    plan.note = "the installer runs unattended with the words given: " + (plan.words.empty() ? "none" : plan.words);
  } else if (kind.kind == InstallerKind::kUnknown) {
    plan.refusal = "cannot tell what kind of installer \"" + o.installer + "\" is (" + kind.evidence +
                   "), so its silent switches are unknown; give them with --installer-args \"WORDS\"";
    return plan;
  } else {
    plan.words = SilentSwitchesFor(kind.kind);
    plan.note = "the installer is " + std::string(kind.kind == InstallerKind::kMsi ? "an MSI package" : "an " +
                InstallerKindName(kind.kind) + " installer") + " (" + kind.evidence + "); it runs unattended " +
                (kind.kind == InstallerKind::kMsi ? "as msiexec /i " + o.installer + " " : "with ") + plan.words;
  }
  // Skipped by the early returns, whose refusal for no display or for an unknown kind is given
  // instead.
  if (kind.kind == InstallerKind::kMsi && !IsMsiPackageName(o.installer)) {
    plan.refusal = "\"" + o.installer + "\" is an MSI package (" + kind.evidence +
                   "), but its name does not end in \".msi\", by which Brackenfold knows to run it through "
                   "msiexec; copy it to a name that ends in .msi";
  }
  return plan;
}
