// Every exported function, called with each of its pointer arguments NULL
// (an array only with elements to read or write): it returns its failure
// value, logs one line that names it, and makes no call to the service.
// The table holds every export of the version script, so a new export
// without an entry fails here.
#include "abi/version_script_exports.hpp"
#include "harness/fake_lens_correction.hpp"
#include "harness/library_fixture.hpp"
#include "lens_correction.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lc::test {
namespace {

// One call with a single pointer NULL and the other arguments usable, so that the refusal can be
// traced to that one argument.
struct NullCall {
    // Goes into the expected line as well as the trace, so it has to match the name the library
    // logs, unless `message` replaces the line.
    const char *argument;
    // The function's result (0 for a void one).
    std::function<long(LensCorrectionClient *)> call;
    // -1 for the functions that return a status. The void ones are written as `call(...), 0L`, so
    // their 0 is fixed and the log line is what tests them. Registering a callback also expects 0,
    // as as_long() turns the NULL it returns into that.
    long failure;
    // The line logged; empty for "<function>: <argument> must not be NULL".
    std::string message = {};
};

struct ExportedFunction {
    const char *name;
    // Also empty for the two functions that ignore NULL, the freeing of a client and of a
    // callback. They are listed so that the comparison with the exports holds.
    std::vector<NullCall> null_calls; // none: the function takes no pointer
};

// This and the next three fill the output arguments that are not under test. They only need to be
// valid addresses: the values are not read, so one variable can stand for several outputs. `u`
// also serves as the user data of the callback registration.
uint32_t u;
int32_t i;
double d;
double *array;
// Used with a count of 1, so there is an element to read and a NULL array matters. Index 0 lies
// within the four coefficients, which leaves the NULL as the thing to refuse.
const uint32_t one_index[] = {0};
const double one_value[] = {0.5};

// Lets a function that returns a pointer fit the table's long result: 1 for a registration that
// was made, 0 for NULL.
long as_long(const void *pointer) { return pointer ? 1 : 0; }

// The wording of the point, field of view and transformation table functions, which does not say
// which argument was NULL. It has to stay above the table: both are built at start-up in the order
// they are defined, and the table's entries copy this string.
const std::string null_input = ": Received Null-pointer as input values";

// With the sample configuration (four coefficients) loaded and a handle on
// the fake service.
const std::vector<ExportedFunction> exported_functions = {
    {"lens_correction_init", {}},
    {"lens_correction_update", {}},
    {"lens_correction_free", {}},
    {"lens_correction_get_number_coefficients", {}},
    {"lens_correction_set_coefficients",
     {{"indices", [](auto *) { return lens_correction_set_coefficients(1, nullptr, one_value); }, -1},
      {"values", [](auto *) { return lens_correction_set_coefficients(1, one_index, nullptr); }, -1}}},
    {"lens_correction_set_auto_coefficients",
     {{"indices", [](auto *) { return lens_correction_set_auto_coefficients(1, nullptr, one_value); }, -1},
      {"values", [](auto *) { return lens_correction_set_auto_coefficients(1, one_index, nullptr); }, -1}}},
    {"lens_correction_set_default_coefficients", {}},
    {"lens_correction_get_coefficients",
     {{"values", [](auto *) { return lens_correction_get_coefficients(1, one_index, nullptr); }, -1}}},
    {"lens_correction_get_auto_coefficients",
     {{"values", [](auto *) { return lens_correction_get_auto_coefficients(1, one_index, nullptr); }, -1}}},
    {"lens_correction_get_coefficient_control_data",
     {{"records", [](auto *) { return lens_correction_get_coefficient_control_data(nullptr, 4); }, -1}}},
    {"lens_correction_set_optical_axis", {}},
    {"lens_correction_get_optical_axis",
     {{"x", [](auto *) { return lens_correction_get_optical_axis(nullptr, &i), 0L; }, 0},
      {"y", [](auto *) { return lens_correction_get_optical_axis(&i, nullptr), 0L; }, 0}}},
    {"lens_correction_get_opt_axis_wo_sensor_analysis_status", {}},
    {"lens_correction_get_alignment_support",
     {{"support", [](auto *) { return lens_correction_get_alignment_support(nullptr); }, -1}}},
    {"lens_correction_set_alignment", {}},
    {"lens_correction_get_alignment",
     {{"alignment", [](auto *) { return lens_correction_get_alignment(nullptr); }, -1}}},
    {"lens_correction_get_mode", {}},
    {"lens_correction_set_mode", {}},
    {"lens_correction_should_disable_stabilization", {}},
    {"lens_correction_calculate_lens_corrected_point_i",
     {{"out_x", [](auto *) { return lens_correction_calculate_lens_corrected_point_i(1, 1, nullptr, &i), 0L; }, 0,
       "lens_correction_calculate_lens_corrected_point_i" + null_input},
      {"out_y", [](auto *) { return lens_correction_calculate_lens_corrected_point_i(1, 1, &i, nullptr), 0L; }, 0,
       "lens_correction_calculate_lens_corrected_point_i" + null_input}}},
    {"lens_correction_init_table", {}},
    {"lens_correction_calculate_transformation_table",
     {{"table", [](auto *) { return lens_correction_calculate_transformation_table(nullptr, &i, &i, &i, &i); }, -1,
       "calculate_transformation_table_value" + null_input}}},
    {"lens_correction_calculate_lens_corrected_fov",
     {{"out_hfov", [](auto *) { return lens_correction_calculate_lens_corrected_fov(90, 60, nullptr, &d), 0L; }, 0,
       "lens_correction_calculate_lens_corrected_fov" + null_input},
      {"out_vfov", [](auto *) { return lens_correction_calculate_lens_corrected_fov(90, 60, &d, nullptr), 0L; }, 0,
       "lens_correction_calculate_lens_corrected_fov" + null_input}}},
    {"lens_correction_calculate_crop_factor", {}},
    {"lens_correction_get_hw_frac_bits", {}},
    {"lens_correction_client_get_type", {}},
    {"lens_correction_client_set_init", {}},
    // NULL is ignored, as free() ignores it.
    {"lens_correction_client_set_free", {}},
    {"lens_correction_client_set_parameters",
     {{"client", [](auto *) { return lens_correction_client_set_parameters(nullptr, 1, one_value, 0, 0); }, -1},
      {"values", [](auto *c) { return lens_correction_client_set_parameters(c, 1, nullptr, 0, 0); }, -1}}},
    {"lens_correction_client_get_parameters",
     {{"client", [](auto *) { return lens_correction_client_get_parameters(nullptr, &u, &u, &array, &i, &i); }, -1},
      {"param_u", [](auto *c) { return lens_correction_client_get_parameters(c, nullptr, &u, &array, &i, &i); }, -1},
      {"count", [](auto *c) { return lens_correction_client_get_parameters(c, &u, nullptr, &array, &i, &i); }, -1},
      {"values", [](auto *c) { return lens_correction_client_get_parameters(c, &u, &u, nullptr, &i, &i); }, -1},
      {"param_i1", [](auto *c) { return lens_correction_client_get_parameters(c, &u, &u, &array, nullptr, &i); }, -1},
      {"param_i2", [](auto *c) { return lens_correction_client_get_parameters(c, &u, &u, &array, &i, nullptr); }, -1}}},
    {"lens_correction_client_get_lens_correction",
     {{"client", [](auto *) { return lens_correction_client_get_lens_correction(nullptr, &u, &u, &array, &i, &i); },
       -1},
      {"param_u", [](auto *c) { return lens_correction_client_get_lens_correction(c, nullptr, &u, &array, &i, &i); },
       -1},
      {"count", [](auto *c) { return lens_correction_client_get_lens_correction(c, &u, nullptr, &array, &i, &i); }, -1},
      {"values", [](auto *c) { return lens_correction_client_get_lens_correction(c, &u, &u, nullptr, &i, &i); }, -1},
      {"param_i1", [](auto *c) { return lens_correction_client_get_lens_correction(c, &u, &u, &array, nullptr, &i); },
       -1},
      {"param_i2", [](auto *c) { return lens_correction_client_get_lens_correction(c, &u, &u, &array, &i, nullptr); },
       -1}}},
    {"lens_correction_client_set_coefficients",
     {{"client", [](auto *) { return lens_correction_client_set_coefficients(nullptr, 1, one_index, one_value); }, -1},
      {"indices", [](auto *c) { return lens_correction_client_set_coefficients(c, 1, nullptr, one_value); }, -1},
      {"values", [](auto *c) { return lens_correction_client_set_coefficients(c, 1, one_index, nullptr); }, -1}}},
    {"lens_correction_client_set_enabled",
     {{"client", [](auto *) { return lens_correction_client_set_enabled(nullptr, 1); }, -1}}},
    {"lens_correction_client_set_automatic",
     {{"client", [](auto *) { return lens_correction_client_set_automatic(nullptr, 1); }, -1}}},
    {"lens_correction_client_set_mode",
     {{"client", [](auto *) { return lens_correction_client_set_mode(nullptr, 2); }, -1}}},
    {"lens_correction_client_set_alignment",
     {{"client", [](auto *) { return lens_correction_client_set_alignment(nullptr, 0.5); }, -1}}},
    {"lens_correction_client_get_alignment",
     {{"client", [](auto *) { return lens_correction_client_get_alignment(nullptr, &d); }, -1},
      {"alignment", [](auto *c) { return lens_correction_client_get_alignment(c, nullptr); }, -1}}},
    {"lens_correction_client_get_alignment_support",
     {{"client", [](auto *) { return lens_correction_client_get_alignment_support(nullptr, &u); }, -1},
      {"support", [](auto *c) { return lens_correction_client_get_alignment_support(c, nullptr); }, -1}}},
    {"lens_correction_client_set_defaults",
     {{"client", [](auto *) { return lens_correction_client_set_defaults(nullptr); }, -1}}},
    {"lens_correction_client_register_updated_callback",
     {{"func", [](auto *) { return as_long(lens_correction_client_register_updated_callback(nullptr, &u)); }, 0}}},
    // NULL is ignored: it is not a registration.
    {"lens_correction_client_free_updated_callback", {}},
    {"lens_correction_client_last_error", {}},
    {"lens_correction_client_last_error_name", {}},
    {"lens_correction_client_last_error_message", {}},
};

// Needs neither a state nor a service, as it only compares names.
TEST(NullArguments, TheTableHoldsEveryExport) {
    std::set<std::string> listed;
    // The set would swallow a repeated name, so a failed insertion is reported here with the
    // function it concerns.
    for (const auto &function : exported_functions)
        EXPECT_TRUE(listed.insert(function.name).second) << function.name << " twice";
    const std::set<std::string> exported = exports_of_version_script();
    // Equality also catches the opposite case, an entry left behind for a function that is no
    // longer exported.
    EXPECT_EQ(listed, exported);
}

class NullArgumentsTest : public LibraryTest {};

// Makes every call of the table against one loaded library and one client. Result and log are
// checked after each call, the effects on the service and the configuration file once at the end.
TEST_F(NullArgumentsTest, EachIsRefusedWithOneLineNamingTheFunction) {
    // With a state loaded, a call cannot fail for want of initialisation, so the NULL is the
    // reason left. The sample's four coefficients also match the count of 4 passed with the NULL
    // record array.
    init_with(sample_configuration);
    // Without an image size the table calculation would have a second reason to fail, and its line
    // could be about the size instead of the NULL pointer.
    ASSERT_EQ(lens_correction_init_table(1920, 1080), 0);
    FakeLensCorrection service;
    LensCorrectionClient *client = lens_correction_client_set_init(1);
    // The handle is passed to all the calls, so the test cannot go on without it: each entry that
    // tests another argument would be refused for the client instead.
    ASSERT_NE(client, nullptr);
    // Taken after the initialisation, so that anything it writes is already part of the
    // comparison. The setters in the table get a usable index or value beside the NULL, and this
    // shows whether one of them stored something before refusing.
    const std::string before = configuration_on_disk();
    for (const auto &function : exported_functions) {
        for (const auto &null_call : function.null_calls) {
            SCOPED_TRACE(std::string(function.name) + " with " + null_call.argument + " NULL");
            // Leaves only the next call's lines in the log; those of the initialisation and of
            // earlier entries would break the exact comparison.
            log.clear();
            // Every call is given the handle. Those for the library's own functions ignore it, and
            // so do the ones that test a NULL client.
            EXPECT_EQ(null_call.call(client), null_call.failure);
            // Without a message of its own, an entry expects the common wording, for example
            // "lens_correction_set_coefficients: indices must not be NULL". A message given in the
            // table replaces the whole line, including the function's name, which differs for the
            // transformation table.
            const std::string expected =
                null_call.message.empty() ? std::string(function.name) + ": " + null_call.argument + " must not be NULL"
                                          : null_call.message;
            // Exactly one entry at LOG_ERR. For the void functions this is the only sign that the
            // NULL was noticed, since their result is fixed at 0.
            EXPECT_EQ(log.entries(), (std::vector<LogEntry>{{LOG_ERR, expected}})) << describe(log.entries());
        }
    }
    // Checked once for the whole table: a refusal has to happen before anything is sent. The fake
    // was there before the client, so this covers setting up the client as well.
    EXPECT_TRUE(service.calls().empty());
    // The file has the same content as before the first call, so no refused setter has saved a
    // change.
    EXPECT_EQ(configuration_on_disk(), before);
    // Released while the fake service still exists, as that goes out of scope only at the end of
    // the test.
    lens_correction_client_set_free(client);
}

} // namespace
} // namespace lc::test
