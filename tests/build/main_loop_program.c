/* A program as an integrator writes one: the library's update callbacks run
 * in a GLib main loop of the program's own. It must build and link with
 * nothing but `pkg-config --cflags --libs lens_correction`. */
#include <glib.h>

#include <lens_correction.h>

static void on_update(void *user_data, uint32_t mode, uint32_t count, const double *coefficients, int32_t axis_x,
                      int32_t axis_y) {
    (void)mode, (void)count, (void)coefficients, (void)axis_x, (void)axis_y;
    g_main_loop_quit(user_data);
}

int main(void) {
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    LensCorrectionUpdatedCallback *registration = lens_correction_client_register_updated_callback(on_update, loop);
    g_timeout_add(1, (GSourceFunc)g_main_loop_quit, loop);
    g_main_loop_run(loop);
    lens_correction_client_free_updated_callback(registration);
    g_main_loop_unref(loop);
    return 0;
}
