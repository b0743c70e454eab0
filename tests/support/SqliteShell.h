#pragma once
// Databases made by tests with the sqlite3 command-line shell (dev.sh installs it): a script
// run to its end, or a writer that keeps its connection open while the test reads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qelvo::testing {

/// Runs `sql` on the database at `path` (made when missing); false when the shell failed.
inline bool RunSqlite(const std::string& path, const std::string& sql) {
    const std::string script = path + ".sql";
    std::ofstream(script, std::ios::binary) << ".bail on\n" << sql << "\n";
    const int status =
        std::system(("sqlite3 '" + path + "' < '" + script + "' > /dev/null").c_str());
    std::filesystem::remove(script);
    return status == 0;
}

/// A sqlite3 shell on `path` that has run `sql` and keeps its connection (its locks, its
/// write-ahead log, its open transaction) until the object goes.
class SqliteWriter {
  public:
    SqliteWriter(const std::string& path, const std::string& sql) : ready_(path + ".ready") {
        std::filesystem::remove(ready_);
        shell_ = ::popen(("sqlite3 '" + path + "' > /dev/null").c_str(), "w");
        if (shell_ == nullptr)
            return;
        const std::string script = ".bail on\n" + sql + "\n.shell touch '" + ready_ + "'\n";
        std::fwrite(script.data(), 1, script.size(), shell_);
        std::fflush(shell_);
        // The shell says it is done by the file it makes; a failed script never makes it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(ready_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SqliteWriter() {
        if (shell_ != nullptr)
            ::pclose(shell_);
        std::filesystem::remove(ready_);
    }
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    /// True when the shell ran the whole script and holds its connection.
    [[nodiscard]] bool Ready() const { return std::filesystem::exists(ready_); }

  private:
    std::string ready_;
    FILE* shell_ = nullptr;
};

}  // namespace qelvo::testing
