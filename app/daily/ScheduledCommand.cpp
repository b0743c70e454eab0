#include "app/daily/ScheduledCommand.h"

#include "app/run/Addresses.h"

namespace qelvo::app {

std::vector<std::string> ScheduledArguments() {
    std::vector<std::string> arguments(kScheduledArguments.begin(), kScheduledArguments.end());
    if (ServiceBase().str() != kDefaultServiceBase) {
        arguments.emplace_back("--service");
        arguments.push_back(ServiceBase().str());
    }
    return arguments;
}

}  // namespace qelvo::app
