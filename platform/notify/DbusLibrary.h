#pragma once
// libdbus's entry points, loaded the first time a notice is to be shown.
//
// Linked directly, libdbus and the libraries it depends on are loaded into every run, and each
// later run-time load (the client library of the first request) searches their symbols too,
// although a notice is shown only after the rare scheduled run that needs the person.

#include <dbus/dbus.h>

namespace qelvo::platform::notify::dbus {

/// The entry points this layer uses, named after the library's functions without "dbus_".
struct Api {
    decltype(&::dbus_error_init) error_init;
    decltype(&::dbus_error_free) error_free;
    decltype(&::dbus_validate_utf8) validate_utf8;
    decltype(&::dbus_connection_open_private) connection_open_private;
    decltype(&::dbus_connection_set_exit_on_disconnect) connection_set_exit_on_disconnect;
    decltype(&::dbus_connection_get_is_authenticated) connection_get_is_authenticated;
    decltype(&::dbus_connection_get_is_connected) connection_get_is_connected;
    decltype(&::dbus_connection_read_write) connection_read_write;
    decltype(&::dbus_connection_send_with_reply_and_block) connection_send_with_reply_and_block;
    decltype(&::dbus_connection_close) connection_close;
    decltype(&::dbus_connection_unref) connection_unref;
    decltype(&::dbus_bus_set_unique_name) bus_set_unique_name;
    decltype(&::dbus_message_new_method_call) message_new_method_call;
    decltype(&::dbus_message_get_args) message_get_args;
    decltype(&::dbus_message_unref) message_unref;
    decltype(&::dbus_message_iter_init_append) message_iter_init_append;
    decltype(&::dbus_message_iter_append_basic) message_iter_append_basic;
    decltype(&::dbus_message_iter_open_container) message_iter_open_container;
    decltype(&::dbus_message_iter_close_container) message_iter_close_container;
};

/// The library's entry points, loaded on the first call (thread-safe); nullptr when the library
/// or one of them cannot be loaded, and then no notice can be shown.
[[nodiscard]] const Api* Library();

}  // namespace qelvo::platform::notify::dbus
