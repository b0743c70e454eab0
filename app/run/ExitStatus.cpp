#include "app/run/ExitStatus.h"

namespace qelvo::app {

std::string StatusMeaning(int status) {
    switch (status) {
        case 0:
            return "done";
        case 1:
            return "cookie refused";
        case 2:
            return "bad usage";
        case 3:
            return "request failed";
        case 4:
            return "no usable cookie";
        case 5:
            return "installation broken";
        case 6:
            return "output not writable";
        case 7:
            return "service failed";
        case 8:
            return "daily run not set up";
        case 9:
            return "no display";
        case 129:
            return "hung up";
        case 130:
            return "stopped";
        default:
            return "status " + std::to_string(status);
    }
}

}  // namespace qelvo::app
