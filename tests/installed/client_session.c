/* A camera process's session with the library, through the installed
 * header and library alone, run against the simulated camera
 * (lens-correction-sim --exec) with the sample camera's files: the
 * configuration loaded and a table computed from it, then the service
 * called through both kinds of handle, and an update it sends received by
 * a callback in the program's own main loop. Prints one line per failed
 * check and exits with 1 when there was one. */
#include <lens_correction.h>

#include <glib.h>

#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);                                    \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

struct Update {
    GMainLoop *loop;
    int calls;
    uint32_t mode;
    uint32_t count;
    int32_t axis_x, axis_y;
};

static void on_update(void *user_data, uint32_t mode, uint32_t count, const double *coefficients, int32_t axis_x,
                      int32_t axis_y) {
    struct Update *update = user_data;
    (void)coefficients;
    ++update->calls;
    update->mode = mode;
    update->count = count;
    update->axis_x = axis_x;
    update->axis_y = axis_y;
    /* An update of the calls before the registration may still be on its
     * way; the one this session waits for sets mode 2. */
    if (mode == 2)
        g_main_loop_quit(update->loop);
}

static gboolean give_up(gpointer loop) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

/* The bound of a wait that only a failure reaches, scaled like the
 * suite's on a slow machine. */
static unsigned wait_seconds(void) {
    const char *multiplier = getenv("LC_TEST_TIMEOUT_MULTIPLIER");
    const int factor = multiplier ? atoi(multiplier) : 1;
    return 10u * (unsigned)(factor > 0 ? factor : 1);
}

static void check_configuration(void) {
    CHECK(lens_correction_init() == 0);
    CHECK(lens_correction_get_number_coefficients() == 4);
    CHECK(lens_correction_init_table(1920, 1080) == 0);
    uint16_t *table = calloc(1, lens_correction_table_size(1920, 1080));
    CHECK(table != NULL);
    if (table) {
        CHECK(lens_correction_get_mode() == 0);
        CHECK(lens_correction_calculate_transformation_table(table, NULL, NULL, NULL, NULL) == 0);
        free(table);
    }
    int32_t x = 0, y = 0;
    lens_correction_calculate_lens_corrected_point_i(1230, 540, &x, &y);
    CHECK(x == 1304 && y == 541);
    lens_correction_free();
}

static void check_calls(int synchronous) {
    LensCorrectionClient *client = lens_correction_client_set_init(synchronous);
    CHECK(client != NULL);
    if (!client)
        return;
    uint32_t support = 0;
    CHECK(lens_correction_client_get_alignment_support(client, &support) == 0);
    CHECK(lens_correction_client_set_mode(client, 1) == 0);
    CHECK(lens_correction_client_set_mode(client, 7) == -1);
    const uint32_t index = 2;
    const double value = 0.11;
    CHECK(lens_correction_client_set_coefficients(client, 1, &index, &value) == 0);
    uint32_t mode = 0, count = 0;
    double *coefficients = NULL;
    int32_t axis_x = 0, axis_y = 0;
    CHECK(lens_correction_client_get_parameters(client, &mode, &count, &coefficients, &axis_x, &axis_y) == 0);
    CHECK(mode == 1 && count == 4 && axis_x == 962 && axis_y == 538);
    CHECK(coefficients && coefficients[2] > 0.1099 && coefficients[2] < 0.1101);
    g_free(coefficients);
    CHECK(lens_correction_client_set_defaults(client) == 0);
    lens_correction_client_set_free(client);
}

static void check_update(void) {
    struct Update update = {g_main_loop_new(NULL, FALSE), 0, 0, 0, 0, 0};
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, &update);
    CHECK(registration != NULL);
    LensCorrectionClient *client = lens_correction_client_set_init(1);
    CHECK(client != NULL);
    if (registration && client) {
        CHECK(lens_correction_client_set_mode(client, 2) == 0);
        const guint timeout = g_timeout_add_seconds(wait_seconds(), give_up, update.loop);
        g_main_loop_run(update.loop);
        if (update.mode == 2)
            g_source_remove(timeout);
        CHECK(update.calls > 0);
        CHECK(update.mode == 2 && update.count == 4 && update.axis_x == 962 && update.axis_y == 538);
        CHECK(lens_correction_client_set_defaults(client) == 0);
    }
    lens_correction_client_set_free(client);
    lens_correction_client_free_updated_callback(registration);
    g_main_loop_unref(update.loop);
}

int main(void) {
    check_configuration();
    check_calls(1);
    check_calls(0);
    check_update();
    printf("client_session: %s\n", failures ? "failed" : "passed");
    return failures ? 1 : 0;
}
