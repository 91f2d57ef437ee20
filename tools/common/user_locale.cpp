/*
 * Takes the environment's locale, then resets LC_NUMERIC, which LC_ALL also sets.
 */
#include "common/user_locale.hpp"

#include <clocale>

namespace lc::tools {

void use_the_users_locale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace lc::tools
