/* A function the extended copy of the library exports besides the others. */
#include "lens_correction.h"

LENS_CORRECTION_API int lens_correction_abi_check_addition(void);

LENS_CORRECTION_API int lens_correction_abi_check_addition(void) { return 0; }
