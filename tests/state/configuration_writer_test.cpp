/*
 * Checks how write_configuration_file, called directly or through the setters, brings lens_state
 * back into the configuration file. A test loads a file with init_with, changes the state or the
 * file on disk, writes, and then inspects keys, whole text, permissions or the directory. The
 * write is expected to change the values that differ from the last load and to keep the rest of
 * the file, including what another process put there. Where it cannot edit the file it falls back
 * on the contents loaded last, and where it fails it has to leave no temporary file behind.
 */
#include "harness/library_fixture.hpp"
#include "lens_correction.h"
#include "state/configuration.hpp"
#include "state/state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lc {
namespace {

using test::current_coefficient;
using test::sample_configuration;
using test::with_key;
using test::without_group;

class ConfigurationWriter : public test::LibraryTest {
  protected:
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    // stat follows a symbolic link, so this is the mode of the target.
    unsigned mode_on_disk() const {
        struct stat info {};
        stat(root.under(root.configuration_path()).c_str(), &info);
        return info.st_mode & 07777;
    }
};

TEST_F(ConfigurationWriter, StoresItsKeysAndKeepsEverythingElse) {
    std::string config = with_key(sample_configuration, "Vendor", "Note", "keep me");
    config = with_key(config, "Control", "ForceBdcOff", "0");
    init_with(config);
    // The fields are set directly, without the setters, so that nothing is written before the
    // explicit call below.
    lens_state.coefficients[0].value = 1 << 15;
    lens_state.optical_axis_x = -(1 << 15); // -0.5 pixel floors to -1
    lens_state.mode = 2;
    lens_state.alignment = 1 << 14;
    lens_state.x_offset = -7;
    lens_state.cfe_values_are_offsets = 1;
    ASSERT_EQ(write_configuration_file(), 0);

    EXPECT_EQ(key_on_disk("Coefficients", "c1"), "0.5");
    // The state holds 6554 / 65536, about 0.100006. Writing that back would alter a value that
    // nobody changed.
    EXPECT_EQ(key_on_disk("Coefficients", "c3"), "0.1") << "a value that reads as the state keeps its spelling";
    EXPECT_EQ(key_on_disk("OpticalAxis", "x"), "-1");
    EXPECT_EQ(key_on_disk("OpticalAxis", "x_offset"), "-7");
    EXPECT_EQ(key_on_disk("OpticalAxis", "CfeValuesAreOffsets"), "1");
    EXPECT_EQ(key_on_disk("Control", "Mode"), "2");
    EXPECT_EQ(key_on_disk("Control", "DisableImageStabilization"), "0");
    // 1 << 14 at 16 fractional bits is 16384 / 65536 = 0.25.
    EXPECT_EQ(key_on_disk("Alignment", "CropFactor"), "0.25");
    EXPECT_EQ(key_on_disk("Vendor", "Note"), "keep me");
    EXPECT_EQ(key_on_disk("Fixmath", "MathFracBits"), "16");
    EXPECT_EQ(key_on_disk("CoefficientControlData.c3", "DefaultValue"), "0.05");
    EXPECT_EQ(key_on_disk("SensorAnalysisReadStatus", "SensorAnalysisRead"), "");
    const std::string text = configuration_on_disk();
    EXPECT_NE(text.find("# Lens correction of the Dome Camera 2\n"), std::string::npos);
    EXPECT_NE(text.find("# barrel distortion\nc1=0.5"), std::string::npos);
    EXPECT_EQ(mode_on_disk(), 0644u);

    // What was written loads again to the same state.
    lens_correction_free();
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.coefficients[0].value, 1 << 15);
    // The half pixel is gone: -0.5 was written as -1 and comes back as -1 pixel, so the round trip
    // holds for whole pixels.
    EXPECT_EQ(lens_state.optical_axis_x, -(1 << 16));
    EXPECT_EQ(lens_state.alignment, 1 << 14);
}

TEST_F(ConfigurationWriter, AxisTakenFromSensorAnalysisStaysLoadable) {
    root.write_sensor_analysis(962, 538, 1100);
    init_with(without_group(sample_configuration, "OpticalAxis"));
    ASSERT_EQ(write_configuration_file(), 0);
    // The write creates the OpticalAxis group here, and the reader refuses such a group without
    // ReadOnly. Without this key the next init would fail.
    EXPECT_EQ(key_on_disk("OpticalAxis", "ReadOnly"), "false");
    lens_correction_free();
    ASSERT_EQ(lens_correction_init(), 0);
    EXPECT_EQ(lens_state.optical_axis_x, 962 << 16);
}

