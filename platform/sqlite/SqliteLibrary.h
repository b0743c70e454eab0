#pragma once
// SQLite's entry points, loaded when the first database is opened: a run that reads none
// never loads the library.

#include <sqlite3.h>

#include <string>

namespace qelvo::platform::sqlite::library {

/// The entry points this layer uses, named after the library's functions without "sqlite3_".
struct Api {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close_v2) close_v2;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_progress_handler) progress_handler;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_bind_text) bind_text;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_type) column_type;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_extended_errcode) extended_errcode;
};

/// The loaded library's entry points; nullptr when it cannot be loaded (`reason` then says
/// why, naming the file).
[[nodiscard]] const Api* Library(std::string* reason = nullptr);

/// True once Library() has loaded it.
[[nodiscard]] bool IsLoaded();

}  // namespace qelvo::platform::sqlite::library
