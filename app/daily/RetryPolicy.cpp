#include "app/daily/RetryPolicy.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "app/daily/DailyRuns.h"
#include "app/run/ExitStatus.h"
#include "app/run/Language.h"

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
    static_assert(std::size(kRetryWaits) == 3, "the words name three waits");
    return Tr("{1}, {2} and {3} minutes", std::to_string(kRetryWaits[0].count()),
              std::to_string(kRetryWaits[1].count()), std::to_string(kRetryWaits[2].count()));
}

namespace testing {

void SetRetryWaits(std::optional<std::vector<std::chrono::milliseconds>> waits) {
    TestWaits() = std::move(waits);
}

}  // namespace testing

}  // namespace qelvo::app
