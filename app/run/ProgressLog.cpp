#include "app/run/ProgressLog.h"

#include <limits>
#include <utility>

#include "text/GbkChar.h"

namespace qelvo::app {

namespace {

std::function<std::int64_t(std::int64_t)>& Hook() {
    static std::function<std::int64_t(std::int64_t)> hook;
    return hook;
}

std::int64_t Multiplier(std::int32_t unit) {
    switch (unit) {
        case 0:
            return 1;
        case 1:
            return 1'000;
        case 2:
            return 60'000;
        case 3:
            return 3'600'000;
        default:
            return unit;
    }
}

}  // namespace

Text LogValue(const Text& value) {
    const std::string_view bytes = value.view();
    if (bytes.size() <= kMaxLogValueBytes)
        return value;
    std::size_t end = 0;
    for (;;) {
        const std::size_t next = NextGbkChar(bytes, end);
        if (next > kMaxLogValueBytes)
            break;
        end = next;
    }
    return Text(bytes.substr(0, end)) + GbkText(u8"…");
}

Text LogLineText(const Text& message) {
    return Text(">>> ") + message;
}

std::int64_t PacedWaitDueTime(std::optional<std::int64_t> interval,
                              std::optional<std::int32_t> unit) {
    std::int64_t count = 0;
    std::int64_t multiplier = 0;
    if (interval) {
        count = *interval;
        multiplier = Multiplier(unit.value_or(0));
    } else if (unit.value_or(0) == 0) {
        count = 18'000'000;
        multiplier = 18'000'000;
    }
    const double due = static_cast<double>(count) * static_cast<double>(multiplier) * -10000.0;
    // Out-of-range doubles cannot be converted; a pause that long is endless anyway.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (due >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (due < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(due);
}

std::int64_t PauseDueTime(std::optional<std::int64_t> interval, std::optional<std::int32_t> unit) {
    const std::int64_t dueTime = PacedWaitDueTime(interval, unit);
    if (auto hook = Hook())
        return hook(dueTime);
    return dueTime;
}

namespace testing {

void SetPacedWaitHook(std::function<std::int64_t(std::int64_t dueTime)> hook) {
    Hook() = std::move(hook);
}

}  // namespace testing

}  // namespace qelvo::app
