/**
 * @file lens_correction.h
 * @brief Radial lens-distortion correction for the camera's image pipeline,
 * in 32-bit fixed point, and a client of the camera's lens-correction
 * D-Bus service.
 *
 * Link with `pkg-config --cflags --libs lens_correction`. The header
 * compiles as C (C99 or later) and as C++; every function has C linkage
 * and carries the symbol version "VERS_1.2", or "VERS_1.3" and "VERS_1.4"
 * for those marked "@since 1.3" and "@since 1.4".
 *
 * @section families Two families
 *
 * - `lens_correction_*` works on one process-wide state: the parameters of
 *   the product's configuration file (coefficients, optical axis,
 *   alignment, mode, control flags), loaded by lens_correction_init() and
 *   written back after every change. It computes the transformation table
 *   for the hardware dewarp block, single corrected points, the corrected
 *   field of view and crop factors. See @ref lifecycle, @ref coefficients,
 *   @ref parameters and @ref geometry.
 * - `lens_correction_client_*` talks to the "com.quib.LensCorrection"
 *   service on the system bus and delivers its "LensCorrectionUpdated"
 *   signal to registered callbacks. It shares no state with the first
 *   family. See @ref client and @ref updates.
 *
 * @section order Calling order
 *
 * lens_correction_init() first; lens_correction_init_table() with the image
 * size before any table, corrected point, field of view or crop factor, and
 * before lens_correction_set_optical_axis() (which tests the axis against
 * that size); the parameter and geometry functions in between;
 * lens_correction_free() last. A lens_correction_init() after
 * lens_correction_free() starts over.
 *
 * A whole camera process on a GLib main loop (init, table, the automatic
 * coefficients fed as the lens control does, an update callback that
 * reloads and recomputes, a clean end) is shipped with the development
 * files as examples/camera_process.c (on Debian
 * /usr/share/doc/liblens-correction-dev/examples/camera_process.c).
 *
 * @section conventions Conventions
 *
 * - Return codes: 0 for success and -1 for failure unless a function says
 *   otherwise. No error object crosses the interface; the reason of a
 *   failure is logged (see below).
 * - Units: pixel positions are whole pixels (int32_t) with (0, 0) the top
 *   left pixel, x to the right and y downwards; angles are degrees;
 *   coefficients, alignment and crop factors are plain numbers.
 * - Memory: what the library hands out is allocated with g_malloc() and
 *   freed by the caller with g_free(); buffers and arrays the caller passes
 *   in stay the caller's and are never kept after the call.
 * - Configuration: one key file per product, under
 *   "/etc/lens_correction/<product number>/<product name>.conf"; no
 *   environment variable or option changes what the library reads.
 * - The library keeps no threads of its own; GLib does: the first use of
 *   the system bus (lens_correction_init() or the first client call)
 *   starts GLib's worker threads ("gmain", "gdbus" and "pool"), so that a
 *   process of one thread has four after lens_correction_init(), until it
 *   ends. While it connects, the library asks GLib for the process's
 *   shared connection on a short-lived thread, "lc-system-bus", so that a
 *   bus that stalls cannot hold the caller past the connect's bound; the
 *   thread ends with that request.
 *
 * @section logging Messages
 *
 * Every diagnostic goes to syslog(3) with the process's default facility
 * and identity (openlog(3) of the application applies): LOG_ERR for
 * failures, LOG_WARNING for a missing coefficient key, a value a setter
 * skipped, a lost bus connection, a table position that its word cannot
 * hold and mode-2 geometry with automatic coefficients never set, LOG_INFO
 * for informational messages. Every failure logs its reason in one line. Messages of a named
 * step begin with that step's name and ": ". On a camera they are in the
 * system log (`journalctl -t <program>` or `/var/log/syslog`); the
 * `lens-correction` tool shows its own on standard error, and
 * `lens-correction-sim --exec` shows those of the program it runs.
 *
 * @section blocking Blocking
 *
 * lens_correction_init(), lens_correction_update() and every function that
 * writes the configuration look up the product on the system bus, each
 * lookup for at most 25 s (connecting included); lens_correction_init() also
 * asks for the camera block type (lens_correction_client_get_type()), and
 * all its lookups together take at most 25 s. The client's handles, calls
 * and registrations block for at most 10 s each, connecting included. The
 * bounds hold also against a bus daemon that accepts a connection and then
 * answers nothing. A write of the configuration waits at most 5 s for
 * another writer of it (see @ref lens_correction_update). Nothing else
 * blocks.
 *
 * @section threads Threads
 *
 * The `lens_correction_*` state has no lock: use that family from one
 * thread, or serialise the calls. Neither have the values the geometry
 * keeps beside it for the process (the limit of the model, the last crop
 * factor, which warnings were given): a computation that only reads the
 * state is not thread-safe either. The client family may be used from any
 * thread under the rules given with each function.
 *
 * @section table Transformation table
 *
 * The table holds, for a grid over a width × height image, the position the
 * distortion model maps each grid point to. With
 * `nx = ceil(width / 32)` and `ny = ceil(height / 32)`:
 *
 * - grid points every 32 pixels from (0, 0): columns x = 0, 32, …, 32·nx
 *   (`nx + 1` columns) and rows y = 0, 32, …, 32·ny (`ny + 1` rows); the
 *   last column and row lie at or beyond the right and bottom edges, so a
 *   width that is a multiple of 32 still gets a column at x = width;
 * - a cell is 8 bytes, four uint16_t words: word 0 the mapped x, word 1 the
 *   mapped y, words 2 and 3 never written;
 * - the row pitch P, in cells, is nx + 2 rounded up to a multiple of 4,
 *   that is `(nx + 5) & ~3`;
 * - the grid point (x, y) is in cell `(y / 32)·P + 1 + x / 32`: cell 0 of
 *   every row and the cells after the last column are never written;
 * - the buffer holds `(ny + 1)·P` cells, `(ny + 1)·P·8` bytes.
 *
 * Worked sizes: 1920 × 1080 gives nx = 60, ny = 34, 61 columns, 35 rows,
 * P = 64 and 35·64·8 = 17920 bytes; 1280 × 720 gives nx = 40, ny = 23,
 * 41 columns, 24 rows, P = 44 and 24·44·8 = 8448 bytes.
 *
 * lens_correction_table_columns(), lens_correction_table_rows(),
 * lens_correction_table_pitch() and lens_correction_table_size() compute
 * these; they are inline and add nothing to the library's exports.
 *
 * A word is the mapped whole-pixel position shifted left by the
 * configuration's "HWFracBits" (the dewarp block's fixed-point format) and
 * truncated to 16 bits, negative positions (beyond the top or left edge) in
 * two's complement; its fractional bits are always 0. Words are in the
 * machine's byte order. A word so holds −2^(15 − HWFracBits) to
 * 2^(15 − HWFracBits) − 1 pixels (−2048 to 2047 at 4, enough for 1920 ×
 * 1080; 3840 × 2160 needs 3 or fewer): a position beyond is stored wrapped,
 * as the format makes it, and the table logs one warning (LOG_WARNING)
 * naming the first grid point that does not fit.
 *
 * @section model The model, the table and the corrected point
 *
 * The model maps a pixel p to m(p) = a + k(r)·(p − a), with a the optical
 * axis, r the distance |p − a| in units of half the smaller image side and
 * k(r) = C1 + C2·r + C3·r² + C4·r³ from the first four coefficients (mode 2
 * uses the automatic coefficients and a crop-factor scale). Once pixel
 * (0, 0) has been evaluated, k is limited by G, the reciprocal of k there:
 * where k exceeds G the factor is k·G, so that the corner keeps its place.
 *
 * The table stores m(p) for each grid point. The corrected point
 * (lens_correction_calculate_lens_corrected_point_i()) is the reflection
 * 2p − m(p): the point moved by the model's displacement in the opposite
 * direction, so at the same pixel it differs from the table's entry.
 */
