#pragma once
// DailyRuns for the window's tests: a state the test sets, the changes asked of it recorded,
// and the next change's answer chosen by the test.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/daily/DailyRuns.h"

namespace qelvo::app::testing {

class FakeDailyRuns : public DailyRuns {
  public:
    DailyState state;
    std::optional<Text> stored;  // GBK
    DailyChange nextChange;      // what the next SetUp or Remove answers
    std::vector<std::string> calls;
    int reads = 0;

    DailyState Read() override {
        ++reads;
        DailyState now = state;
        now.cookieStored = stored.has_value();
        return now;
    }
    DailyChange SetUp(DailyTime time, const std::optional<Text>& cookie) override {
        calls.push_back("SetUp " + FormatDailyTime(time) + (cookie ? " " + cookie->str() : ""));
        if (nextChange.status != 0)
            return std::exchange(nextChange, {});
        state.time = time;
        if (cookie) {
            stored = *cookie;
            state.cookieFrom.clear();
        }
        return {};
    }
    DailyChange Remove() override {
        calls.push_back("Remove");
        if (nextChange.status != 0)
            return std::exchange(nextChange, {});
        state.time.reset();
        stored.reset();
        state.cookieFrom.clear();
        return {};
    }
    bool IsStoredCookie(const Text& cookie) override { return stored && *stored == cookie; }
    std::string ReadFirefoxFromNowOn(const std::string& from) override {
        calls.push_back("ReadFirefoxFromNowOn " + from);
        state.cookieFrom = from;
        return {};
    }
};

}  // namespace qelvo::app::testing
