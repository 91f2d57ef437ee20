// A mount namespace of the simulator's own, so that the camera's files can
// be shown at the firmware's paths to the command of --exec without
// touching the machine's view of them. As root it is a mount namespace
// alone; any other user gets a user namespace around it, which lets the
// simulator mount where the kernel allows unprivileged user namespaces.
// The user keeps its own user and group ids in there. Whatever is mounted
// inside goes with the last process in the namespace.
#pragma once

namespace lc::sim {

enum class NamespaceKind { mount, user_and_mount };

// Moves the calling process into the new namespace, with every mount in it
// private. It must not have started a thread yet. Throws tools::Failure.
NamespaceKind enter_private_namespace();

const char *describe(NamespaceKind kind);

} // namespace lc::sim