#ifndef LENS_CORRECTION_H
#define LENS_CORRECTION_H

#include <stddef.h>
#include <stdint.h>

/** @brief Major version of the library this header belongs to. @since 1.2 */
#define LENS_CORRECTION_VERSION_MAJOR 1
/** @brief Minor version of the library this header belongs to. @since 1.2 */
#define LENS_CORRECTION_VERSION_MINOR 4
/** @brief Micro version of the library this header belongs to. @since 1.2 */
#define LENS_CORRECTION_VERSION_MICRO 0
/** @brief The version as a string, "major.minor.micro". @since 1.2 */
#define LENS_CORRECTION_VERSION "1.4.0"

/** @cond internal */
#if defined(__GNUC__)
#define LENS_CORRECTION_API __attribute__((visibility("default")))
#else
#define LENS_CORRECTION_API
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @brief Control data of one coefficient, as the configuration gives it
 * (group "CoefficientControlData.c<i>").
 *
 * The setters of @ref coefficients enforce @c read_only, @c min_value and
 * @c max_value; lens_correction_set_default_coefficients() uses
 * @c default_value.
 *
 * @since 1.2
 */
typedef struct CoefficientControlData {
    int read_only;        /**< Non-zero: the coefficient is not to be changed ("ReadOnly"). */
    double default_value; /**< Value restored by lens_correction_set_default_coefficients() ("DefaultValue"). */
    double max_value;     /**< Upper bound, included ("Max"). */
    double min_value;     /**< Lower bound, included ("Min"). */
    double resolution;    /**< Step size ("Resolution"); informational only. */
} CoefficientControlData;

/**
 * @brief Handle on the lens-correction service; opaque.
 *
 * Made by lens_correction_client_set_init(), released by
 * lens_correction_client_set_free().
 *
 * @since 1.2
 */
typedef struct LensCorrectionClient LensCorrectionClient;

/**
 * @brief Receives one "LensCorrectionUpdated" signal of the service.
 *
 * The arguments are the signal's parameter record, whose fields the
 * service defines; the camera's service sends these:
 *
 * @param user_data    the pointer given at registration
 * @param mode         the correction mode (record field 1)
 * @param count        number of doubles in @p coefficients
 * @param coefficients @p count coefficients, c1 first; NULL when @p count
 *                     is 0; owned by the library and valid only during the
 *                     call: copy what you need
 * @param axis_x       the optical axis's x in whole pixels (field 4)
 * @param axis_y       the optical axis's y in whole pixels (field 5)
 *
 * A callback runs with no lock of the library held: it may register
 * callbacks and end registrations, its own included. An update goes to the
 * registrations as they were when it arrived: one ended before its turn
 * in that update is skipped, one made during the update first receives the
 * next update. A callback should return quickly, since the other callbacks
 * of the update wait for it.
 *
 * A callback runs in a main context of the application (see @ref updates),
 * which waits as long as the callback takes: lens_correction_update(),
 * called from a callback to reload the configuration, looks the product up
 * on the system bus and may block it for up to 25 s.
 *
 * @since 1.2
 */
typedef void (*LensCorrectionUpdatedFunc)(void *user_data, uint32_t mode, uint32_t count, const double *coefficients,
                                          int32_t axis_x, int32_t axis_y);

/**
 * @brief One registration of an update callback.
 *
 * Owned by the library from lens_correction_client_register_updated_callback()
 * until lens_correction_client_free_updated_callback(); the caller only
 * keeps the pointer and must not change or free the record.
 *
 * @since 1.2
 */
typedef struct LensCorrectionUpdatedCallback {
    struct LensCorrectionUpdatedCallback *next; /**< Next older registration; the library's. */
    LensCorrectionUpdatedFunc func;             /**< The callback. */
    void *user_data;                            /**< Handed to @c func unchanged. */
} LensCorrectionUpdatedCallback;

/**
 * @defgroup lifecycle Lifecycle
 * @brief Loading, reloading and releasing the process-wide state.
 *
 * Not thread-safe, like the whole `lens_correction_*` family: call from one
 * thread or serialise.
 * @{
 */

