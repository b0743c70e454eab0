#include "platform/files/PrivateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace qelvo::platform::files {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class PrivateFilesTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/qelvo-files-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        testing::SetBeforeRenameHook(nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    [[nodiscard]] std::string Path(const std::string& name) const { return dir + "/" + name; }
    // A file or folder of another user: made and given away when the tests run as root, else a
    // system one that root owns.
    [[nodiscard]] std::string Foreign(const std::string& name, bool folder) const {
        if (::geteuid() != 0)
            return folder ? "/etc" : "/etc/passwd";
        const std::string path = Path(name);
        if (folder)
            fs::create_directory(path);
        else
            Write(path, "theirs");
        EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        return path;
    }
    // The names in the test's folder, sorted.
    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PrivateFilesTest, FoldersComeFromXdgVariablesElseTheHome) {
    struct Case {
        const char* home;
        const char* config;  // XDG_CONFIG_HOME; nullptr: unset
        const char* state;   // XDG_STATE_HOME
        std::string configFolder, stateFolder;
    } cases[] = {
        {"/h", nullptr, nullptr, "/h/.config/qelvo", "/h/.local/state/qelvo"},
        {"/h", "/c", "/s", "/c/qelvo", "/s/qelvo"},
        {"/h", "relative", "", "/h/.config/qelvo", "/h/.local/state/qelvo"},  // not absolute
    };
    const std::string saved[] = {std::getenv("HOME") ? std::getenv("HOME") : ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configFolder);
        ::setenv("HOME", c.home, 1);
        c.config ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(ConfigFolder(), c.configFolder);
        EXPECT_EQ(StateFolder(), c.stateFolder);
    }
    ::setenv("HOME", saved[0].c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_STATE_HOME");
}

TEST_F(PrivateFilesTest, PrivateFolderIsMadeOrClosedAndNeverALinkOrAnothersFolder) {
    const std::string made = Path("a/b/qelvo");
    EXPECT_TRUE(MakePrivateFolder(made).ok);
    EXPECT_EQ(Mode(made), 0700u);
    EXPECT_TRUE(MakePrivateFolder(made).ok) << "again: nothing to do";

    const std::string open = Path("open");
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);  // as `mkdir -p` leaves it
    EXPECT_TRUE(MakePrivateFolder(open).ok);
    EXPECT_EQ(Mode(open), 0700u);

    fs::create_directory_symlink(made, Path("link"));
    const std::string file = Path("file");
    Write(file, "x");
    struct Case {
        std::string folder;
        const char* problem;
    } refused[] = {
        {Path("link"), "symbolic link"},
        {file, "not a folder"},
        {Foreign("theirs", true), "another user"},
        {"relative/qelvo", "absolute"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.folder);
        const Done done = MakePrivateFolder(c.folder);
        EXPECT_FALSE(done.ok);
        EXPECT_NE(done.problem.find(c.problem), std::string::npos) << done.problem;
    }
    EXPECT_EQ(Mode(made), 0700u) << "the link's target is untouched";
}

