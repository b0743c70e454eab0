/*
 * Creates ActivityJson when the program values are built and, on teardown, empties AccountCookie
 * and TextFalse and releases ActivityJson.
 */
#include "app/ProgramValues.h"

#include <memory>

#include "app/CheckRun.h"
#include "app/ServiceRequests.h"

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