/**
 * @brief Loads the product's configuration into the process-wide state.
 *
 * Asks the image-control service for the camera block type (which decides
 * whether alignment is supported), locates the configuration from the
 * product number (the firmware's "/usr/share/product-info/product_info.conf")
 * and the product name (the device-information service), and loads it. At
 * the first start of a unit (the configuration says "SensorAnalysisRead"
 * 0) the optical axis recorded by the sensor analysis
 * ("/lib/persistent/usr/share/sensor_analysis/cfe.dat") replaces the
 * configured one and the configuration is written back.
 *
 * @retval 0  loaded, or already initialised (nothing is reloaded then)
 * @retval -1 the configuration could not be located or loaded; the state
 *            stays uninitialised
 *
 * @par Logs
 * "Failed to read lens correction configuration file" (LOG_ERR) on
 * failure, after the step that failed has logged its reason (for example
 * "get_configuration_file_name: ..." or "Failed to load key file. Reason:
 * ..."); the block-type query logs at LOG_INFO when the service is absent;
 * "Could not read Cfe file" (LOG_INFO) when a first start finds no
 * sensor-analysis file, which does not fail the start.
 * @par Blocking
 * On the system bus: the block-type query and the product-name
 * lookups, at most 25 s in all (connecting included).
 * @par Threads and main contexts
 * Not thread-safe. Its first use of the system bus starts GLib's worker
 * threads ("gmain", "gdbus" and "pool"): a process of one thread has four
 * after it, until it ends.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_init(void);

/**
 * @brief Reloads the configuration into the existing state.
 *
 * The load is not transactional: when it fails part-way, the groups read
 * before the failure keep their new values. The table size of
 * lens_correction_init_table() is kept.
 *
 * Every function that writes the configuration writes only the keys whose
 * value this process changed since its last load or write, into the file
 * as it is on disk at that moment, under a lock that every writer of the
 * file takes (the `lens-correction` tool included): what another writer
 * changed meanwhile stays on disk. The process keeps its own values until
 * this function reloads the file: a change made by another writer reaches
 * its computations only then.
 *
 * @retval 0  reloaded
 * @retval -1 not initialised, or the load failed
 *
 * The automatic coefficients are kept; a reload counts as a new
 * configuration for the warning of mode 2 (see @ref coefficients).
 *
 * @par Logs
 * The reason of a failed load (LOG_ERR), as for lens_correction_init();
 * "lens_correction_update: the library is not initialised (...)" before
 * any lens_correction_init().
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_update(void);

/**
 * @brief Releases the coefficients and the configuration.
 *
 * Safe to call at any time, also when not initialised. The table size and
 * the other parameters keep their values until the next load.
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_free(void);

/** @} */

/**
 * @defgroup coefficients Coefficients
 * @brief The distortion coefficients and their control data.
 *
 * Coefficient i (counted from 0) is the configuration's key "c<i+1>"; the
 * model uses the first four. Each coefficient has a current value, stored
 * in the configuration, and an automatic value, used in mode 2 and never
 * stored (0 until set).
 *
 * The automatic values come from the camera's lens control, at run time:
 * after every lens_correction_init() (which starts them at 0 again) it sets
 * them with lens_correction_set_auto_coefficients() before mode 2 is
 * computed, and again whenever its values change. Until then mode 2 uses
 * all 0, which the model takes as k = 1: a table that corrects nothing, and
 * margins of 0. The first table, corrected point or field of view that
 * meets this after a load logs "<function>: mode 2 computes with the
 * automatic coefficients, which nothing has set in this process: ..."
 * (LOG_WARNING), once for each load. Values are held in the configuration's fixed point
 * ("MathFracBits" fractional bits), so what is read back is the nearest
 * representable value.
 *
 * Not thread-safe, like the whole `lens_correction_*` family.
 * @{
 */

/**
 * @brief The number of configured coefficients ("NbrCoeffs").
 *
 * @return the number, 0 when not initialised
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API uint32_t lens_correction_get_number_coefficients(void);

/**
 * @brief Sets current coefficients and writes the configuration.
 *
 * Each values[i] is stored for coefficient indices[i] when the control data
 * allows it (not read-only, within min_value … max_value); a value that is
 * not allowed is skipped without an error. A changed value resets the limit
 * the model takes from pixel (0, 0).
 *
 * @param count   number of elements of @p indices and @p values; 0 changes
 *                nothing (the configuration is still written)
 * @param indices @p count coefficient indices, each below
 *                lens_correction_get_number_coefficients(); the caller's
 * @param values  @p count new values; the caller's
 *
 * @retval 0  stored as far as allowed, and the configuration written
 * @retval -1 not initialised, a NULL array, an index out of range (nothing
 *            is stored then), or the configuration could not be written
 *            (the values are stored nevertheless)
 *
 * @par Logs
 * One line for each skipped value (LOG_WARNING),
 * "lens_correction_set_coefficients: cN=V skipped: it is outside its range
 * [MIN, MAX]" or "...: it is read-only"; for a failure its reason
 * (LOG_ERR): not initialised, "coefficient index I is not below the N
 * coefficients of the configuration", or a failed write
 * ("write_configuration_file: ...").
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_coefficients(uint32_t count, const uint32_t *indices, const double *values);

/**
 * @brief Sets automatic coefficients, the set mode 2 uses.
 *
 * As lens_correction_set_coefficients(), but the automatic values are never
 * written to the configuration.
 *
 * @param count   number of elements of @p indices and @p values (0: nothing)
 * @param indices @p count coefficient indices; the caller's
 * @param values  @p count new values; the caller's
 *
 * @retval 0  stored as far as the control data allows
 * @retval -1 not initialised, a NULL array or an index out of range
 *            (nothing is stored then)
 *
 * A value taken counts as set for the warning of mode 2 (see
 * @ref coefficients), also when it equals the one held.
 *
 * @par Logs
 * One line for each skipped value (LOG_WARNING), as for
 * lens_correction_set_coefficients(); the reason of a failure (LOG_ERR).
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_auto_coefficients(uint32_t count, const uint32_t *indices,
                                                              const double *values);

/**
 * @brief Resets current and automatic coefficients to their defaults.
 *
 * Both take the control data's @c default_value; the configuration is
 * written.
 *
 * @retval 0  reset (also when the write failed)
 * @retval -1 not initialised
 *
 * @par Logs
 * "lens_correction_set_default_coefficients: the library is not
 * initialised (...)" (LOG_ERR); a failed write (LOG_ERR).
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_default_coefficients(void);

/**
 * @brief Reads current coefficients.
 *
 * @param count   number of values to read, 1 up to
 *                lens_correction_get_number_coefficients()
 * @param indices @p count coefficient indices, or NULL for 0 … count − 1;
 *                the caller's
 * @param values  the caller's array of @p count doubles, filled on success
 *
 * @retval 0  @p values filled
 * @retval -1 @p count 0 or too large, @p values NULL, or an index out of
 *            range; nothing is written
 *
 * @par Logs
 * The reason of a failure (LOG_ERR), for example
 * "lens_correction_get_coefficients: count 5 is more than the 4
 * coefficients of the configuration".
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_get_coefficients(uint32_t count, const uint32_t *indices, double *values);

/**
 * @brief Reads automatic coefficients.
 *
 * @param count   number of values to read, 1 up to
 *                lens_correction_get_number_coefficients()
 * @param indices @p count coefficient indices, or NULL for 0 … count − 1;
 *                the caller's
 * @param values  the caller's array of @p count doubles, filled on success
 *
 * @retval 0  @p values filled
 * @retval -1 as for lens_correction_get_coefficients()
 *
 * @par Logs
 * The reason of a failure (LOG_ERR), as for
 * lens_correction_get_coefficients().
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_get_auto_coefficients(uint32_t count, const uint32_t *indices, double *values);

/**
 * @brief Copies the control data of every coefficient.
 *
 * @param records the caller's array of @p count records, filled on success
 * @param count   must equal lens_correction_get_number_coefficients()
 *
 * @retval 0  @p records filled (nothing to fill when @p count is 0)
 * @retval -1 @p count differs from the number of coefficients, or
 *            @p records is NULL
 *
 * @par Logs
 * "Coefficient control data-array must contain one element per
 * coefficient" (LOG_ERR) for a wrong @p count.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_get_coefficient_control_data(CoefficientControlData *records, uint32_t count);

/** @} */

