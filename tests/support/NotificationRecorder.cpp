// A tiny org.freedesktop.Notifications service for tests: on the bus of
// DBUS_SESSION_BUS_ADDRESS, it appends "summary TAB body LF" to the file named by its argument
// for each Notify call and answers with an id. It prints "ready" once it owns the name and
// ends by itself after 120 s.
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus)
        return 1;
    if (dbus_bus_request_name(bus, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    dbus_uint32_t id = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && dbus_connection_read_write(bus, 100)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) {
                const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
                dbus_uint32_t replaces = 0;
                if (dbus_message_get_args(message, &error, DBUS_TYPE_STRING, &app, DBUS_TYPE_UINT32,
                                          &replaces, DBUS_TYPE_STRING, &icon, DBUS_TYPE_STRING,
                                          &summary, DBUS_TYPE_STRING, &body, DBUS_TYPE_INVALID)) {
                    std::ofstream(argv[1], std::ios::app)
                        << app << "\t" << summary << "\t" << body << "\n";
                }
                dbus_error_free(&error);
                DBusMessage* reply = dbus_message_new_method_return(message);
                ++id;
                dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
                dbus_connection_send(bus, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(message);
        }
    }
    return 0;
}
