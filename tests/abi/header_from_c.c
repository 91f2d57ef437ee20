/* The public header compiles as C11 and the shared library links from C. */
#include "lens_correction.h"

#include <stdio.h>

static void on_update(void *user_data, uint32_t param_u, uint32_t count, const double *values, int32_t param_i1,
                      int32_t param_i2) {
    (void)user_data, (void)param_u, (void)count, (void)values, (void)param_i1, (void)param_i2;
}

int main(void) {
    CoefficientControlData control = {0, 1.0, 2.0, -2.0, 0.01};
    LensCorrectionUpdatedFunc func = on_update;
    int32_t x = 0, y = 0;
    (void)func;

    /* The inline layout helpers, with the header's two worked sizes. */
    if (lens_correction_table_columns(1920) != 61 || lens_correction_table_rows(1080) != 35 ||
        lens_correction_table_pitch(1920) != 64 || lens_correction_table_size(1920, 1080) != 17920 ||
        lens_correction_table_columns(1280) != 41 || lens_correction_table_rows(720) != 24 ||
        lens_correction_table_pitch(1280) != 44 || lens_correction_table_size(1280, 720) != 8448) {
        fprintf(stderr, "table layout helpers disagree with the documented sizes\n");
        return 1;
    }

    /* Before lens_correction_init there is no state to work on. */
    if (lens_correction_get_number_coefficients() != 0 || lens_correction_update() != -1 ||
        lens_correction_set_mode(1) != -1) {
        fprintf(stderr, "uninitialised library reports a state\n");
        return 1;
    }
    lens_correction_init_table(1920, 1080);
    lens_correction_calculate_lens_corrected_point_i(100, 200, &x, &y);
    if (x != 100 || y != 200) {
        fprintf(stderr, "uninitialised library moved a point\n");
        return 1;
    }
    /* The test's bus address leads nowhere. */
    if (lens_correction_client_set_init(1) != NULL || lens_correction_client_register_updated_callback(NULL, NULL)) {
        fprintf(stderr, "client calls succeeded without a bus\n");
        return 1;
    }
    lens_correction_client_set_free(NULL);
    lens_correction_free();
    return control.read_only;
}
