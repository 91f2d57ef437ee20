// The ownership handles, which the tools share with the library as they
// are.
#pragma once

#include "base/handle.hpp"
