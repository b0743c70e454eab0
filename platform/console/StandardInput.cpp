#include "platform/console/Console.h"

namespace qelvo::platform::console {

files::Content ReadStandardInput(std::string_view prompt, std::size_t maxBytes) {
    return StandardInputIsTerminal() ? ReadTerminalLine(prompt, maxBytes)
                                     : ReadPrivateFile("-", maxBytes);
}

}  // namespace qelvo::platform::console
