#include "app/run/ProgramValues.h"

#include <memory>

#include "app/run/CheckRun.h"
#include "app/run/ServiceRequests.h"

namespace qelvo::app {

ProgramValues::ProgramValues() {
    ActivityJson = std::make_unique<JsonDocument>();
}

ProgramValues::~ProgramValues() {
    AccountCookie = Text();
    ActivityJson.reset();
    TextFalse = Text();
}

}  // namespace qelvo::app
