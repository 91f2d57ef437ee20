/*
 * Recomputes the results of each configuration in the stored record and expects them to agree with
 * the stored ones in every bit. The record is read once for the suite and shared by the tests,
 * which leave it unchanged. A second test alters copies of one entry's results to show that the
 * comparison notices a difference and names it.
 */
#include "golden_record.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#ifndef LC_GOLDEN_RECORD
#error "LC_GOLDEN_RECORD must name the record file"
#endif

namespace lc::golden {
namespace {

class GoldenRecord : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        auto read = read_record(LC_GOLDEN_RECORD, &error);
        ASSERT_TRUE(read) << error;
        // A failed read returns before this assignment and leaves `record` null, which the tests
        // check before using it.
        record = new std::vector<Entry>(std::move(*read));
    }
    static void TearDownTestSuite() {
        delete record;
        record = nullptr;
    }

    static std::vector<Entry> *record;
};

std::vector<Entry> *GoldenRecord::record = nullptr;

TEST_F(GoldenRecord, EveryConfigurationGivesTheRecordedResults) {
    ASSERT_NE(record, nullptr);
    std::size_t matched = 0;
    // Limits the messages, not the verdict: with 30 mismatches 20 are described, and the final
    // comparison of `matched` with the size still fails.
    std::size_t reported = 0;
    for (std::size_t i = 0; i < record->size(); ++i) {
        const Entry &entry = (*record)[i];
        const std::string difference =
            first_difference(entry.configuration, entry.results, compute(entry.configuration));
        if (difference.empty())
            ++matched;
        else if (++reported <= 20)
            ADD_FAILURE() << "configuration " << i << " (" << describe(entry.configuration) << "): " << difference;
    }
    std::printf("golden record: %zu of %zu configurations match\n", matched, record->size());
    EXPECT_EQ(matched, record->size());
}

// The comparison itself: a record that differs in one table word, one
// margin or one double's last bit is reported, naming what differs.
TEST_F(GoldenRecord, ADifferenceNamesTheFirstDifferingValue) {
    ASSERT_NE(record, nullptr);
    const Entry *mode2 = nullptr;
    for (const Entry &entry : *record)
        if (entry.configuration.mode == 2 && entry.results.table.size() > 100) {
            // Mode 2 is the mode whose calls set the margins, and more than 100 words make the
            // indices 77 and 90 below valid.
            mode2 = &entry;
            break;
        }
    ASSERT_NE(mode2, nullptr);
    const Results actual = compute(mode2->configuration);
    ASSERT_EQ(first_difference(mode2->configuration, mode2->results, actual), "");

    Results expected = mode2->results;
    // Word 77 is odd, hence the y of grid point 38. Word 90 is changed too, so the test also shows
    // that the earlier one is named.
    expected.table[77] ^= 1;
    expected.table[90] ^= 1;
    EXPECT_NE(first_difference(mode2->configuration, expected, actual).find("table word 77 (the mapped y"),
              std::string::npos)
        << first_difference(mode2->configuration, expected, actual);

    expected = mode2->results;
    expected.margins[1] += 1;
    EXPECT_NE(first_difference(mode2->configuration, expected, actual).find("bottom margin"), std::string::npos);

    expected = mode2->results;
    expected.fields_of_view[2][1] ^= 1;
    EXPECT_NE(first_difference(mode2->configuration, expected, actual).find("vertical field of view 2"),
              std::string::npos);
}

} // namespace
} // namespace lc::golden
