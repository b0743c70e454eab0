// A database read while its writer holds it: the committed state, never a half-written one;
// and every file that is no readable database of the user's own, told apart.
#include "platform/sqlite/Database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/SqliteShell.h"

namespace qelvo::platform::sqlite {
namespace {

namespace fs = std::filesystem;
using qelvo::testing::RunSqlite;
using qelvo::testing::SqliteWriter;

class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const fs::path base = fs::temp_directory_path();
        std::string pattern = (base / "sqlite-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/cookies.sqlite";
        // The copies of a locked database are made here, where the test sees them.
        temporary_ = folder_ + ".tmp";
        fs::create_directory(temporary_);
        ::setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        fs::remove_all(temporary_);
    }

    // The rows of t, "a,b,c", or the failure's detail after "! ".
    std::string Read(const std::string& path,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(200),
                     bool* copied = nullptr, const Limits& limits = {}) {
        Result why;
        const std::unique_ptr<Database> db = Database::Open(path, why, wait);
        if (!db)
            return "! " + std::to_string(static_cast<int>(why.failure)) + " " + why.detail;
        if (copied)
            *copied = db->ReadFromCopy();
        std::string rows;
        const Result read = db->Query(
            "SELECT v FROM t WHERE v <> ?1 ORDER BY v", {"skipped"},
            [&](const Row& row) {
                rows += (rows.empty() ? "" : ",") + std::string(row.Text(0));
                return true;
            },
            limits);
        if (!read)
            return "! " + std::to_string(static_cast<int>(read.failure)) + " " + read.detail;
        return rows;
    }

    std::string folder_;
    std::string path_;
    std::string temporary_;
};

constexpr const char* kTable =
    "CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('a'), ('b'), ('skipped');";
// Enough rows that a change of them all spills into the file; the reader skips them.
constexpr const char* kFiller =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) INSERT INTO t "
    "SELECT 'skipped' FROM n; INSERT INTO t VALUES ('c');";

// Each writer holds the database as a browser may while it runs; the reader sees what was
// committed, whether it lies in the write-ahead log, the database or under a journal.
TEST_F(DatabaseTest, ReadsTheCommittedStateWhileAWriterHoldsTheDatabase) {
    struct Case {
        const char* name;
        const char* made;    // run to its end before the writer starts
        const char* writer;  // run by a shell that stays open
        const char* rows;
        bool copied;
    } cases[] = {
        // Committed rows only in the log (no checkpoint), one transaction still open.
        {"shared write-ahead log", "PRAGMA journal_mode=WAL;",
         "PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES ('d'); BEGIN; INSERT INTO t "
         "VALUES ('uncommitted');",
         "a,b,c,d", false},
        // As Firefox keeps its cookies: the log with an exclusive lock, no shared index.
        {"exclusive write-ahead log", "PRAGMA journal_mode=WAL;",
         "PRAGMA locking_mode=EXCLUSIVE; PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES "
         "('d'); BEGIN; INSERT INTO t VALUES ('uncommitted');",
         "a,b,c,d", true},
        // A rollback journal's writer in the middle of a transaction that changed rows in
        // place and spilled them into the file: only the journal holds what was committed.
        {"exclusive journal mid-transaction", "PRAGMA journal_mode=DELETE;",
         "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=1; BEGIN; UPDATE t SET v = "
         "'uncommitted' || v;",
         "a,b,c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        ASSERT_TRUE(RunSqlite(path_, std::string(c.made) + kTable + kFiller));
        const SqliteWriter writer(path_, c.writer);
        ASSERT_TRUE(writer.Ready());
        bool copied = false;
        EXPECT_EQ(Read(path_, std::chrono::milliseconds(200), &copied), c.rows);
        EXPECT_EQ(copied, c.copied);
        // The copy went with the object.
        EXPECT_TRUE(fs::is_empty(temporary_));
    }
    EXPECT_TRUE(Loaded());
}

TEST_F(DatabaseTest, SaysWhyAFileIsNoDatabaseToRead) {
    ASSERT_TRUE(RunSqlite(folder_ + "/good.sqlite",
                          std::string(kTable) +
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                              "WHERE i<20000) INSERT INTO t SELECT printf('%0200d', i) FROM n;"));
    const auto size = fs::file_size(folder_ + "/good.sqlite");
    fs::copy_file(folder_ + "/good.sqlite", folder_ + "/truncated.sqlite");
    fs::resize_file(folder_ + "/truncated.sqlite", size / 2);
    std::ofstream(folder_ + "/text.sqlite") << "session=abc; this is no database at all\n"
                                            << std::string(4096, 'x');
    fs::create_directory(folder_ + "/folder.sqlite");
    // Another user's file, reached through a link in the user's own folder.
    std::string foreign = "/etc/passwd";
    if (::geteuid() == 0) {
        foreign = folder_ + "/foreign.sqlite";
        fs::copy_file(folder_ + "/good.sqlite", foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(foreign, folder_ + "/link.sqlite");
    fs::create_symlink(folder_ + "/good.sqlite", folder_ + "/own-link.sqlite");

    struct Case {
        const char* file;
        Failure failure;
    } cases[] = {
        {"good.sqlite", Failure::kNone},       {"own-link.sqlite", Failure::kNone},
        {"missing.sqlite", Failure::kMissing}, {"folder.sqlite", Failure::kNotAFile},
        {"link.sqlite", Failure::kNotYours},   {"truncated.sqlite", Failure::kDamaged},
        {"text.sqlite", Failure::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string got = Read(folder_ + "/" + c.file);
        if (c.failure == Failure::kNone)
            EXPECT_EQ(got.substr(0, 4), "0000") << got;
        else
            EXPECT_EQ(got.substr(0, 4), "! " + std::to_string(static_cast<int>(c.failure)) + " ")
                << got;
    }
    // A query past its bounds ends, told apart from a damaged file.
    EXPECT_EQ(Read(folder_ + "/good.sqlite", std::chrono::milliseconds(200), nullptr, {.rows = 100})
                  .substr(0, 4),
              "! " + std::to_string(static_cast<int>(Failure::kTooMuch)) + " ");
    EXPECT_EQ(
        Read(folder_ + "/good.sqlite", std::chrono::milliseconds(200), nullptr, {.steps = 10'000})
            .substr(0, 4),
        "! " + std::to_string(static_cast<int>(Failure::kTooMuch)) + " ");
}

}  // namespace
}  // namespace qelvo::platform::sqlite
