/*
 * Holds the tool's help text and its one way of refusing a run. ToolUsage returns a single raw
 * string literal covering the bundle-making form, the installer form and the programs, set-program
 * and refresh commands, with each option's meaning and default. FailTool prints a refusal's reason
 * and gives back the status a command returns.
 */
#include "tools/tool_usage.h"

#include <cstdio>

const char* ToolUsage() {
  // As a raw literal, the text keeps its quotes, backslashes and indentation exactly as typed, and
  // the option names line up with their descriptions in a second column. The text starts at
  // "usage:" with no leading line break. The line break before the closing delimiter ends it with
  // a newline, so printing it needs no extra one. Each default named here is only text: a changed
  // default in the option handling must also be changed here by hand.
  return R"(usage: quillon-bundle [--program FILE.exe|FOLDER|ARCHIVE [--exe PATH]] [options]
       quillon-bundle --installer SETUP.exe --name NAME [--unattended] [options]
       quillon-bundle programs BUNDLE.app
       quillon-bundle set-program BUNDLE.app PATH [--workdir PATH] [--flags WORDS] [--quick|--background]
       quillon-bundle refresh BUNDLE.app [--x11 MODE] [--x11-screen WxHxD]
  --program FILE       the Windows program to wrap (copied into the bundle's Wine prefix);
                       without it the bundle has no program yet: run an installer with its
                       Brackenfold, then "programs" and "set-program"
  --program FOLDER|ARCHIVE  a program's whole folder, or an archive of it (zip, 7z, tar, tar.gz,
                       tar.bz2, tar.xz, tar.zst; one top folder is unwrapped): it becomes the
                       program's folder below drive_c, with its DLLs and data
  --exe PATH           with a folder or archive: the program in it (default: its only Windows
                       program; with several, a list dialog on a desktop, else the list)
  --installer SETUP    instead of --program: run this installer in the new bundle through its
                       Brackenfold, then make the program it installed the bundle's program
                       (with several, a list dialog on a desktop, else the list is printed);
                       without --unattended it needs a desktop display to show its pages on
  --unattended         run the installer without its pages, with its kind's silent switches
                       (Inno Setup, NSIS, MSI: told from its bytes)
  --installer-args WORDS  the installer's words instead (split as --flags are)
  --installer-timeout SECONDS  end the installer's run after this long (default: 1800)
  --name NAME          the bundle's name; the bundle is NAME.app (default: the program's name;
                       required without --program)
  --dest FOLDER        where NAME.app goes (default: the current folder)
  --install-dir PATH   the program's folder below drive_c (default: "/Program Files/NAME")
  --workdir PATH       the working folder below drive_c (default: the program's folder)
  --flags WORDS        extra words for the program's command line (the shell splits them)
  --quick              end when the program has ended (the default)
  --background         wait until Wine's server has ended, for programs that start others
  --x11 MODE           how the bundle's X11 server shows the program, chosen at each start:
                       auto (the default: the desktop when one answers, else hidden), desktop
                       (its windows are the desktop's own), boxed (a window of its own, Xephyr),
                       hidden (no screen, Xvfb), or the path of an X server; xvfb and xephyr
                       are older names of hidden and boxed
  --x11-screen WxHxD   the screen of a boxed or hidden server (default: 1920x1080x24)
  --engine-requirement TEXT  the engine named in the missing-engine message (default: Ambergate)
  --prefix-from FOLDER copy this Wine prefix instead of creating one with wineboot
  --link-prefix        with --prefix-from: hard-link the prefix's files instead of copying
                       them (fast; the bundle then shares unchanged files with the source,
                       all but the registry files, which Wine rewrites in place)
  --desktop-entry      also write a .desktop file so the bundle opens from the desktop menu
  --desktop-folder DIR where the .desktop file goes (default: ~/.local/share/applications)
  --force              replace an existing bundle of the same name
  --help               show this text
programs BUNDLE.app    lists the Windows programs the bundle's prefix offers, one a line: the
                       path below drive_c, a tab, and where it was found (a Start Menu shortcut,
                       or an .exe the prefix did not have when the bundle was made)
set-program BUNDLE.app PATH  makes PATH (below drive_c) the bundle's program in Info.plist,
                       with its icon and version; --workdir, --flags and --quick/--background
                       as above
refresh BUNDLE.app     gives a made bundle this build's launchers, companions and X11 server,
                       leaving its program, prefix and settings alone (refused while it runs);
                       --x11 and --x11-screen also set its X11 mode and screen
)";
}

int FailTool(const std::string& why) {
  // Standard output is flushed first, so anything already printed there appears before the error
  // line when both streams go to one terminal or one log.
  std::fflush(stdout);
  // The tool's name leads the message so a reader can tell it from the output of the programs the
  // tool runs.
  std::fprintf(stderr, "quillon-bundle: %s\n", why.c_str());
  // Returning 1 lets a command end its run with return FailTool(why), handing the refused status
  // straight back through main.
  return 1;
}
