// The tools' door to the lens-correction service's contract, which the
// simulator serves and the client command calls: the methods and their
// signatures, the parameter record, the service's address, the bounds of a
// call and the last call's error.
#pragma once

#include "bus/bus_bounds.hpp"
#include "client/last_call_error.hpp"
#include "client/parameter_record.hpp"
#include "client/service_address.hpp"
#include "client/service_contract.hpp"