/**
 * @defgroup parameters Optical axis, alignment, mode and flags
 * @brief The other parameters of the configuration.
 *
 * Not thread-safe, like the whole `lens_correction_*` family.
 * @{
 */

/**
 * @brief Sets the optical axis and writes the configuration.
 *
 * When the configuration's sensor-analysis values are offsets
 * ("CfeValuesAreOffsets"), the configured offsets are added to the three
 * values before they are stored.
 *
 * The range test uses the image size of lens_correction_init_table(): x must
 * lie in 1 … width − 1 and y in 1 … height − 1. Before any
 * lens_correction_init_table() (size 0 × 0) every positive position passes,
 * so record the size first.
 *
 * @param x the axis's column, whole pixels
 * @param y the axis's row, whole pixels
 * @param r the radius, whole pixels (stored, not used by the model); 0 or
 *          more once the sensor-analysis offset is added
 *
 * @retval 0  stored and written; also when the optical axis is read-only
 *            ("ReadOnly" of the group "OpticalAxis"), in which case nothing
 *            changes
 * @retval -1 not initialised, a position out of range, a negative radius,
 *            or the write failed
 *
 * @par Logs
 * "lens_correction_set_optical_axis: optical axis set to XxY:R"
 * (LOG_INFO) when it is set; "lens_correction_set_optical_axis: XxY:R
 * skipped: the optical axis is read-only" (LOG_WARNING);
 * "lens_correction_set_optical_axis: incorrect optical axis values"
 * (LOG_ERR) when refused; not initialised or a failed write (LOG_ERR).
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_optical_axis(int32_t x, int32_t y, int32_t r);

/**
 * @brief Reads the optical axis.
 *
 * @param[out] x the axis's column, floored to whole pixels
 * @param[out] y the axis's row, floored to whole pixels
 *
 * Nothing is written when either pointer is NULL.
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_get_optical_axis(int32_t *x, int32_t *y);

/**
 * @brief The configuration's "WriteOnlyFromSensorAnalysis" value.
 *
 * @return the value, 0 when the key is absent
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int32_t lens_correction_get_opt_axis_wo_sensor_analysis_status(void);

/**
 * @brief Whether alignment may be set.
 *
 * Alignment is supported when the camera block type is one the library
 * knows and the configuration does not say "AlignmentSupport=false".
 *
 * @param[out] support 1 when supported, else 0
 *
 * @retval 0  @p support written
 * @retval -1 @p support is NULL
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_get_alignment_support(uint32_t *support);

/**
 * @brief Sets the alignment and writes the configuration.
 *
 * The alignment weighs the distance the crop factor keeps in place between
 * the top edge (0) and the left edge (1).
 *
 * @param alignment the new value, clamped to 0 … 1; NaN is refused
 *
 * @retval 0  stored and written
 * @retval -1 not initialised, NaN, or the write failed
 * @retval -2 alignment is not supported (lens_correction_get_alignment_support())
 *
 * @par Logs
 * The reason of a failure (LOG_ERR): not initialised,
 * "lens_correction_set_alignment: alignment is not supported on this
 * camera", "lens_correction_set_alignment: NaN is no alignment (0 to 1)",
 * or a failed write.
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_alignment(double alignment);

/**
 * @brief Reads the alignment.
 *
 * @param[out] alignment the value, 0 … 1
 *
 * @retval 0  @p alignment written
 * @retval -1 @p alignment is NULL
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_get_alignment(double *alignment);

/**
 * @brief The correction mode.
 *
 * Mode 0 and 1 use the current coefficients; mode 2 the automatic ones with
 * the crop-factor scale, and it reports edge margins with the table.
 *
 * @return the configured mode; 0, 1 or 2 when set through
 * lens_correction_set_mode(), the configuration's value as it is otherwise
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int32_t lens_correction_get_mode(void);

/**
 * @brief Sets the correction mode and writes the configuration.
 *
 * @param mode 0, 1 or 2
 *
 * @retval 0  stored and written
 * @retval -1 not initialised, @p mode 3 or more, or the write failed
 *
 * @par Logs
 * The reason of a failure (LOG_ERR): not initialised,
 * "lens_correction_set_mode: mode M is not 0, 1 or 2", or a failed write.
 * @par Blocking
 * On the system bus while it locates the file (up to 25 s).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_set_mode(uint32_t mode);

/**
 * @brief Whether image stabilisation should be disabled.
 *
 * @return the configuration's "DisableImageStabilization" (1 when the key is
 * absent); non-zero means disable
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int32_t lens_correction_should_disable_stabilization(void);

/** @} */

/**
 * @defgroup geometry Geometry
 * @brief The transformation table, corrected points, field of view and
 * crop factor.
 *
 * All of them need the image size of lens_correction_init_table(). They
 * read the state, and they share one process-wide limit of the model (see
 * the file's description): taken from k at pixel (0, 0) whenever that pixel
 * is evaluated (every table, the corrected point of (0, 0), the mode-2
 * field of view), and cleared only when lens_correction_set_coefficients()
 * or lens_correction_set_auto_coefficients() changes a value (not by a
 * reload, a reset to defaults, or a change of axis, alignment or mode). A
 * corrected point therefore depends on whether, and with which parameters,
 * pixel (0, 0) was evaluated since the last change: compute the table (or
 * the point (0, 0)) first to get points that agree with it. With the
 * sample camera, pixel (1230, 540) corrects to (1223, 540) before any table
 * and to (1304, 541) after one.
 *
 * Not thread-safe, like the whole `lens_correction_*` family.
 * @{
 */

/**
 * @brief Number of grid columns of a table for an image @p width pixels
 * wide: ceil(width / 32) + 1.
 *
 * @param width image width, pixels
 * @return the columns; 61 for 1920, 41 for 1280
 * @since 1.2
 */
