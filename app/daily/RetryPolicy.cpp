#include "app/daily/RetryPolicy.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "app/daily/DailyRuns.h"
#include "app/run/ExitStatus.h"

namespace qelvo::app {

static_assert(RetriedAfter(kExitRequestFailed) && RetriedAfter(kExitServiceFailed) &&
              !RetriedAfter(kExitRefused) && !RetriedAfter(kExitDone));

namespace {

// "1,1,1" as waits; nullopt for anything that is not a list of whole seconds (five digits at
// most).
std::optional<std::vector<std::chrono::milliseconds>> WaitsFrom(std::string_view text) {
    std::vector<std::chrono::milliseconds> waits;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::optional<int> seconds = ParseDigits(text.substr(0, comma), 5);
        if (!seconds)
            return std::nullopt;
        waits.emplace_back(std::chrono::seconds(*seconds));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return waits;
}

std::optional<std::vector<std::chrono::milliseconds>>& TestWaits() {
    static std::optional<std::vector<std::chrono::milliseconds>> waits;
    return waits;
}

}  // namespace

std::vector<std::chrono::milliseconds> RetryWaits() {
    if (TestWaits())
        return *TestWaits();
    if (const char* text = std::getenv("QELVO_TEST_RETRY_WAITS")) {
        if (auto waits = WaitsFrom(text))
            return *waits;
    }
    return {std::begin(kRetryWaits), std::end(kRetryWaits)};
}

std::string RetryWaitsInWords() {
    std::string words;
    const std::size_t n = std::size(kRetryWaits);
    for (std::size_t i = 0; i < n; ++i) {
        words += i == 0 ? "" : i + 1 == n ? " and " : ", ";
        words += std::to_string(kRetryWaits[i].count());
    }
    return words + " minutes";
}

namespace testing {

void SetRetryWaits(std::optional<std::vector<std::chrono::milliseconds>> waits) {
    TestWaits() = std::move(waits);
}

}  // namespace testing

}  // namespace qelvo::app
