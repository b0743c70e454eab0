// The running program's path from this test, and from a copy of it in a folder whose name is
// long and outside ASCII: such a path must come back whole, never cut, mangled or bare.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/program/ProgramPath.h"
#include "tests/platform/program/ProgramPathSupport.h"

namespace qelvo::platform::program {
namespace {

namespace fs = std::filesystem;

constexpr char kCompanion[] = "qelvo-companion";

fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Checks a reported pair of lines against the program file it should name.
void ExpectNames(const std::string& running, const std::string& beside, const fs::path& program) {
    ASSERT_FALSE(running.empty());
    const fs::path reported = FromUtf8(running);
    EXPECT_TRUE(reported.is_absolute()) << running;
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(reported, program, error)) << running << " vs " << Utf8(program);
    EXPECT_EQ(beside, Utf8(reported.parent_path() / kCompanion));
}

TEST(ProgramPath, NamesThisProgramAndItsFolder) {
    const fs::path self = fs::path(::testing::internal::GetArgvs()[0]);
    ExpectNames(RunningProgramPath(), BesideRunningProgram(kCompanion), fs::absolute(self));
}

// The folder's name is in three scripts and the path as long as a program may be started from
// (past the first buffer's 256 bytes on Linux); the copy reports what it finds into a file of
// ours.
TEST(ProgramPath, ACopyInALongNonAsciiFolderFindsItself) {
    const fs::path base =
        fs::temp_directory_path() /
        ("program-path-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path self = fs::absolute(fs::path(::testing::internal::GetArgvs()[0]));
    fs::path folder = base / fs::path(u8"程序-Ωμέγα-Ünï");
    const std::string step(24, 'd');
    while ((folder / step / self.filename()).native().size() < kLongestStartablePath)
        folder /= step;
    fs::create_directories(folder);
    const fs::path copy = folder / self.filename();
    fs::copy_file(self, copy);
    const fs::path report = base / "report.txt";
    EXPECT_EQ(RunProgram(copy, "--report=" + Utf8(report)), 0) << Utf8(copy);
    std::ifstream in(report, std::ios::binary);
    std::string running;
    std::string beside;
    std::getline(in, running);
    std::getline(in, beside);
    in.close();
    ExpectNames(running, beside, copy);
    EXPECT_GE(running.size(), kLongestStartablePath - step.size() - 1);
    std::error_code error;
    fs::remove_all(base, error);
}

}  // namespace
}  // namespace qelvo::platform::program

// `--report=FILE`: write the two paths into FILE (one a line) and exit; the copy's mode.
int main(int argc, char** argv) {
    const std::string report = "--report=";
    if (argc == 2 && std::string(argv[1]).rfind(report, 0) == 0) {
        std::string file(argv[1] + report.size());
        std::ofstream out(std::filesystem::path(std::u8string(file.begin(), file.end())),
                          std::ios::binary);
        out << qelvo::platform::program::RunningProgramPath() << '\n'
            << qelvo::platform::program::BesideRunningProgram("qelvo-companion") << '\n';
        return out ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