static inline uint32_t lens_correction_table_columns(uint32_t width) {
    return width / 32u + (width % 32u != 0u ? 1u : 0u) + 1u;
}

/**
 * @brief Number of grid rows of a table for an image @p height pixels
 * high: ceil(height / 32) + 1.
 *
 * @param height image height, pixels
 * @return the rows; 35 for 1080, 24 for 720
 * @since 1.2
 */
static inline uint32_t lens_correction_table_rows(uint32_t height) {
    return height / 32u + (height % 32u != 0u ? 1u : 0u) + 1u;
}

/**
 * @brief Row pitch of a table, in 8-byte cells, for an image @p width
 * pixels wide: ceil(width / 32) + 2 rounded up to a multiple of 4.
 *
 * Row j (y = 32·j) starts at cell j·pitch; its grid point in column i
 * (x = 32·i) is cell j·pitch + 1 + i, that is the uint16_t words
 * 4·(j·pitch + 1 + i) (x) and 4·(j·pitch + 1 + i) + 1 (y) of the table.
 *
 * @param width image width, pixels
 * @return the pitch in cells; 64 for 1920, 44 for 1280
 * @since 1.2
 */
static inline uint32_t lens_correction_table_pitch(uint32_t width) {
    return (lens_correction_table_columns(width) + 4u) & ~3u;
}

/**
 * @brief Size in bytes of the buffer that
 * lens_correction_calculate_transformation_table() fills for a
 * @p width × @p height image: rows × pitch × 8.
 *
 * Exact for sides up to 65535 pixels, also where size_t has 32 bits.
 *
 * @param width  image width, pixels
 * @param height image height, pixels
 * @return the size; 17920 for 1920 × 1080, 8448 for 1280 × 720
 * @since 1.2
 */
static inline size_t lens_correction_table_size(uint32_t width, uint32_t height) {
    const size_t rows = lens_correction_table_rows(height);
    return rows * lens_correction_table_pitch(width) * 8u;
}

/**
 * @brief Writes the corrected position of one pixel.
 *
 * The corrected point is the reflection 2p − m(p) of the model's mapping
 * m (see the file's description): the pixel moved by the model's
 * displacement in the opposite direction. It is not the table's entry for
 * the same pixel, which is m(p). The model's result is floored to whole
 * pixels; the reflection adds no rounding. It depends on the limit taken at
 * pixel (0, 0) (see @ref geometry). Before lens_correction_init_table(),
 * without coefficients, or for an image size whose far edge does not fit
 * the configuration's fixed point (lens_correction_init_table() warns of
 * it) the position comes back unchanged.
 *
 * @param x        the pixel's column, whole pixels
 * @param y        the pixel's row, whole pixels
 * @param[out] out_x the corrected column, whole pixels
 * @param[out] out_y the corrected row, whole pixels
 *
 * In mode 2 every call runs the crop-factor iteration first (up to 100
 * steps).
 *
 * @par Logs
 * "lens_correction_calculate_lens_corrected_point_i: Received
 * Null-pointer as input values" (LOG_ERR) when an output pointer is NULL;
 * nothing is written then. In mode 2 with automatic coefficients never set
 * since the load, the warning described in @ref coefficients (LOG_WARNING,
 * once for each load).
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_calculate_lens_corrected_point_i(int32_t x, int32_t y, int32_t *out_x,
                                                                          int32_t *out_y);

/**
 * @brief Records the image size that the geometry works on.
 *
 * Sets the table's size and the model's unit of distance, half the smaller
 * side. Call it after lens_correction_init() and whenever the size changes;
 * it may be called at any time, and a reload keeps it.
 *
 * @param width  image width, pixels
 * @param height image height, pixels
 * @return 0 always; no size is refused (0 makes the next table fail)
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int32_t lens_correction_init_table(uint32_t width, uint32_t height);

/**
 * @brief Fills the caller's transformation table and, in mode 2, the edge
 * margins.
 *
 * The table's layout and word format are in the file's description; use
 * lens_correction_table_size() for the buffer. Every grid point of the size
 * given to lens_correction_init_table() is written; cell 0 of each row, the
 * cells after the last column and words 2 and 3 of every cell keep what the
 * buffer held. Every table takes the model's limit at pixel (0, 0) anew.
 *
 * In mode 2 the margins tell how far the mapped images of the four points
 * where the optical axis's row and column meet the image edges lie outside
 * the image, in whole pixels: @p top_margin and @p left_margin are never
 * negative (0 when the point lies inside), @p bottom_margin and
 * @p right_margin are negative when it lies inside. They are written before
 * the optical axis is tested, so also when the table is then refused. Modes
 * 0 and 1 leave them untouched, and they may be NULL then.
 *
 * @param[out] table         the caller's buffer of at least
 *                           lens_correction_table_size() bytes, suitably
 *                           aligned for uint16_t
 * @param[out] top_margin    mode 2: pixels beyond the top edge
 * @param[out] bottom_margin mode 2: pixels beyond the bottom edge
 * @param[out] left_margin   mode 2: pixels beyond the left edge
 * @param[out] right_margin  mode 2: pixels beyond the right edge
 *
 * In mode 2 the margins come from the same limit as the words: the one
 * this table's pixel (0, 0) sets. Two identical calls give identical
 * margins, whatever was computed before.
 *
 * @retval 0  the table was filled and every mapped position fits its
 *            16-bit word
 * @retval -1 a mapped position does not fit its signed 16-bit word with
 *            the configuration's fractional bits
 *            (lens_correction_get_hw_frac_bits()): the table is filled all
 *            the same, that word holding the position wrapped as the
 *            format makes it, so a caller that wants the words has them;
 *            or @p table NULL (or a margin NULL in mode 2); no image size
 *            recorded (the margins are not written then); or an optical
 *            axis or unit of distance of 1 pixel or less (the table is not
 *            touched in these cases).
 *
 * @par Logs
 * "calculate_transformation_table_value: optical axis (X, Y) length R"
 * (LOG_ERR) when refused; "calculate_transformation_table_value: Received
 * Null-pointer as input values" (LOG_ERR) for a NULL output; for a table
 * whose positions do not all fit their words,
 * "calculate_transformation_table_value: grid point (X, Y) is mapped to
 * (MX, MY), outside the positions a 16-bit table word holds with HWFracBits
 * H (LOW .. HIGH pixels): its words wrap" (LOG_WARNING), naming the first
 * such grid point, once for each configuration and size (not at every
 * call while they stay the same). In mode 2 with automatic coefficients
 * never set since the load, the warning described in @ref coefficients
 * (LOG_WARNING, once for each load).
 * @par Environment
 * LC_TABLE_KERNEL, for diagnosis and benchmarks, names the kernel that
 * computes the table: "auto" (the fastest this build and processor run,
 * also when the variable is not set), "scalar", "sse4.2", "avx2" (x86-64)
 * or "neon" (AArch64, and 32-bit ARM where the processor has NEON). Every
 * kernel writes the same words; formats that the kernels do not cover
 * (MathFracBits above HWFracBits + 16, or HWFracBits above MathFracBits)
 * are computed step by step whatever is asked. The variable is read at the
 * first table of the process, which then logs once, when it is set, which
 * kernel it uses and why, as
 * "calculate_transformation_table_value: LC_TABLE_KERNEL=NAME: ..."
 * (LOG_INFO); an unknown name, or one whose kernel this build or processor
 * lacks, falls back to "auto" and the message says so.
 * @par Blocking
 * No; in mode 2 the crop-factor iteration runs at most twice per table
 * (its result is remembered while its inputs stay the same). The first
 * table of a configuration whose words wrap evaluates the grid once more to
 * name the first grid point in its warning.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API int32_t lens_correction_calculate_transformation_table(uint16_t *table, int32_t *top_margin,
                                                                           int32_t *bottom_margin, int32_t *left_margin,
                                                                           int32_t *right_margin);

/**
 * @brief Writes the field of view of the corrected image.
 *
 * Only mode 2 changes the values: the correction moves the points where the
 * optical axis's row meets the left edge and its column meets the top edge,
 * and each angle shrinks by the share of the half-width or half-height that
 * the point moved inwards. Mode 0 copies the inputs; mode 1 also copies
 * them and logs that it is not implemented.
 *
 * @param hfov           the lens's horizontal field of view, degrees
 * @param vfov           the lens's vertical field of view, degrees
 * @param[out] out_hfov  the corrected horizontal field of view, degrees
 * @param[out] out_vfov  the corrected vertical field of view, degrees
 *
 * @par Logs
 * "lens_correction_calculate_lens_corrected_fov: Received Null-pointer
 * as input values" (LOG_ERR) when an output pointer is NULL (nothing is
 * written then); "calculate_lens_corrected_fov: Not implemented for mode N"
 * (LOG_ERR) in modes other than 0 and 2. In mode 2 with automatic
 * coefficients never set since the load, the warning described in
 * @ref coefficients (LOG_WARNING, once for each load).
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_calculate_lens_corrected_fov(double hfov, double vfov, double *out_hfov,
                                                                      double *out_vfov);

/**
 * @brief The scale under which the given coefficients keep the alignment
 * radius in place.
 *
 * The alignment radius is the distance from the optical axis to the top
 * edge (alignment 0) or the left edge (alignment 1), interpolated in
 * between. It uses the library's optical axis, alignment and image size,
 * not its stored coefficients or mode. Coefficients and result go through
 * single precision (about seven significant digits).
 *
 * @param c1 constant term of k(r)
 * @param c2 linear term
 * @param c3 quadratic term
 * @param c4 cubic term
 * @return the scale; 1.0 means no scaling, and is what comes back before
 * lens_correction_init_table(), with an alignment radius of 0, or for an
 * image size whose far edge does not fit the configuration's fixed point
 * (which lens_correction_init_table() warns of)
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No (up to 100 steps of iteration).
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.2
 */
