// The desktop display a run inherits (DISPLAY, XAUTHORITY): where it is, the cookie that opens
// it, and whether it answers a connection setup made with that cookie.
#ifndef QUILLON_X11_SERVER_DESKTOP_CONTACT_H_
#define QUILLON_X11_SERVER_DESKTOP_CONTACT_H_

#include <string>
#include <vector>

#include "x11_server/display_address.h"
#include "x11_server/display_socket.h"
#include "x11_server/xauthority.h"

// How to reach a display and what to present there.
struct DisplayContact {
  std::string display;                // the display text, such as ":0" or "localhost:10.0"
  std::vector<SocketTarget> targets;  // tried in order
  std::string authName;               // "MIT-MAGIC-COOKIE-1", or "" to present none
  std::string authData;
};

// Returns the Xauthority file a client reads: XAUTHORITY when set and not empty, else
// ~/.Xauthority ($HOME, else the user database's home folder); "" when neither is known.
std::string XauthorityPath();

// Returns the addresses under which an Xauthority file lists display address for a client on
// host hostName: this host's name (FamilyLocal) for a local display, a socket path and a TCP
// display on a loopback address; the IPv4 or IPv6 address of any other TCP target.
std::vector<XauthAddress> XauthAddressesFor(const DisplayAddress& address,
                                            const std::vector<SocketTarget>& targets,
                                            const std::string& hostName);

// Returns this host's name as gethostname gives it ("" when it cannot).
std::string HostName();

// Returns the contact for display: its targets (the abstract name first for a local display
// on Linux) and its MIT-MAGIC-COOKIE-1 from the Xauthority file, or none when the file has no
// entry for it. *problem names why no target could be had ("" otherwise).
DisplayContact MakeDesktopContact(const std::string& display, std::string* problem);

// What a probe of the desktop display found.
struct DesktopProbe {
  bool answers = false;
  std::string finding;  // one phrase for the log and the mode's reason
};

// Returns what contact's display answers to a connection setup that presents contact's
// authorization, within seconds: answers is true for Success; finding names the display and
// its answer ("... answers", "... refuses the connection: REASON", "... does not answer (...)").
DesktopProbe TrySetup(const DisplayContact& contact, double seconds);

// Returns whether the desktop display named by DISPLAY (the value given, nullptr when unset)
// answers: a connection made with its cookie completes the setup with Success within seconds.
// A display that names ownDisplay (:N itself) is no desktop. Fills *contact for the relay.
DesktopProbe ProbeDesktop(const char* display, int ownDisplay, double seconds,
                          DisplayContact* contact);

#endif  // QUILLON_X11_SERVER_DESKTOP_CONTACT_H_
