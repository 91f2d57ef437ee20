/*
 * camera_process.c: the lens correction of a camera's image pipeline, as a
 * process built on a GLib main loop.
 *
 * It loads the configuration, feeds the automatic coefficients as the
 * camera's lens control does, computes the transformation table for the
 * dewarp block, and recomputes it whenever the lens-correction service
 * announces a change ("LensCorrectionUpdated"): the service has written the
 * configuration, so the process reloads it first. SIGINT or SIGTERM end it
 * cleanly.
 *
 *   camera_process [--request-mode M] [--without-lens-control]
 *
 * --request-mode M asks the service for mode M once the loop runs, as the
 * camera's web interface would, and ends after the update that follows (or
 * at once, with the service's reason, when it refuses). --without-lens-control
 * leaves the automatic coefficients as a process has them before its lens
 * control sets them: all 0, which mode 2 computes as no correction at all
 * (the library warns of it).
 *
 * Build: cc camera_process.c $(pkg-config --cflags --libs lens_correction glib-2.0)
 * Try it on the simulated camera: lens-correction-sim --exec ./camera_process --request-mode 2
 */
#include <glib-unix.h>
#include <glib.h>
#include <lens_correction.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    GMainLoop *loop;
    uint32_t width, height;
    uint16_t *table;
    int lens_control;   /* feed the automatic coefficients */
    int requested_mode; /* -1: none; else end after the update it causes */
    guint timeout;      /* the wait for that update */
    int status;         /* the process's exit status */
} Pipeline;

/*
 * The lens control: in a camera it derives the distortion of the lens at
 * its current zoom and focus and hands it to the library, which keeps it in
 * memory only (mode 2 uses it; nothing is written). This stand-in gives the
 * sample lens's coefficients c1 .. c4 at one position.
 */
static int feed_automatic_coefficients(void) {
    static const uint32_t indices[] = {0, 1, 2, 3};
    static const double lens_at_this_position[] = {1.0, 0.0, 0.12, -0.01};
    /* A value outside its control range is skipped, and logged. */
    if (lens_correction_set_auto_coefficients(4, indices, lens_at_this_position) != 0) {
        fprintf(stderr, "camera_process: the automatic coefficients were refused (see the system log)\n");
        return -1;
    }
    return 0;
}

/* Computes the table for the dewarp block; in mode 2 also the margins. */
static int compute_table(Pipeline *p) {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    if (lens_correction_calculate_transformation_table(p->table, &top, &bottom, &left, &right) != 0) {
        fprintf(stderr, "camera_process: no transformation table (see the system log)\n");
        return -1;
    }
    /* Cell 1 of row 0 holds grid point (0, 0); its words are x and y. */
    const int32_t hw = lens_correction_get_hw_frac_bits();
    const int corner_x = (int16_t)p->table[4] >> hw, corner_y = (int16_t)p->table[5] >> hw;
    const int32_t mode = lens_correction_get_mode();
    printf("mode %d: table %ux%u computed, pixel (0, 0) maps to (%d, %d)", (int)mode, (unsigned)p->width,
           (unsigned)p->height, corner_x, corner_y);
    if (mode == 2)
        printf(", margins top %d bottom %d left %d right %d", (int)top, (int)bottom, (int)left, (int)right);
    printf("\n");
    fflush(stdout);
    return 0;
}

/*
 * Runs in the main context that was the thread's default at the first
 * registration: here the global default, which main() runs.
 * lens_correction_update() looks the configuration up on the system bus and
 * may block up to 25 s, and the main loop with it; a pipeline that cannot
 * wait moves every lens_correction_* call to one worker thread of its own
 * (the state has no lock).
 */
static void on_update(void *user_data, uint32_t mode, uint32_t count, const double *coefficients, int32_t axis_x,
                      int32_t axis_y) {
    Pipeline *p = user_data;
    (void)coefficients;
    printf("update: the service announces mode %u, %u coefficients, optical axis (%d, %d)\n", (unsigned)mode,
           (unsigned)count, (int)axis_x, (int)axis_y);
    if (lens_correction_update() != 0) {
        fprintf(stderr, "camera_process: the configuration could not be reloaded (see the system log)\n");
        p->status = 1;
        g_main_loop_quit(p->loop);
        return;
    }
    /* A reload keeps the automatic coefficients; only a new start clears them. */
    if (compute_table(p) != 0)
        p->status = 1;
    if (p->requested_mode >= 0 || p->status != 0)
        g_main_loop_quit(p->loop);
}

static gboolean request_mode(gpointer user_data) {
    Pipeline *p = user_data;
    LensCorrectionClient *client = lens_correction_client_set_init(1);
    if (!client || lens_correction_client_set_mode(client, p->requested_mode) != 0) {
        /* Why, as the service (or the bus) said it; valid until this thread's next client call. */
        const char *reason = lens_correction_client_last_error();
        fprintf(stderr, "camera_process: mode %d not set: %s\n", p->requested_mode, reason ? reason : "unknown");
        p->status = 1;
        g_main_loop_quit(p->loop);
    }
    lens_correction_client_set_free(client);
    return G_SOURCE_REMOVE;
}

static gboolean give_up(gpointer user_data) {
    Pipeline *p = user_data;
    fprintf(stderr, "camera_process: no update within 30 s of the request\n");
    p->timeout = 0;
    p->status = 1;
    g_main_loop_quit(p->loop);
    return G_SOURCE_REMOVE;
}

static gboolean end_on_signal(gpointer user_data) {
    g_main_loop_quit(((Pipeline *)user_data)->loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
    Pipeline p = {NULL, 1920, 1080, NULL, 1, -1, 0, 0};
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--request-mode") == 0 && i + 1 < argc)
            p.requested_mode = atoi(argv[++i]);
        else if (strcmp(argv[i], "--without-lens-control") == 0)
            p.lens_control = 0;
        else {
            fprintf(stderr, "usage: camera_process [--request-mode M] [--without-lens-control]\n");
            return 2;
        }
    }

    if (lens_correction_init() != 0) {
        fprintf(stderr, "camera_process: lens_correction_init failed (the reason is in the system log)\n");
        return 1;
    }
    lens_correction_init_table(p.width, p.height);
    /* After every lens_correction_init() the automatic coefficients are 0 until set. */
    if (p.lens_control && feed_automatic_coefficients() != 0) {
        lens_correction_free();
        return 1;
    }
    p.table = g_malloc0(lens_correction_table_size(p.width, p.height));
    if (compute_table(&p) != 0) {
        g_free(p.table);
        lens_correction_free();
        return 1;
    }

    p.loop = g_main_loop_new(NULL, FALSE);
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, &p);
    const guint sigint = g_unix_signal_add(SIGINT, end_on_signal, &p);
    const guint sigterm = g_unix_signal_add(SIGTERM, end_on_signal, &p);
    if (p.requested_mode >= 0) {
        g_idle_add(request_mode, &p);
        p.timeout = g_timeout_add_seconds(30, give_up, &p);
    }

    g_main_loop_run(p.loop);

    /* Once this returns, on_update is not running and is never called again. */
    lens_correction_client_free_updated_callback(registration);
    if (p.timeout != 0)
        g_source_remove(p.timeout);
    g_source_remove(sigterm);
    g_source_remove(sigint);
    g_main_loop_unref(p.loop);
    g_free(p.table);
    lens_correction_free();
    return p.status;
}