LENS_CORRECTION_API double lens_correction_calculate_crop_factor(double c1, double c2, double c3, double c4);

/**
 * @brief The fractional bits of the transformation table's words.
 *
 * A word of lens_correction_calculate_transformation_table() holds a whole
 * pixel position shifted left by this many bits, as a signed 16-bit value:
 * positions from −2^(15 − bits) to 2^(15 − bits) − 1 fit (−2048 … 2047 at
 * 4). Use it to read the words back, or to act on a table that returned −1
 * because a position did not fit.
 *
 * @return the configuration's "HWFracBits"; 0 before lens_correction_init()
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Not thread-safe.
 * @since 1.3
 */
LENS_CORRECTION_API int32_t lens_correction_get_hw_frac_bits(void);

/** @} */

/**
 * @defgroup client Lens-correction service client
 * @brief Calls to the "com.quib.LensCorrection" service on the system bus.
 *
 * Each method function sends one request through a handle and waits for its
 * reply: it blocks the calling thread until the reply, an error or 10 s. The
 * functions touch none of the `lens_correction_*` state.
 *
 * Errors: every failed call logs one line (LOG_ERR),
 * "<function>: <error name>: <message>", and keeps the same error for the
 * calling thread, where lens_correction_client_last_error(),
 * lens_correction_client_last_error_name() and
 * lens_correction_client_last_error_message() read it until the thread's
 * next client call (lens_correction_client_set_init() and the method
 * functions; a success clears it). The name is the service's D-Bus error
 * name when the service refused the call (for example
 * "com.quib.LensCorrection.Error.InvalidValue"), the bus's when the
 * service is not there ("org.freedesktop.DBus.Error.ServiceUnknown"),
 * "org.freedesktop.DBus.Error.NoReply" when no reply came within 10 s,
 * "org.freedesktop.DBus.Error.NoServer" when no system bus could be
 * reached, "org.freedesktop.DBus.Error.Disconnected" when the connection
 * was lost during the call, "org.freedesktop.DBus.Error.InvalidArgs" for a
 * call refused before it was made (a NULL pointer, no coefficient) or a
 * reply whose count differs from its array, and
 * "org.freedesktop.DBus.Error.InvalidSignature" for a reply of another
 * type than the method returns.
 *
 * A synchronous handle (lens_correction_client_set_init() with a non-zero
 * argument) may be used from any thread, with overlapping calls. A
 * private-context handle waits on a main context of its own: its calls
 * must not overlap, and while one waits nothing of the caller's other main
 * contexts (its main loop, its timers) is dispatched.
 *
 * When the bus connection under a handle is lost, its calls fail (-1) until
 * the bus is back; the handle then reconnects on its next call, within the
 * same 10 s.
 *
 * Every function of the family checks its pointer arguments first: a NULL
 * handle, or a NULL array where there are elements to read or write, gives
 * -1 (NULL from lens_correction_client_register_updated_callback()) and
 * logs one line "<function>: <argument> must not be NULL" (LOG_ERR); no
 * call is made, and for a method function the thread's last error says the
 * same ("org.freedesktop.DBus.Error.InvalidArgs"). The same holds for the pointers of the `lens_correction_*`
 * family.
 * @{
 */

