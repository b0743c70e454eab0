#include "app/run/ExitStatus.h"

#include "app/run/Language.h"

namespace qelvo::app {

std::string StatusMeaning(int status, Language language) {
    switch (status) {
        case 0:
            return TrIn(language, "done");
        case 1:
            return TrIn(language, "cookie refused");
        case 2:
            return TrIn(language, "bad usage");
        case 3:
            return TrIn(language, "request failed");
        case 4:
            return TrIn(language, "no usable cookie");
        case 5:
            return TrIn(language, "installation broken");
        case 6:
            return TrIn(language, "output not writable");
        case 7:
            return TrIn(language, "service failed");
        case 8:
            return TrIn(language, "daily run not set up");
        case 9:
            return TrIn(language, "no display");
        case 129:
            return TrIn(language, "hung up");
        case 130:
            return TrIn(language, "stopped");
        default:
            return TrIn(language, "status {1}", std::to_string(status));
    }
}

}  // namespace qelvo::app