TEST_F(PrivateFilesTest, ReadTakesOnlyOwnRegularFilesWithinTheLimit) {
    Write(Path("own"), "cookie");
    Write(Path("big"), std::string(101, 'x'));
    fs::create_symlink(Path("own"), Path("link"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        const char* problem;  // nullptr: read
        ReadStatus status;
    } cases[] = {
        {Path("own"), nullptr, ReadStatus::kOk},
        {Path("none"), "No such file", ReadStatus::kMissing},
        {Path("link"), "symbolic link", ReadStatus::kLink},
        // and no hang waiting for a writer
        {Path("fifo"), "not a regular file", ReadStatus::kNotAFile},
        {Path("folder"), "not a regular file", ReadStatus::kDirectory},
        {Path("big"), "larger than 100 bytes", ReadStatus::kTooLarge},
        {Foreign("theirs", false), "another user", ReadStatus::kNotYours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Content content = ReadOwnFile(c.path, 100);
        EXPECT_EQ(content.done.ok, c.problem == nullptr) << content.done.problem;
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.done.missing, c.status == ReadStatus::kMissing);
        if (c.problem) {
            EXPECT_NE(content.done.problem.find(c.problem), std::string::npos)
                << content.done.problem;
            EXPECT_EQ(content.bytes, "");
        } else {
            EXPECT_EQ(content.bytes, "cookie");
        }
    }
}

TEST_F(PrivateFilesTest, APathThePersonNamedMayBeALinkButNotOpenToOthers) {
    Write(Path("own"), "cookie");
    fs::create_symlink(Path("own"), Path("link"));
    Write(Path("open"), "cookie", 0644);
    const OwnFileRules named{.followLink = true, .privateOnly = true};
    EXPECT_EQ(ReadOwnFile(Path("link"), 100, named).bytes, "cookie");
    const Content open = ReadOwnFile(Path("open"), 100, named);
    EXPECT_EQ(open.status, ReadStatus::kOpenToOthers);
    EXPECT_EQ(open.bytes, "");
    EXPECT_EQ(ReadOwnFile(Path("open"), 100).bytes, "cookie") << "the program's own rules";
}

TEST_F(PrivateFilesTest, ReplaceWritesAPrivateFileWholeAndLeavesNothingElse) {
    const std::string path = Path("cookie");
    ASSERT_TRUE(ReplaceContent(path, "first").ok);
    EXPECT_EQ(Read(path), "first");
    EXPECT_EQ(Mode(path), 0600u);
    Write(path, "old", 0644);  // a file made by hand, open to others
    ASSERT_TRUE(ReplaceContent(path, "second").ok);
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(Mode(path), 0600u) << "a new file, not the old one rewritten";
    EXPECT_EQ(Names(), std::vector<std::string>{"cookie"}) << "no temporary file left";
}

TEST_F(PrivateFilesTest, ReplaceAndAppendRefuseLinksAndAnothersFilesLeavingThemAlone) {
    Write(Path("target"), "keep");
    fs::create_symlink(Path("target"), Path("link"));
    const std::string foreign = Foreign("theirs", false);
    const std::string foreignBefore = Read(foreign);
    for (const auto& [name, write] :
         {std::pair<const char*, Done (*)(const std::string&, const std::string&)>{"replace",
                                                                                   ReplaceContent},
          {"append", AppendToFile}}) {
        SCOPED_TRACE(name);
        const Done viaLink = write(Path("link"), "evil");
        EXPECT_FALSE(viaLink.ok);
        EXPECT_NE(viaLink.problem.find("symbolic link"), std::string::npos) << viaLink.problem;
        EXPECT_EQ(Read(Path("target")), "keep");
        const Done theirs = write(foreign, "evil");
        EXPECT_FALSE(theirs.ok);
        EXPECT_NE(theirs.problem.find("another user"), std::string::npos) << theirs.problem;
        EXPECT_EQ(Read(foreign), foreignBefore);
    }
    // A folder of another user is no place for a private file.
    if (::geteuid() == 0) {
        const std::string folder = Foreign("their-folder", true);
        const Done done = ReplaceContent(folder + "/cookie", "x");
        EXPECT_FALSE(done.ok);
        EXPECT_NE(done.problem.find("another user"), std::string::npos) << done.problem;
    } else {
        EXPECT_FALSE(ReplaceContent("/etc/qelvo-cookie", "x").ok);
    }
}

// A crash after the new content is written and before the rename leaves the old file whole;
// the next replace works as if nothing had happened.
TEST_F(PrivateFilesTest, CrashBeforeTheRenameLeavesTheOldContent) {
    const std::string path = Path("cookie");
    ASSERT_TRUE(ReplaceContent(path, "old cookie").ok);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        testing::SetBeforeRenameHook([] { ::_exit(42); });
        (void)ReplaceContent(path, "new cookie that never lands");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42) << "the crash came between write and rename";
    EXPECT_EQ(Read(path), "old cookie");
    EXPECT_EQ(ReadOwnFile(path, 100).bytes, "old cookie");
    ASSERT_TRUE(ReplaceContent(path, "newer").ok);
    EXPECT_EQ(Read(path), "newer");
}

TEST_F(PrivateFilesTest, AppendAddsToAPrivateFileAndRemoveToleratesNothingThere) {
    const std::string path = Path("history");
    ASSERT_TRUE(AppendToFile(path, "one\n").ok);
    ASSERT_TRUE(AppendToFile(path, "two\n").ok);
    EXPECT_EQ(Read(path), "one\ntwo\n");
    EXPECT_EQ(Mode(path), 0600u);
    ASSERT_TRUE(SetAside(path, path + ".damaged").ok);
    EXPECT_EQ(Read(path + ".damaged"), "one\ntwo\n");
    EXPECT_TRUE(RemoveFile(path + ".damaged").ok);
    EXPECT_TRUE(RemoveFile(path + ".damaged").ok) << "already gone";
    EXPECT_TRUE(Names().empty());
    fs::create_symlink(Path("elsewhere"), Path("link"));
    EXPECT_TRUE(RemoveFile(Path("link")).ok);
    EXPECT_TRUE(Names().empty()) << "the link itself is removed";
}

}  // namespace
}  // namespace qelvo::platform::files
