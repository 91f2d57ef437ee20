/* The public header compiles as C11 and the shared library links from C. */
#include "lens_correction.h"

#include <stdio.h>

int main(void) {
    CoefficientControlData control = {0, 1.0, 2.0, -2.0, 0.01};
    LensCorrectionUpdatedFunc func = NULL;
    LensCorrectionClient *client = NULL;
    (void)func;
    (void)client;

    /* Before lens_correction_init there is no state to work on. */
    if (lens_correction_get_number_coefficients() != 0 || lens_correction_update() != -1) {
        fprintf(stderr, "uninitialised library reports a state\n");
        return 1;
    }
    lens_correction_free();
    return control.read_only;
}
