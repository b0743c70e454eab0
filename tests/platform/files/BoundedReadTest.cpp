#include "platform/files/BoundedRead.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/platform/files/FilledPipe.h"

namespace qelvo::platform::files::testing {
namespace {

using End = BoundedRead::End;

struct Case {
    const char* name;
    std::size_t size;  // bytes the pipe holds
    std::size_t maxBytes;
    PastLimit past;
    End end;
    std::size_t kept;
    // Whether the writer got every byte in: the input was read to its end. None where that
    // hangs on the size of the system's pipe buffer.
    std::optional<bool> writerDone;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class BoundedReadTest : public ::testing::TestWithParam<Case> {};

// More than the pipe holds and a read takes together: a writer can only finish when read to
// its end.
constexpr std::size_t kLarge = 1 << 20;

TEST_P(BoundedReadTest, KeepsAtMostTheLimit) {
    const Case& c = GetParam();
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    FilledPipe pipe(bytes);
    const BoundedRead read = pipe.Read(c.maxBytes, c.past);
    EXPECT_EQ(read.end, c.end);
    EXPECT_EQ(read.bytes, bytes.substr(0, c.kept));
    const bool writerDone = pipe.Finish();
    if (c.writerDone) {
        EXPECT_EQ(writerDone, *c.writerDone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundedReadTest,
    ::testing::Values(
        Case{"Empty", 0, 10, PastLimit::kStop, End::kEnd, 0, true},
        Case{"EmptyWithNoRoom", 0, 0, PastLimit::kStop, End::kEnd, 0, true},
        Case{"Under", 3, 10, PastLimit::kStop, End::kEnd, 3, true},
        Case{"Exactly", 10, 10, PastLimit::kStop, End::kEnd, 10, true},
        Case{"OneOver", 11, 10, PastLimit::kStop, End::kTooLarge, 10, true},
        Case{"OneByteWithNoRoom", 1, 0, PastLimit::kStop, End::kTooLarge, 0, true},
        Case{"ManyReadsExactly", 20000, 20000, PastLimit::kStop, End::kEnd, 20000, true},
        Case{"ManyReadsOneOver", 20001, 20000, PastLimit::kStop, End::kTooLarge, 20000,
             std::nullopt},
        Case{"StopLeavesTheRest", kLarge, 10, PastLimit::kStop, End::kTooLarge, 10, false},
        Case{"DrainReadsToTheEnd", kLarge, 10, PastLimit::kDrain, End::kTooLarge, 10, true},
        Case{"DrainUnderTheLimit", 3, 10, PastLimit::kDrain, End::kEnd, 3, true}));

TEST(BoundedRead, AnEndThatCannotBeReadFails) {
    const BoundedRead read = ReadWriteEnd();
    EXPECT_EQ(read.end, End::kFailed);
    EXPECT_NE(read.error, 0);
    EXPECT_EQ(read.bytes, "");
}

}  // namespace
}  // namespace qelvo::platform::files::testing
