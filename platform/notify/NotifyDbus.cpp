#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/notify/DbusLibrary.h"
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
bool Register(const dbus::Api& lib, DBusConnection* bus) {
    // libdbus would wait for the authentication without any bound: step it here.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!lib.connection_get_is_authenticated(bus)) {
        if (!lib.connection_get_is_connected(bus) || std::chrono::steady_clock::now() >= deadline)
            return false;
        (void)lib.connection_read_write(bus, 100);
    }
    DBusMessage* hello = lib.message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, "Hello");
    if (!hello)
        return false;
    DBusError error;
    lib.error_init(&error);
    DBusMessage* reply =
        lib.connection_send_with_reply_and_block(bus, hello, kReplyTimeoutMs, &error);
    lib.message_unref(hello);
    const char* name = nullptr;
    const bool registered =
        reply && lib.message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
        lib.bus_set_unique_name(bus, name);
    if (reply)
        lib.message_unref(reply);
    lib.error_free(&error);
    return registered;
}

}  // namespace

bool ShowNotification(std::string_view title, std::string_view body) {
    const std::string address = SessionBusAddress();
    if (address.empty())
        return false;
    const dbus::Api* const library = dbus::Library();
    if (library == nullptr)
        return false;  // no libdbus on this machine: as if no service answered
    const dbus::Api& lib = *library;
    // libdbus checks UTF-8 itself and would end the process over a bad string.
    const std::string summary(title), text(body);
    if (!lib.validate_utf8(summary.c_str(), nullptr) || !lib.validate_utf8(text.c_str(), nullptr))
        return false;
    DBusError error;
    lib.error_init(&error);
    DBusConnection* bus = lib.connection_open_private(address.c_str(), &error);
    if (!bus) {
        lib.error_free(&error);
        return false;
    }
    lib.connection_set_exit_on_disconnect(bus, FALSE);
    bool shown = false;
    if (Register(lib, bus)) {
        DBusMessage* call = lib.message_new_method_call("org.freedesktop.Notifications",
                                                        "/org/freedesktop/Notifications",
                                                        "org.freedesktop.Notifications", "Notify");
        const char* appName = "Qelvo";
        const char* icon = "qelvo";
        const char* summaryText = summary.c_str();
        const char* bodyText = text.c_str();
        const dbus_uint32_t replaces = 0;
        const dbus_int32_t timeout = -1;
        DBusMessageIter args, actions, hints;
        lib.message_iter_init_append(call, &args);
        bool built = lib.message_iter_append_basic(&args, DBUS_TYPE_STRING, &appName) &&
                     lib.message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                     lib.message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                     lib.message_iter_append_basic(&args, DBUS_TYPE_STRING, &summaryText) &&
                     lib.message_iter_append_basic(&args, DBUS_TYPE_STRING, &bodyText);
        built = built && lib.message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                lib.message_iter_close_container(&args, &actions);
        built = built && lib.message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                lib.message_iter_close_container(&args, &hints);
        built = built && lib.message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
        if (built) {
            DBusMessage* reply =
                lib.connection_send_with_reply_and_block(bus, call, kReplyTimeoutMs, &error);
            if (reply) {
                shown = true;
                lib.message_unref(reply);
            }
        }
        lib.message_unref(call);
    }
    lib.error_free(&error);
    lib.connection_close(bus);
    lib.connection_unref(bus);
    return shown;
}

}  // namespace qelvo::platform::notify
