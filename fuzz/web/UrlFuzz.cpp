// URL parsing of arbitrary text: the four parts stay consistent with each other and with the
// text they came from.
//
// Invariants (the input is the URL itself):
// - the path begins with "/" and, unless it is the "/" given for a URL without one, is the
//   URL's own tail;
// - the host is ASCII-lower-case, holds no "/" and no ":" (as characters), and is the start of the
// host with
//   port;
// - the port is the number after the last ":" of the authority (TextToInt rules: any 32-bit
//   value, the internet layer refuses what is not a port), else 443 for "https..." and 80;
// - a secure URL begins with "https://" in any case.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "web/TextOps.h"
#include "web/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    const Text url(fuzz::FuzzInput(data, size).Rest());
    const std::string_view u = url.view();

    const Text path = UrlPath(url);
    FUZZ_CHECK(!path.empty() && path.view()[0] == '/', {"url", u}, {"path", path.view()});
    FUZZ_CHECK(path == Text("/") || u.ends_with(path.view()), {"url", u}, {"path", path.view()});

    const Text host = UrlHost(url);
    const Text hostAndPort = UrlHost(url, true);
    FUZZ_CHECK(TextToLower(host) == host && TextToLower(hostAndPort) == hostAndPort, {"url", u},
               {"host", hostAndPort.view()});
    FUZZ_CHECK(FindText(hostAndPort, "/") == -1, {"url", u}, {"host", hostAndPort.view()});
    FUZZ_CHECK(hostAndPort.view().starts_with(host.view()), {"url", u}, {"host", host.view()},
               {"with port", hostAndPort.view()});
    FUZZ_CHECK(FindText(host, ":") == -1, {"url", u}, {"host", host.view()});

    const int port = UrlPort(url);
    const int colon = FindLastText(hostAndPort, ":");
    const bool https = TextToLower(TextLeft(url, 5)) == "https";
    const int want = colon != -1 ? TextToInt(Text(hostAndPort.view().substr(colon)))
                     : https     ? 443
                                 : 80;
    FUZZ_CHECK(port == want, {"url", u}, {"port", std::to_string(port)},
               {"want", std::to_string(want)});

    FUZZ_CHECK(IsSecureUrl(url) == (TextToLower(TextLeft(url, 8)) == "https://"), {"url", u});
    return 0;
}
