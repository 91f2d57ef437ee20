// import-lensfun and lenses on the installed Lensfun database: real lenses
// at their worst, each reached by the names the database gives it, and
// refused where the lens is not one this model describes; and the files of
// a --database read without trusting what sits there.
#include "harness/library_fixture.hpp"
#include "harness/temp_root.hpp"
#include "harness/test_timeouts.hpp"
#include "tools/tool_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace lc::test {
namespace {

// Runs the command-line tool as a child process and judges it by its exit status and by fragments
// of its output. A table of cases drives import-lensfun over one shared configuration, each row
// giving the arguments, the locale, the expected status and the text that must or must not appear.
// Two further tests query the lenses command and plant a FIFO or an oversized file in a fresh
// database directory. The expected texts quote names, mounts and crop factors from the Lensfun
// database, so they depend on its contents.
struct Case {
    const char *what;
    std::vector<std::string> arguments; // after the configuration and --dry-run
    bool c_locale;                      // run with LC_ALL=C
    int status;
    const char *shown;  // in the output or the message
    const char *absent; // in neither, or nullptr
};

// Status 0 marks an accepted import and 2 a refused one. The bytes \xc3\x97 are the UTF-8
// multiplication sign, and the space after them ends the hex escape, which would otherwise swallow
// the "e" of "ext". \xff cannot occur in UTF-8 at all. The 62.2 % of the full-frame row and the
// extrapolation=0.622 of the row after it are one excess, written as a percentage and as a
// fraction.
const Case cases[] = {
    {"a compact camera's lens by its untranslated name",
     {"--lens", "FC6310 & compatibles", "--maker", "DJI", "--focal", "8.8"},
     false,
     0,
     "lens=FC6310 & compatibles",
     nullptr},
    {"a teleconverter, its name outside ASCII, in the C locale",
     {"--lens", "Canon EF 70-200mm f/2.8L IS USM + EF 1.4\xc3\x97 ext.", "--focal", "100"},
     true,
     0,
     "lens=Canon EF 70-200mm f/2.8L IS USM + EF 1.4x extender",
     nullptr},
    {"a name that is no text in the C locale",
     {"--lens", "Canon \xff", "--focal", "100"},
     true,
     2,
     "--lens: the text is neither UTF-8 nor in the locale's character set",
     nullptr},
    {"a translated name several entries of one maker answer to",
     {"--lens", "fixed lens", "--maker", "Canon", "--focal", "8"},
     false,
     2,
     "Canon 'Canon PowerShot G12 & compatibles (Standard)': mount canonG12",
     nullptr},
    {"a name of several makers, each named once",
     {"--lens", "fixed lens", "--focal", "8"},
     false,
     2,
     "several makers (AEE, Apple, Canon, ",
     "Canon, Canon"},
    {"a lens calibrated at two crop factors, not chosen",
     {"--lens", "Canon EF 24-105mm f/4L IS USM", "--focal", "24"},
     false,
     2,
     "mount Canon EF; crop factor 1.611, aspect 1.5; 24-105 mm; ptlens at 24, 28, 35",
     nullptr},
    {"that lens chosen by its profile's crop factor",
     {"--lens", "Canon EF 24-105mm f/4L IS USM", "--profile-crop", "1.611", "--focal", "24"},
     false,
     0,
     "profile_crop=1.611",
     nullptr},
    {"a mount the lens is not for",
     {"--lens", "Canon EF 24-105mm f/4L IS USM", "--mount", "Nikon F", "--focal", "24"},
     false,
     2,
     "no lens 'Canon EF 24-105mm f/4L IS USM' has the mount Nikon F; the database has",
     nullptr},
    {"a fisheye profile",
     {"--lens", "Samyang 8mm f/2.8 UMC Fish-eye", "--focal", "8"},
     false,
     2,
     "is a lens of type stereographic, not rectilinear",
     nullptr},
    {"an action camera's lens: reached, and refused for its type",
     {"--lens", "HERO4", "--maker", "GoPro", "--focal", "3"},
     false,
     2,
     "GoPro 'HERO4' is a lens of type equisolid",
     nullptr},
    {"an APS-C profile on a full-frame camera",
     {"--lens", "Canon EF-S 18-55mm f/3.5-5.6 IS", "--focal", "18", "--crop-factor", "1"},
     false,
     2,
     "the picture reaches 62.2 % beyond the radius the profile was calibrated on",
     nullptr},
    {"that profile all the same, its table torn beyond the calibrated radius",
     {"--lens", "Canon EF-S 18-55mm f/3.5-5.6 IS", "--focal", "18", "--crop-factor", "1", "--allow-extrapolation",
      "--allow-fold", "--allow-departure"},
     false,
     0,
     "extrapolation=0.622",
     nullptr},
    {"calibrations of two models, without liblensfun's warning",
     {"--lens", "Tamron 35-70mm f/3.5 CF Macro", "--focal", "50"},
     false,
     0,
     "lens=Tamron 35-70mm f/3.5 CF Macro",
     "WARNING"},
    {"a focal range without float noise",
     {"--lens", "Canon DIGITAL IXUS 400 & compatibles (Standard)", "--focal", "5"},
     false,
     2,
     "outside the lens's 7.406 .. 22.219 mm",
     nullptr},
};

std::vector<std::string> c_locale_environment() {
    Handle<char *> environment(g_get_environ());
    // g_environ_setenv takes over the list it is given and may return a reallocated one, so the
    // handle gives up the old pointer and adopts the result. LC_ALL overrides LANG and the other
    // LC_ variables, whatever the host has set.
    environment.reset(g_environ_setenv(environment.release(), "LC_ALL", "C", TRUE));
    std::vector<std::string> all;
    // The list ends in a null pointer. Its strings are copied so that the result does not depend
    // on the handle, which goes out of scope here.
    for (char **variable = environment.get(); *variable; ++variable)
        all.emplace_back(*variable);
    return all;
}

ToolRun run_with(const std::vector<std::string> &arguments, bool c_locale) {
    if (!c_locale)
        return run_tool(arguments);
    std::vector<std::string> command{LC_TOOL_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The pointers collected below point into these strings, so the vector has to stay alive and
    // unchanged until the program has run.
    std::vector<std::string> variables = c_locale_environment();
    std::vector<char *> environment;
    for (std::string &variable : variables)
        environment.push_back(variable.data());
    // An environment block is ended by a null pointer, not by a count.
    environment.push_back(nullptr);
    return run_program(command, environment.data());
}

TEST(LensfunLenses, RealLensesAtTheirWorstGiveTheSoundAnswer) {
    TempRoot directory;
    // An import stores c1, which the sample configuration marks read-only. Without this change the
    // rows that expect status 0 could not pass.
    directory.write("/lens.conf", with_key(sample_configuration, "CoefficientControlData.c1", "ReadOnly", "false"));
    const std::string conf = directory.path() + "/lens.conf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"import-lensfun", "--config", conf, "--dry-run"};
        // The row's own arguments follow the common ones, so a row can add further options such as
        // --mount or --profile-crop.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = run_with(arguments, c.c_locale);
        EXPECT_EQ(run.status, c.status) << run.describe();
        // Output and messages are searched as one text, so a row need not say on which stream its
        // fragment appears.
        EXPECT_TRUE(contains(run.out + run.err, c.shown));
        // A null pointer must not reach find(), which would read it as a string.
        if (c.absent) {
            EXPECT_EQ((run.out + run.err).find(c.absent), std::string::npos) << run.describe();
        }
    }
}

TEST(LensfunLenses, ListsAndSearchesTheDatabase) {
    // The second word is in lower case while the model is FC6310, so the search ignores case.
    // Results are numbered from 1, as are the translations and mounts within each.
    const ToolRun found = run_tool({"lenses", "DJI", "fc6310"});
    ASSERT_EQ(found.status, 0) << found.describe();
    auto values = key_values(found.out);
    EXPECT_EQ(values["lenses"], "1");
    EXPECT_EQ(values["lens1_model"], "FC6310 & compatibles");
    EXPECT_EQ(values["lens1_translation1_model"], "fixed lens");
    EXPECT_EQ(values["lens1_mount1"], "djiFC6310");
    EXPECT_EQ(values["lens1_crop_factor"], "2.73");
    EXPECT_EQ(values["lens1_importable"], "yes");

    // The translated name together with the maker picks out HERO4. Its type is reported with
    // importable false, in line with the refusal of the same lens in the table of cases.
    const ToolRun chosen = run_tool({"lenses", "--lens", "fixed lens", "--maker", "GoPro", "--format", "json"});
    ASSERT_EQ(chosen.status, 0) << chosen.describe();
    EXPECT_TRUE(contains(chosen.out, "\"model\": \"HERO4\",\n"));
    EXPECT_TRUE(contains(chosen.out, "\"type\": \"equisolid\",\n      \"importable\": false,"));
    EXPECT_TRUE(contains(chosen.out, "\"min_focal\": 3,"));
}

// Neither a FIFO nor a huge sparse file is read: the first would block the
// reader for ever, the second fill its memory. The tool runs under
// timeout(1) only so that a regression fails instead of hanging the suite.
TEST(LensfunLenses, DatabaseFilesAreBoundedRegularFiles) {
    struct Planted {
        const char *name;
        const char *refusal;
    };
    const Planted planted[] = {{"fifo.xml", "is not a regular file"}, {"huge.xml", "is larger than 16777216 bytes"}};
    for (const Planted &p : planted) {
        SCOPED_TRACE(p.name);
        // Each planted file gets a directory of its own, so the refusal can come from that file
        // alone.
        TempRoot directory;
        const std::string path = directory.path() + "/" + p.name;
        if (std::string(p.name) == "fifo.xml") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            std::ofstream(path).close();
            // Lengthening an empty file this way writes no data. 10 << 30 is 10737418240 bytes,
            // 640 times the limit of 16777216, and the shift is done in off_t because an int would
            // overflow.
            ASSERT_EQ(truncate(path.c_str(), off_t{10} << 30), 0);
        }
        directory.write("/lens.conf", sample_configuration);
        // timeout counts in seconds, hence the division: 60000 ms unscaled gives 60. When the tool
        // ends in time, its own exit status is passed through, so the 1 expected below is the
        // tool's.
        const ToolRun run = run_program({"timeout", "-s", "KILL", std::to_string(scaled_ms(60000) / 1000), LC_TOOL_PATH,
                                         "import-lensfun", "--config", directory.path() + "/lens.conf", "--dry-run",
                                         "--database", directory.path(), "--lens", "HERO4", "--focal", "3"});
        EXPECT_EQ(run.status, 1) << run.describe();
        EXPECT_TRUE(contains(run.err, "--database: '" + path + "' " + p.refusal));
    }
}

} // namespace
} // namespace lc::test
