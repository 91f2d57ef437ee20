// The tools take the user's locale as GLib programs do, so that their
// arguments and GLib's conversions follow its character set; numbers stay
// in the C form, since what the tools print is read by programs too.
#pragma once

namespace lc::tools {

// Call first thing in main.
void use_the_users_locale();

} // namespace lc::tools
