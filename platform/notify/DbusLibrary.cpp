#include "platform/notify/DbusLibrary.h"

#include "platform/program/DynamicLibrary.h"

namespace qelvo::platform::notify::dbus {

namespace {

struct Loader {
    Api api{};
    bool loaded = false;

    Loader() {
        // Kept open for the life of the process, as a linked library would be.
        void* library = program::OpenLibrary(QELVO_DBUS_LIBRARY);
        if (library == nullptr)
            return;
        loaded =
            program::FindFunction(library, "dbus_error_init", api.error_init) &&
            program::FindFunction(library, "dbus_error_free", api.error_free) &&
            program::FindFunction(library, "dbus_validate_utf8", api.validate_utf8) &&
            program::FindFunction(library, "dbus_connection_open_private",
                                  api.connection_open_private) &&
            program::FindFunction(library, "dbus_connection_set_exit_on_disconnect",
                                  api.connection_set_exit_on_disconnect) &&
            program::FindFunction(library, "dbus_connection_get_is_authenticated",
                                  api.connection_get_is_authenticated) &&
            program::FindFunction(library, "dbus_connection_get_is_connected",
                                  api.connection_get_is_connected) &&
            program::FindFunction(library, "dbus_connection_read_write",
                                  api.connection_read_write) &&
            program::FindFunction(library, "dbus_connection_send_with_reply_and_block",
                                  api.connection_send_with_reply_and_block) &&
            program::FindFunction(library, "dbus_connection_close", api.connection_close) &&
            program::FindFunction(library, "dbus_connection_unref", api.connection_unref) &&
            program::FindFunction(library, "dbus_bus_set_unique_name", api.bus_set_unique_name) &&
            program::FindFunction(library, "dbus_message_new_method_call",
                                  api.message_new_method_call) &&
            program::FindFunction(library, "dbus_message_get_args", api.message_get_args) &&
            program::FindFunction(library, "dbus_message_unref", api.message_unref) &&
            program::FindFunction(library, "dbus_message_iter_init_append",
                                  api.message_iter_init_append) &&
            program::FindFunction(library, "dbus_message_iter_append_basic",
                                  api.message_iter_append_basic) &&
            program::FindFunction(library, "dbus_message_iter_open_container",
                                  api.message_iter_open_container) &&
            program::FindFunction(library, "dbus_message_iter_close_container",
                                  api.message_iter_close_container);
        // Without one of them (an older library) nothing is used: not a half-working mix.
    }
};

}  // namespace

const Api* Library() {
    static const Loader loader;
    return loader.loaded ? &loader.api : nullptr;
}

}  // namespace qelvo::platform::notify::dbus
