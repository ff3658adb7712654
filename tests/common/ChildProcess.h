#pragma once
// Test cases that need a process of their own: to mount in a private mount
// namespace, or to run as a user whom file permissions bind.

#include <functional>
#include <optional>

#include <QStringList>

namespace trawlex::test {

// Runs Body in a child process and returns the lines it wrote; nullopt when
// Body returned False (it could not set up what it needs) or the child failed.
// A child that crashed or exited otherwise than through Body also fails the
// current test, so a fault in it is never taken for a missing facility.
std::optional<QStringList> RunInChild(const std::function<bool(QStringList& lines)>& body);

// For use inside RunInChild: a private mount namespace for this process, in
// which mounts may be made that reach nothing outside it (as a user other
// than root, inside a user namespace that maps the user to root). False when
// the system does not allow it.
bool EnterMountNamespace();

// For use inside RunInChild: as root, drops to the unprivileged "nobody";
// any other user is bound by permissions already.
bool BecomeUnprivileged();

// Whether a child can drop to "nobody": False as root in a user namespace that
// maps no other user. Tests that need a user bound by permissions skip then.
bool CanBecomeUnprivileged();

} // namespace trawlex::test
