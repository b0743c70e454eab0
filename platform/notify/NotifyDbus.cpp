#include <dbus/dbus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/notify/Notify.h"

namespace qelvo::platform::notify {

namespace {

// A desktop that does not answer within this long has no notification service worth waiting
// for: the run's outcome is recorded either way.
constexpr int kReplyTimeoutMs = 5000;

// The session bus's address, never one that would start a bus of its own (autolaunch).
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        if (::access(socket.c_str(), F_OK) == 0)
            return "unix:path=" + socket;
    }
    return {};
}

// The bus's Hello, bounded as the call is (dbus_bus_register would wait 25 s for a bus that
// takes the connection and never answers).
bool Register(DBusConnection* bus) {
    // libdbus would wait for the authentication without any bound: step it here.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!dbus_connection_get_is_authenticated(bus)) {
        if (!dbus_connection_get_is_connected(bus) || std::chrono::steady_clock::now() >= deadline)
            return false;
        (void)dbus_connection_read_write(bus, 100);
    }
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "Hello");
    if (!hello)
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, hello, kReplyTimeoutMs, &error);
    dbus_message_unref(hello);
    const char* name = nullptr;
    const bool registered =
        reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
        dbus_bus_set_unique_name(bus, name);
    if (reply)
        dbus_message_unref(reply);
    dbus_error_free(&error);
    return registered;
}

}  // namespace

bool ShowNotification(std::string_view title, std::string_view body) {
    const std::string address = SessionBusAddress();
    if (address.empty())
        return false;
    // libdbus checks UTF-8 itself and would end the process over a bad string.
    const std::string summary(title), text(body);
    if (!dbus_validate_utf8(summary.c_str(), nullptr) || !dbus_validate_utf8(text.c_str(), nullptr))
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool shown = false;
    if (Register(bus)) {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.Notifications",
                                                         "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Notify");
        const char* appName = "Qelvo";
        const char* icon = "qelvo";
        const char* summaryText = summary.c_str();
        const char* bodyText = text.c_str();
        const dbus_uint32_t replaces = 0;
        const dbus_int32_t timeout = -1;
        DBusMessageIter args, actions, hints;
        dbus_message_iter_init_append(call, &args);
        bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &appName) &&
                     dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                     dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                     dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summaryText) &&
                     dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &bodyText);
        built = built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                dbus_message_iter_close_container(&args, &actions);
        built = built && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                dbus_message_iter_close_container(&args, &hints);
        built = built && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
        if (built) {
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(bus, call, kReplyTimeoutMs, &error);
            if (reply) {
                shown = true;
                dbus_message_unref(reply);
            }
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return shown;
}

}  // namespace qelvo::platform::notify