TEST_F(ConfigurationWriter, SymbolicLinkTargetIsReplaced) {
    root.write("/data/real.conf", sample_configuration);
    const std::string link = root.under(root.configuration_path());
    // Creating the file and removing it again leaves its directory, where the link can then be
    // made.
    root.write(root.configuration_path(), "");
    unlink(link.c_str());
    ASSERT_EQ(symlink(root.under("/data/real.conf").c_str(), link.c_str()), 0);
    ASSERT_EQ(lens_correction_init(), 0);
    lens_state.mode = 1;
    ASSERT_EQ(write_configuration_file(), 0);
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and could not tell a link from a file
    // that replaced it.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(root.read("/data/real.conf").find("Mode=1"), std::string::npos);
}

// A failed reload must not replace the contents held in memory, since the next write needs them
// when the file on disk does not parse.
TEST_F(ConfigurationWriter, ReloadOfABrokenFileKeepsTheLastLoadedContentsForTheNextWrite) {
    init_with(sample_configuration);
    root.write_configuration("[Fixmath]\nMathFracBits=16\nthis line breaks the file\n");
    EXPECT_EQ(lens_correction_update(), -1);
    lens_state.mode = 1;
    ASSERT_EQ(write_configuration_file(), 0);
    EXPECT_EQ(key_on_disk("Control", "Mode"), "1");
    // The broken file had neither this key nor HWFracBits, so both can come from the first load
    // alone.
    EXPECT_EQ(key_on_disk("CoefficientControlData.c3", "DefaultValue"), "0.05");
    EXPECT_EQ(key_on_disk("Fixmath", "HWFracBits"), "4");
}

