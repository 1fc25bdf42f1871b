#pragma once
// The host's capture backends in place of the in-memory ones.

namespace recorder_core::capture {

// Installs the window list, displays, shots, the event tap, the running apps, their icons and
// the grants of this host when its display serves them (an X display answers, and the session is not
// Wayland's); otherwise the in-memory ones stay and this answers false. Main thread, once.
bool install_system_backends();

}  // namespace recorder_core::capture
