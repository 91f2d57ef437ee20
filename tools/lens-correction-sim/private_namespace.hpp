// A mount namespace of the simulator's own, so that the camera's files can
// be shown at the firmware's paths to the command of --exec without
// touching the machine's view of them. As root it is a mount namespace
// alone; any other user gets a user namespace around it, which lets the
// simulator mount where the kernel allows unprivileged user namespaces.
// The user keeps its own user and group ids in there. Whatever is mounted
// inside goes with the last process in the namespace.
//
// Where the kernel offers it, a PID namespace too, so that nothing started
// in there outlives the simulator even when it is killed outright: the
// calling process stays outside, passing on the signals that end the
// simulator and its exit status, and a child goes on as the first process
// of the namespace, which the kernel kills when the outer one dies; with
// it everything in the namespace dies, what left its process group or
// session included.
#pragma once

namespace lc::sim {

enum class NamespaceKind { mount, user_and_mount };

// Moves the calling process into the new namespace, with every mount in it
// private; with a PID namespace, returns in the namespace's first process
// alone, with /proc showing the namespace. It must not have started a
// thread yet. Throws tools::Failure.
NamespaceKind enter_private_namespace();

const char *describe(NamespaceKind kind);

} // namespace lc::sim
