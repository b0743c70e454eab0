#include "platform/sqlite/SqliteLibrary.h"

#include <atomic>

#include "platform/program/DynamicLibrary.h"

namespace qelvo::platform::sqlite::library {

namespace {

struct Loader {
    Api api{};
    bool loaded = false;
    std::string reason;

    Loader() {
        // Kept open for the life of the process, as a linked library would be.
        void* handle = program::OpenLibrary(QELVO_SQLITE_LIBRARY, &reason);
        if (handle == nullptr)
            return;
        const bool all =
            program::FindFunction(handle, "sqlite3_open_v2", api.open_v2) &&
            program::FindFunction(handle, "sqlite3_close_v2", api.close_v2) &&
            program::FindFunction(handle, "sqlite3_busy_timeout", api.busy_timeout) &&
            program::FindFunction(handle, "sqlite3_progress_handler", api.progress_handler) &&
            program::FindFunction(handle, "sqlite3_exec", api.exec) &&
            program::FindFunction(handle, "sqlite3_prepare_v2", api.prepare_v2) &&
            program::FindFunction(handle, "sqlite3_bind_text", api.bind_text) &&
            program::FindFunction(handle, "sqlite3_step", api.step) &&
            program::FindFunction(handle, "sqlite3_column_count", api.column_count) &&
            program::FindFunction(handle, "sqlite3_column_type", api.column_type) &&
            program::FindFunction(handle, "sqlite3_column_text", api.column_text) &&
            program::FindFunction(handle, "sqlite3_column_bytes", api.column_bytes) &&
            program::FindFunction(handle, "sqlite3_column_int64", api.column_int64) &&
            program::FindFunction(handle, "sqlite3_finalize", api.finalize) &&
            program::FindFunction(handle, "sqlite3_errmsg", api.errmsg) &&
            program::FindFunction(handle, "sqlite3_extended_errcode", api.extended_errcode);
        if (!all) {
            reason = std::string(QELVO_SQLITE_LIBRARY) + " lacks a function this program uses";
            return;
        }
        loaded = true;
    }
};

std::atomic<bool> g_loaded{false};

}  // namespace

const Api* Library(std::string* reason) {
    static const Loader loader;
    g_loaded.store(loader.loaded, std::memory_order_release);
    if (!loader.loaded && reason != nullptr)
        *reason = loader.reason;
    return loader.loaded ? &loader.api : nullptr;
}

bool IsLoaded() {
    return g_loaded.load(std::memory_order_acquire);
}

}  // namespace qelvo::platform::sqlite::library
