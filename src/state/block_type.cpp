// The exported block-type query, with the state's ForceBdcOff.
#include "lens_correction.h"
#include "state/block_type_query.hpp"
#include "state/state.hpp"

extern "C" char *lens_correction_client_get_type(void) {
    return lc::query_block_type(lc::lens_state.force_bdc_off != 0).release();
}
