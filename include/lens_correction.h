/*
 * liblens_correction: radial lens-distortion correction for the image
 * pipeline, in 32-bit fixed point, and a client of the camera's
 * lens-correction D-Bus service.
 *
 * Two families of functions:
 *  - lens_correction_*: work on one process-wide state loaded from the
 *    product's configuration file. Not thread-safe: use them from one
 *    thread, or serialise the calls.
 *  - lens_correction_client_*: talk to the "com.quib.LensCorrection"
 *    service on the system bus.
 *
 * Return codes are 0 for success and -1 for failure unless a function says
 * otherwise. Memory the library hands out is allocated with g_malloc and
 * freed by the caller with g_free; buffers passed in stay the caller's.
 */
#ifndef LENS_CORRECTION_H
#define LENS_CORRECTION_H

#include <stdint.h>

#if defined(__GNUC__)
#define LENS_CORRECTION_API __attribute__((visibility("default")))
#else
#define LENS_CORRECTION_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Control data of one coefficient, as read from the configuration. */
typedef struct CoefficientControlData {
    int read_only;        /* non-zero: the coefficient is not to be changed */
    double default_value; /* value restored by the reset to defaults */
    double max_value;     /* upper bound, included */
    double min_value;     /* lower bound, included */
    double resolution;    /* step size; informational only */
} CoefficientControlData;

/* Handle on the lens-correction service; opaque. */
typedef struct LensCorrectionClient LensCorrectionClient;

/* Receives one "LensCorrectionUpdated" signal. `values` holds `count`
 * doubles (NULL when count is 0), owned by the library and valid only
 * during the call. A callback must not register or end a registration. */
typedef void (*LensCorrectionUpdatedFunc)(void *user_data, uint32_t param_u, uint32_t count,
                                          const double *values, int32_t param_i1,
                                          int32_t param_i2);

/* One registration of an update callback; owned by the library from
 * registration until lens_correction_client_free_updated_callback. */
typedef struct LensCorrectionUpdatedCallback {
    struct LensCorrectionUpdatedCallback *next; /* next older registration */
    LensCorrectionUpdatedFunc func;
    void *user_data;
} LensCorrectionUpdatedCallback;

/* ---- Lifecycle ---------------------------------------------------------- */

/* Loads the product's configuration; 0 (also when already initialised) or -1. */
LENS_CORRECTION_API int lens_correction_init(void);
/* Reloads the configuration into the existing state; 0 or -1. */
LENS_CORRECTION_API int lens_correction_update(void);
/* Releases the coefficients and the configuration. Safe to call at any time. */
LENS_CORRECTION_API void lens_correction_free(void);

/* ---- Coefficients ------------------------------------------------------- */

/* Number of configured coefficients; 0 when not initialised. */
LENS_CORRECTION_API uint32_t lens_correction_get_number_coefficients(void);
/* Sets values[i] for coefficient indices[i] where allowed by the control
 * data and writes the configuration; -1 for a bad index or a failed write. */
LENS_CORRECTION_API int lens_correction_set_coefficients(uint32_t count, const uint32_t *indices,
                                     const double *values);
/* As lens_correction_set_coefficients for the automatic coefficients, which
 * are never written to the configuration; -1 for a bad index. */
LENS_CORRECTION_API int lens_correction_set_auto_coefficients(uint32_t count, const uint32_t *indices,
                                          const double *values);
/* Resets current and automatic coefficients to their defaults; returns 0. */
LENS_CORRECTION_API int lens_correction_set_default_coefficients(void);
/* Reads `count` current coefficients into `values` (caller's array);
 * indices NULL means 0 .. count-1. 0 or -1. */
LENS_CORRECTION_API int lens_correction_get_coefficients(uint32_t count, const uint32_t *indices, double *values);
/* As lens_correction_get_coefficients for the automatic coefficients. */
LENS_CORRECTION_API int lens_correction_get_auto_coefficients(uint32_t count, const uint32_t *indices,
                                          double *values);
/* Copies the control data into `records`, which must hold exactly one
 * element per coefficient; 0 or -1. */
LENS_CORRECTION_API int lens_correction_get_coefficient_control_data(CoefficientControlData *records, uint32_t count);

/* ---- Optical axis, alignment, mode, flags ------------------------------- */

/* Sets the optical axis in whole pixels and writes the configuration; 0
 * (also when the axis is read-only) or -1. */
LENS_CORRECTION_API int lens_correction_set_optical_axis(int32_t x, int32_t y, int32_t r);
/* Writes the optical axis, floored to whole pixels, through x and y. */
LENS_CORRECTION_API void lens_correction_get_optical_axis(int32_t *x, int32_t *y);
/* The configuration's "WriteOnlyFromSensorAnalysis" value. */
LENS_CORRECTION_API int32_t lens_correction_get_opt_axis_wo_sensor_analysis_status(void);
/* Writes 1 when alignment may be set, else 0; -1 for a NULL pointer. */
LENS_CORRECTION_API int lens_correction_get_alignment_support(uint32_t *support);
/* Sets the alignment, clamped to 0..1, and writes the configuration;
 * 0, -1, or -2 when alignment is not supported. */
