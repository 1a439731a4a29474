// A child program that must not outlive this process, however this process ends (SIGKILL
// too): Linux asks the kernel for SIGKILL at the parent's end (PR_SET_PDEATHSIG); macOS has no
// such request, so a small watcher process kills the child once this process's pipe closes.
#ifndef QUILLON_PLATFORM_CHILD_TIE_H_
#define QUILLON_PLATFORM_CHILD_TIE_H_

#include <sys/types.h>

// To be called in the child between fork and exec (async-signal-safe): renames it to name
// where the system allows (so it no longer carries its parent's process name) and asks for
// SIGKILL when its parent ends. Returns false when parent has already ended: the child must
// _exit then, as nothing would end it later.
bool TieChildToParent(pid_t parent, const char* name);

// Starts, where TieChildToParent cannot do it (macOS), a watcher that sends SIGKILL to child
// once this process has ended; returns its ID, 0 where no watcher is needed (Linux), or -1
// when none could be started. The watcher runs /bin/sh, never under this program's name.
pid_t StartChildWatcher(pid_t child);

// Ends and reaps the watcher StartChildWatcher started (nothing for 0 or below); to be called
// before the child itself is reaped, so that the watcher can never meet a reused ID.
void StopChildWatcher(pid_t watcher);

#endif  // QUILLON_PLATFORM_CHILD_TIE_H_