/**
 * @brief The camera block type, from the image-control service
 * ("com.quib.ImageControl", property "CamBlockType").
 *
 * Needs no lens_correction_init() and no handle. When a configuration with
 * "ForceBdcOff" set was loaded it returns "force-bdc-off" without asking.
 *
 * @return a new string that the caller frees with g_free(), or NULL when
 * the service cannot be asked or gives no string
 *
 * @par Logs
 * "Failed to create proxy: ..." or "Dbus call failed: ..." (LOG_INFO)
 * when it returns NULL.
 * @par Blocking
 * On the system bus, at most 25 s (connecting included).
 * @par Threads and main contexts
 * Reads the `lens_correction_*` state: do not call it concurrently
 * with lens_correction_init() or lens_correction_update().
 * @since 1.2
 */
LENS_CORRECTION_API char *lens_correction_client_get_type(void);

/**
 * @brief Creates a handle on the service.
 *
 * @param synchronous non-zero: calls are the bus library's blocking calls;
 *                    0: each call waits on a private main context of the
 *                    handle (see @ref client)
 *
 * @return the handle, released with lens_correction_client_set_free(); NULL
 * when no system bus can be reached, and then
 * lens_correction_client_last_error() tells why
 * ("org.freedesktop.DBus.Error.NoServer" with the bus library's reason)
 * until the thread's next client call; a handle made clears it. The
 * service need not be running: it is looked for at each call.
 *
 * @par Logs
 * "lens_correction_client_set_init: <error name>: <message>" (LOG_ERR)
 * when it returns NULL.
 * @par Blocking
 * Connects to the system bus when the library has no connection
 * yet, for at most 10 s.
 * @par Threads and main contexts
 * Any thread. The calling thread's thread-default main context is
 * the same after the call as before it.
 * @since 1.2
 */
LENS_CORRECTION_API LensCorrectionClient *lens_correction_client_set_init(int synchronous);

/**
 * @brief Releases a handle.
 *
 * @param client a handle from lens_correction_client_set_init(), or NULL
 *               (ignored); no call may be running on it
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Any thread.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_client_set_free(LensCorrectionClient *client);

/**
 * @brief "SetParameters": sends a parameter record.
 *
 * @param client   a handle from lens_correction_client_set_init()
 * @param count    number of elements of @p values (0 sends an empty array)
 * @param values   @p count doubles; the caller's
 * @param param_i1 sent unchanged
 * @param param_i2 sent unchanged
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed (service error, no service, lost connection,
 *            or no reply within 10 s)
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_parameters(LensCorrectionClient *client, uint32_t count,
                                                              const double *values, int32_t param_i1, int32_t param_i2);

/**
 * @brief "GetParameters": reads the service's parameter record.
 *
 * @param client         a handle from lens_correction_client_set_init()
 * @param[out] param_u   field 1 of the record
 * @param[out] count     number of doubles in @p values
 * @param[out] values    on success a new array of @p count doubles, freed
 *                       by the caller with g_free(); NULL when @p count is 0
 * @param[out] param_i1  field 4 of the record
 * @param[out] param_i2  field 5 of the record
 *
 * @retval 0  all outputs written
 * @retval -1 a NULL argument (no call is made), the call failed, or the
 *            reply is malformed (its count differs from its array: then
 *            nothing is stored through @p values, the other outputs may
 *            hold the reply's values)
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_get_parameters(LensCorrectionClient *client, uint32_t *param_u,
                                                              uint32_t *count, double **values, int32_t *param_i1,
                                                              int32_t *param_i2);

/**
 * @brief "GetLensCorrection": reads the service's lens-correction record.
 *
 * @param client         a handle from lens_correction_client_set_init()
 * @param[out] param_u   field 1 of the record
 * @param[out] count     number of doubles in @p values
 * @param[out] values    on success a new array of @p count doubles, freed
 *                       by the caller with g_free(); NULL when @p count is 0
 * @param[out] param_i1  field 4 of the record
 * @param[out] param_i2  field 5 of the record
 *
 * @retval 0  all outputs written
 * @retval -1 as for lens_correction_client_get_parameters()
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_get_lens_correction(LensCorrectionClient *client, uint32_t *param_u,
                                                                   uint32_t *count, double **values, int32_t *param_i1,
                                                                   int32_t *param_i2);

/**
 * @brief "SetCoefficients": sends new coefficient values.
 *
 * Entry i maps @p indices[i] to @p values[i], in the caller's order; an
 * index given twice is sent twice.
 *
 * @param client  a handle from lens_correction_client_set_init()
 * @param count   number of elements of both arrays, at least 1
 * @param indices @p count coefficient indices; the caller's
 * @param values  @p count values; the caller's
 *
 * @retval 0  the service accepted the call
 * @retval -1 @p count 0 (no call is made; logged and kept as the thread's
 *            last error like a failed call), or the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_coefficients(LensCorrectionClient *client, uint32_t count,
                                                                const uint32_t *indices, const double *values);

/**
 * @brief "SetEnabled": switches the correction on or off.
 *
 * @param client  a handle from lens_correction_client_set_init()
 * @param enabled non-zero sends 1, 0 sends 0
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_enabled(LensCorrectionClient *client, int enabled);

/**
 * @brief "SetAutomatic": switches the automatic correction on or off.
 *
 * @param client    a handle from lens_correction_client_set_init()
 * @param automatic non-zero sends 1, 0 sends 0
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_automatic(LensCorrectionClient *client, int automatic);

/**
 * @brief "SetMode": sets the service's correction mode.
 *
 * @param client a handle from lens_correction_client_set_init()
 * @param mode   sent unchanged (the service decides what it accepts)
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_mode(LensCorrectionClient *client, int mode);

/**
 * @brief "SetAlignment": sets the service's alignment.
 *
 * @param client    a handle from lens_correction_client_set_init()
 * @param alignment sent unchanged
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 * @retval 2  the service answered "com.quib.LensCorrection.Error.NotSupported"
 *            (positive, unlike the -2 of lens_correction_set_alignment())
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_alignment(LensCorrectionClient *client, double alignment);

/**
 * @brief "GetAlignment": reads the service's alignment.
 *
 * @param client          a handle from lens_correction_client_set_init()
 * @param[out] alignment  the alignment
 *
 * @retval 0  @p alignment written
 * @retval -1 a NULL argument (no call is made), or the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_get_alignment(LensCorrectionClient *client, double *alignment);

/**
 * @brief "GetAlignmentSupport": whether the service supports alignment.
 *
 * @param client        a handle from lens_correction_client_set_init()
 * @param[out] support  the service's answer
 *
 * @retval 0  @p support written
 * @retval -1 a NULL argument (no call is made), or the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_get_alignment_support(LensCorrectionClient *client, uint32_t *support);

/**
 * @brief "ResetToDefaults": resets the service's parameters.
 *
 * @param client a handle from lens_correction_client_set_init()
 *
 * @retval 0  the service accepted the call
 * @retval -1 the call failed
 *            (lens_correction_client_last_error() and its name and message
 *            getters tell why, until the thread's next client call)
 *
 * @par Logs
 * One line (LOG_ERR) for a failure: a refused NULL pointer, or
 * "<function>: <error name>: <message>" (see @ref client).
 * @par Blocking
 * Up to 10 s.
 * @par Threads and main contexts
 * See @ref client.
 * @since 1.2
 */