LENS_CORRECTION_API int lens_correction_set_alignment(double alignment);
/* Writes the alignment through `alignment`; 0 or -1. */
LENS_CORRECTION_API int lens_correction_get_alignment(double *alignment);
/* The correction mode (0, 1 or 2). */
LENS_CORRECTION_API int32_t lens_correction_get_mode(void);
/* Sets the mode (below 3) and writes the configuration; 0 or -1. */
LENS_CORRECTION_API int lens_correction_set_mode(uint32_t mode);
/* Non-zero when image stabilisation should be disabled. */
LENS_CORRECTION_API int32_t lens_correction_should_disable_stabilization(void);

/* ---- Geometry ----------------------------------------------------------- */

/* Writes the corrected position of pixel (x, y) through out_x and out_y. */
LENS_CORRECTION_API void lens_correction_calculate_lens_corrected_point_i(int32_t x, int32_t y, int32_t *out_x,
                                                      int32_t *out_y);
/* Records the image size of the transformation table; returns 0. */
LENS_CORRECTION_API int32_t lens_correction_init_table(uint32_t width, uint32_t height);
/* Fills the caller's table (one 8-byte cell per grid point, rows of
 * pitch P cells) and, in mode 2, the four margins; 0 or -1. */
LENS_CORRECTION_API int32_t lens_correction_calculate_transformation_table(uint16_t *table, int32_t *top_margin,
                                                       int32_t *bottom_margin,
                                                       int32_t *left_margin,
                                                       int32_t *right_margin);
/* Writes the field of view of the corrected image, in degrees. */
LENS_CORRECTION_API void lens_correction_calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov,
                                                  double *out_vfov);
/* The scale that keeps the alignment radius in place for the given
 * coefficients (1.0 means no scaling). */
LENS_CORRECTION_API double lens_correction_calculate_crop_factor(double c1, double c2, double c3, double c4);

/* ---- Lens-correction service client ------------------------------------- */

/* The camera block type, or NULL; the caller frees it with g_free. */
LENS_CORRECTION_API char *lens_correction_client_get_type(void);

/* Creates a handle: synchronous != 0 makes blocking calls on the proxy, 0
 * waits on a private main context. NULL when no proxy can be made. */
LENS_CORRECTION_API LensCorrectionClient *lens_correction_client_set_init(int synchronous);
/* Releases a handle; NULL is ignored. */
LENS_CORRECTION_API void lens_correction_client_set_free(LensCorrectionClient *client);

/* "SetParameters": sends count, values (count doubles), param_i1, param_i2. */
LENS_CORRECTION_API int lens_correction_client_set_parameters(LensCorrectionClient *client, uint32_t count,
                                          const double *values, int32_t param_i1,
                                          int32_t param_i2);
/* "GetParameters": on success *values is a new array of *count doubles
 * (NULL when *count is 0) that the caller frees with g_free. */
LENS_CORRECTION_API int lens_correction_client_get_parameters(LensCorrectionClient *client, uint32_t *param_u,
                                          uint32_t *count, double **values, int32_t *param_i1,
                                          int32_t *param_i2);
/* "GetLensCorrection": as lens_correction_client_get_parameters. */
LENS_CORRECTION_API int lens_correction_client_get_lens_correction(LensCorrectionClient *client, uint32_t *param_u,
                                               uint32_t *count, double **values,
                                               int32_t *param_i1, int32_t *param_i2);
/* "SetCoefficients": values[i] for index indices[i]; -1 when count is 0. */
LENS_CORRECTION_API int lens_correction_client_set_coefficients(LensCorrectionClient *client, uint32_t count,
                                            const uint32_t *indices, const double *values);
/* "SetEnabled": sends 1 for any non-zero `enabled`, else 0. */
LENS_CORRECTION_API int lens_correction_client_set_enabled(LensCorrectionClient *client, int enabled);
/* "SetAutomatic": sends 1 for any non-zero `automatic`, else 0. */
LENS_CORRECTION_API int lens_correction_client_set_automatic(LensCorrectionClient *client, int automatic);
/* "SetMode": sends `mode` unchanged. */
LENS_CORRECTION_API int lens_correction_client_set_mode(LensCorrectionClient *client, int mode);
/* "SetAlignment": 0, -1, or 2 when the service reports
 * "com.quib.LensCorrection.Error.NotSupported". */
LENS_CORRECTION_API int lens_correction_client_set_alignment(LensCorrectionClient *client, double alignment);
/* "GetAlignment": writes the alignment through `alignment`. */
LENS_CORRECTION_API int lens_correction_client_get_alignment(LensCorrectionClient *client, double *alignment);
/* "GetAlignmentSupport": writes the support through `support`. */
LENS_CORRECTION_API int lens_correction_client_get_alignment_support(LensCorrectionClient *client,
                                                 uint32_t *support);
/* "ResetToDefaults". */
LENS_CORRECTION_API int lens_correction_client_set_defaults(LensCorrectionClient *client);

/* Registers `func` for "LensCorrectionUpdated"; the record stays the
 * library's until ended. NULL when func is NULL. Callbacks run in the main
 * context that was thread-default when the signal subscription was made. */
LENS_CORRECTION_API LensCorrectionUpdatedCallback *
lens_correction_client_register_updated_callback(LensCorrectionUpdatedFunc func, void *user_data);
/* Ends a registration and frees its record; unknown pointers (NULL
 * included) are ignored. */
LENS_CORRECTION_API void lens_correction_client_free_updated_callback(LensCorrectionUpdatedCallback *callback);

#ifdef __cplusplus
}
#endif

#endif /* LENS_CORRECTION_H */