// What the writer does not write stays byte for byte: translations,
// spacing, a repeated group, CRLF line ends.
TEST_F(ConfigurationWriter, ChangesOnlyTheValuesItWrites) {
    // Each edit gives the sample a form that regenerating the file from parsed keys would be
    // likely to lose.
    const struct {
        const char *name;
        std::string (*edit)(std::string);
    } cases[] = {
        {"translations",
         [](std::string c) {
             return with_key(with_key(c, "Vendor", "Name", "Lens"), "Vendor", "Name[fr]", "Objectif");
         }},
        {"spacing",
         [](std::string c) {
             // 9 is the length of "[Control]", and the 6 in the next replacement that of "Mode=0".
             c.replace(c.find("[Control]"), 9, "  [Control]  ");
             c.replace(c.find("Mode=0"), 6, "Mode =  0"); // trailing blanks are the value's
             return c;
         }},
        {"repeated group", [](std::string c) { return c + "\n[Control]\nNote=second\n"; }},
        {"crlf",
         [](std::string c) {
             std::string out;
             for (const char ch : c)
                 out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return out;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string config = with_key(sample_configuration, "Control", "Mode", "0");
        // The offsets and the flag are put in beforehand with the values the state has, so that
        // Mode is the one value the write has to change.
        for (const char *key : {"x_offset", "y_offset", "r_offset", "CfeValuesAreOffsets"})
            config = with_key(config, "OpticalAxis", key, "0");
        const std::string before = c.edit(config);
        init_with(before);
        ASSERT_EQ(lens_correction_set_mode(1), 0);
        std::string expected = before;
        const auto mode = expected.find("Mode");
        // Searching for the digit after the key finds it in "Mode=0" and in "Mode =  0" alike. One
        // digit replaces another, so the rest of the text does not move.
        const auto value = expected.find('0', mode);
        expected[value] = '1';
        EXPECT_EQ(configuration_on_disk(), expected);
        lens_correction_free();
    }
}

// The size limit applies to the writer too, because a larger file would be refused at the next
// load. Alignment is taken out so that setting it has to add text.
TEST_F(ConfigurationWriter, AWriteBeyondWhatTheReaderTakesFailsAndLeavesTheFile) {
    std::string config = without_group(sample_configuration, "Alignment");
    // The 4 are the newline, the # and the blank in front and the newline behind, so the result is
    // exactly 1048576 bytes.
    config += "\n# " + std::string(1048576 - config.size() - 4, 'x') + "\n";
    ASSERT_EQ(config.size(), 1048576u);
    init_with(config);
    EXPECT_EQ(lens_correction_set_alignment(0.5), -1);
    EXPECT_TRUE(
        log.contains(LOG_ERR, "write_configuration_file: the configuration would be larger than 1048576 bytes"));
    EXPECT_EQ(configuration_on_disk(), config);
    lens_correction_free();
    EXPECT_EQ(lens_correction_init(), 0) << "the file still loads";
}

TEST_F(ConfigurationWriter, FailedWriteIsReported) {
    init_with(sample_configuration);
    const std::string directory = root.under("/etc/lens_correction/q1234");
    // rmdir removes empty directories only, so the file goes first. With the directory gone the
    // write has no place for a new file.
    unlink((directory + "/dome-camera-2.conf").c_str());
    rmdir(directory.c_str());
    EXPECT_EQ(write_configuration_file(), -1);
    bool logged = false;
    // rfind with position 0 tests for a prefix; the rest of the message depends on the system's
    // error.
    for (const auto &entry : log.entries())
        logged |= entry.priority == LOG_ERR && entry.text.rfind("write_configuration_file: ", 0) == 0;
    EXPECT_TRUE(logged);

    lens_correction_free();
    // Once freed there is no configuration to save, and the call has to fail instead of writing an
    // empty file.
    EXPECT_EQ(write_configuration_file(), -1);
    EXPECT_TRUE(log.contains(LOG_ERR, "write_configuration_file: no configuration loaded"));
}

// A write neither shows a private file to others nor takes a group's right
// to write away, whatever the umask; a file the write creates gets 0644.
TEST_F(ConfigurationWriter, KeepsTheModeOfTheFileItReplaces) {
    init_with(sample_configuration);
    const std::string path = root.under(root.configuration_path());
    // Under this umask a file created with 0664 would come out as 0600, so the expected modes
    // appear only if the writer sets them explicitly.
    const mode_t previous = umask(077);
    for (const unsigned mode : {0600u, 0640u, 0660u, 0644u, 0664u}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(write_configuration_file(), 0);
        EXPECT_EQ(mode_on_disk(), mode) << std::oct << mode;
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(write_configuration_file(), 0);
    // The umask belongs to the whole process and would otherwise affect the tests that follow.
    umask(previous);
    EXPECT_EQ(mode_on_disk(), 0644u) << "a new file";
}

TEST_F(ConfigurationWriter, OwnerAndGroupAreKept) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only a privileged writer can keep another user's ownership";
    init_with(sample_configuration);
    const std::string path = root.under(root.configuration_path());
    // Numeric ids need no account behind them, and unusual ones cannot be mistaken for the ids of
    // the test process.
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(write_configuration_file(), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
}

// The writer's temporary files are ".<name>.lc-write-" and six characters;
// those that a killed writer left are removed at the next write, nothing
// else: not the user's copies, whatever their names.
TEST_F(ConfigurationWriter, RemovesItsOwnLeftoversAndNothingElse) {
    init_with(sample_configuration);
    const std::string directory = "/etc/lens_correction/q1234/";
    const std::string leftovers[] = {".dome-camera-2.conf.lc-write-Ab12Cd", ".dome-camera-2.conf.lc-write-000000"};
    // Near misses of the pattern: one character too few or too many, no leading dot, a dot among
    // the six, another file's name, a suffix.
    const std::string foreign[] = {
        "dome-camera-2.conf.tmp-backup",
        "dome-camera-2.conf.tmp-Ab12Cd",
        "dome-camera-2.conf.backup",
        ".dome-camera-2.conf.lc-write-Ab12C",
        ".dome-camera-2.conf.lc-write-Ab12Cd7",
        "dome-camera-2.conf.lc-write-Ab12Cd",
        ".dome-camera-2.conf.lc-write-Ab12C.",
        ".other.conf.lc-write-Ab12Cd",
        ".dome-camera-2.conf.lc-write-Ab12Cd.bak",
        "dome-camera-2.conf.AbC123",
    };
    for (const auto &name : leftovers)
        root.write(directory + name, "[Fixmath]\nMathFr");
    for (const auto &name : foreign)
        root.write(directory + name, "keep me");
    // One that a writer is still writing, and a directory of that name.
    const std::string busy = root.under(directory + ".dome-camera-2.conf.lc-write-Busy00");
    const int busy_fd = open(busy.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(busy_fd, 0);
    // The lock marks the file as in use. flock ties it to this open file description, so the
    // writer is kept out even though it runs in the same process.
    ASSERT_EQ(flock(busy_fd, LOCK_EX), 0);
    ASSERT_EQ(mkdir(root.under(directory + ".dome-camera-2.conf.lc-write-Dir000").c_str(), 0755), 0);

    ASSERT_EQ(write_configuration_file(), 0);
    for (const auto &name : leftovers) {
        EXPECT_FALSE(root.exists(directory + name)) << name;
        EXPECT_TRUE(log.contains(LOG_INFO, "write_configuration_file: removed '" + root.under(directory + name) +
                                               "', left by an interrupted write"));
    }
    for (const auto &name : foreign)
        EXPECT_EQ(root.read(directory + name), "keep me") << name;
    EXPECT_TRUE(g_file_test(busy.c_str(), G_FILE_TEST_IS_REGULAR));
    // The directory fits the name pattern but is no regular file, so the clean-up has to pass it
    // by.
    EXPECT_TRUE(root.exists(directory + ".dome-camera-2.conf.lc-write-Dir000"));
    close(busy_fd);
}

// Another writer (the engineer's `set`) changed the file since the camera
// loaded it: the camera's write sets only what the camera changed, in the
// file as it is, and keeps its own values until it reloads.
TEST_F(ConfigurationWriter, KeepsWhatAnotherWriterChangedSinceTheLoad) {
    init_with(sample_configuration);
    std::string changed = with_key(sample_configuration, "Coefficients", "c2", "0.25");
    changed = with_key(changed, "Control", "Mode", "1");
    changed = with_key(changed, "Vendor", "Note", "added by hand");
    root.write_configuration(changed);

    // Both sides changed Mode, the file to 1 and the camera to 2; for a key that the camera
    // changed, its value wins.
    ASSERT_EQ(lens_correction_set_mode(2), 0);
    EXPECT_EQ(key_on_disk("Coefficients", "c2"), "0.25");
    EXPECT_EQ(key_on_disk("Control", "Mode"), "2");
    EXPECT_EQ(key_on_disk("Vendor", "Note"), "added by hand");
    EXPECT_EQ(current_coefficient(1), 0.0) << "the camera keeps its own value until it reloads";

    // A later write of the camera's own still leaves the other's key alone.
    ASSERT_EQ(lens_correction_set_alignment(0.75), 0);
    // The state still has 0 for c2 and the file 0.25. To leave the key alone, the writer cannot go
    // by that difference; what counts is whether the camera changed the value itself.
    EXPECT_EQ(key_on_disk("Coefficients", "c2"), "0.25");
    EXPECT_EQ(key_on_disk("Alignment", "CropFactor"), "0.75");
    ASSERT_EQ(lens_correction_update(), 0);
    EXPECT_EQ(current_coefficient(1), 0.25);
    EXPECT_EQ(lens_correction_get_mode(), 2);
}

// The file was removed, or no longer loads: the write puts back the
// configuration as the camera holds it.
TEST_F(ConfigurationWriter, AFileThatIsGoneOrBrokenIsWrittenAsLastLoaded) {
    // The null pointer stands for a removed file. The cast gives both list elements the type const
    // char *, which the loop needs to deduce one.
    for (const char *broken : {static_cast<const char *>(nullptr), "[Fixmath]\nMathFracBits=16\nno key file\n"}) {
        SCOPED_TRACE(broken ? "broken" : "gone");
        init_with(sample_configuration);
        if (broken)
            root.write_configuration(broken);
        else
            ASSERT_EQ(unlink(root.under(root.configuration_path()).c_str()), 0);
        ASSERT_EQ(lens_correction_set_mode(1), 0);
        EXPECT_EQ(key_on_disk("Control", "Mode"), "1");
        EXPECT_EQ(key_on_disk("CoefficientControlData.c3", "DefaultValue"), "0.05");
        // The comment line survives too, so the text as loaded is kept and not just its keys and
        // values.
        EXPECT_NE(configuration_on_disk().find("# Lens correction of the Dome Camera 2\n"), std::string::npos);
        lens_correction_free();
    }
}

TEST_F(ConfigurationWriter, FailedReplacementLeavesNoTemporaryFile) {
    init_with(sample_configuration);
    // A directory in the file's place: the rename over it fails.
    const std::string path = root.under(root.configuration_path());
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // With an entry inside, the directory cannot be removed to make room either.
    root.write(root.configuration_path() + "/inside", "");
    EXPECT_EQ(write_configuration_file(), -1);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(root.under("/etc/lens_correction/q1234")))
        names.push_back(entry.path().filename());
    // What is left is the directory that stood in the way, so the temporary file was removed after
    // the failed rename.
    EXPECT_EQ(names, std::vector<std::string>{"dome-camera-2.conf"});
}

} // namespace
} // namespace lc