LENS_CORRECTION_API int lens_correction_client_set_defaults(LensCorrectionClient *client);

/**
 * @brief Why the calling thread's last client call failed, in one line.
 *
 * "<error name>: <message>", the two parts that
 * lens_correction_client_last_error_name() and
 * lens_correction_client_last_error_message() give (see @ref client for
 * the names), for example "com.quib.LensCorrection.Error.InvalidValue:
 * mode 7 is not 0, 1 or 2" or "org.freedesktop.DBus.Error.NoReply: no
 * reply within 10000 ms". It is the text the failure logged after the
 * function's name.
 *
 * A client call is lens_correction_client_set_init() or a method function
 * (lens_correction_client_set_parameters() to
 * lens_correction_client_set_defaults()); each replaces what the thread
 * kept, a success with nothing. Other threads' calls do not touch it.
 *
 * @return the text, owned by the library and valid until the thread's next
 * client call or its end; NULL when the thread's last client call
 * succeeded or it has made none (or memory was short when it failed)
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Any thread; each thread reads its own last call.
 * @since 1.4
 */
LENS_CORRECTION_API const char *lens_correction_client_last_error(void);

/**
 * @brief The D-Bus error name of the calling thread's last failed client
 * call.
 *
 * The service's own name when it refused the call, else one of the names
 * that @ref client lists. Compare it with strcmp() to tell a refusal
 * ("com.quib.LensCorrection.Error.InvalidValue") from a service that is
 * not there ("org.freedesktop.DBus.Error.ServiceUnknown") or did not
 * answer ("org.freedesktop.DBus.Error.NoReply").
 *
 * @return the name, owned by the library and valid until the thread's next
 * client call or its end; NULL as for lens_correction_client_last_error()
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Any thread; each thread reads its own last call.
 * @since 1.4
 */
LENS_CORRECTION_API const char *lens_correction_client_last_error_name(void);

/**
 * @brief The message of the calling thread's last failed client call,
 * without the error name.
 *
 * For a refusal of the service its own text (for example "mode 7 is not
 * 0, 1 or 2"); otherwise the library's or the bus library's.
 *
 * @return the message, owned by the library and valid until the thread's
 * next client call or its end; NULL as for
 * lens_correction_client_last_error()
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * No.
 * @par Threads and main contexts
 * Any thread; each thread reads its own last call.
 * @since 1.4
 */
LENS_CORRECTION_API const char *lens_correction_client_last_error_message(void);

/** @} */

/**
 * @defgroup updates Update notifications
 * @brief Callbacks for the service's "LensCorrectionUpdated" signal.
 *
 * The first registration subscribes to the signal, the end of the last one
 * unsubscribes; no handle is needed. Registering and ending a registration
 * may be done from any thread.
 *
 * Main contexts: callbacks run in the main context that was the
 * thread-default main context of the thread making the first registration
 * (the global default main context when that thread had none pushed). The
 * application must keep that context running, or no update arrives.
 *
 * Recovery: when the bus connection is lost, the library logs "lens_correction
 * DBus connection lost" (LOG_WARNING) and, while callbacks are registered,
 * subscribes again from the global default main context, retrying with a
 * bounded back-off until the bus is back. From then on the callbacks run in
 * the global default main context, which the application must therefore
 * keep running as well. The registrations stay as they are; updates sent
 * while the bus was away are not repeated.
 * @{
 */

/**
 * @brief Registers a callback for "LensCorrectionUpdated".
 *
 * Each update calls every registered callback, the newest registration
 * first (see ::LensCorrectionUpdatedFunc).
 *
 * When the system bus can be reached, the subscription is in place at the
 * bus before the function returns: an update the service sends after it
 * returned reaches the callback (a registration made while another thread's
 * first registration is still subscribing returns without waiting for it).
 * When the bus cannot be reached, the registration is made all the same and
 * the library subscribes later from the global default main context,
 * retrying until the bus is there; updates sent until then are missed.
 *
 * @param func      the callback; NULL is refused
 * @param user_data handed to @p func unchanged; the caller's
 *
 * @return the registration, owned by the library until
 * lens_correction_client_free_updated_callback(); NULL when @p func is NULL
 * or memory is short
 *
 * @par Logs
 * "lens_correction_client_register_updated_callback: func must not be
 * NULL" (LOG_ERR) for a NULL @p func; "lens_correction DBus connection not
 * available (...), retrying" (LOG_WARNING) when the subscription fails.
 * @par Blocking
 * The first registration (or one while none is subscribed) connects and
 * subscribes, for at most 10 s.
 * @par Threads and main contexts
 * Any thread, also from a callback.
 * @since 1.2
 */
LENS_CORRECTION_API LensCorrectionUpdatedCallback *
lens_correction_client_register_updated_callback(LensCorrectionUpdatedFunc func, void *user_data);

/**
 * @brief Ends a registration and frees its record.
 *
 * Once it has returned, the callback is not running through this
 * registration and is never called through it again, so its @c user_data
 * may be released.
 *
 * @param callback a registration from
 *                 lens_correction_client_register_updated_callback();
 *                 pointers that are not registered (NULL included) are
 *                 ignored
 *
 * @par Logs
 * Nothing.
 * @par Blocking
 * Waits for a call of this registration's callback under way on another
 * thread to return; a call under way on the calling thread (the callback
 * ending its own registration) is not waited for, and the record stays
 * valid until that call has returned.
 * @par Threads and main contexts
 * Any thread, also from a callback.
 * @since 1.2
 */
LENS_CORRECTION_API void lens_correction_client_free_updated_callback(LensCorrectionUpdatedCallback *callback);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* LENS_CORRECTION_H */
