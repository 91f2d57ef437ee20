#include "state/state.hpp"

// Clang before 15 cannot evaluate libstdc++'s std::string constructor in a
// constant initializer (the fuzz build's compiler); GCC's build still checks
// that the state needs no initialization at run time.
#if defined(__clang__) && __clang_major__ < 15
#define LC_STATE_CONSTINIT
#else
#define LC_STATE_CONSTINIT constinit
#endif

namespace lc {

LC_STATE_CONSTINIT LensCorrectionState lens_state;

} // namespace lc
