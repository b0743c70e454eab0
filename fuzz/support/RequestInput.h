#pragma once
// Shared by the targets that compose a request's header text: the caller's side of a request
// read from one input.
//
// Input: one flag byte (bit 0 normalise names, bit 1 complete defaults, bit 2 cookie given,
// bits 3-5 method), then NUL-separated fields: header text, cookie text (only when given), URL.

#include <optional>

#include "fuzz/support/FuzzInput.h"
#include "text/Text.h"

namespace qelvo::fuzz {

struct RequestInput {
    bool normalize = false;
    bool complete = false;
    int method = 0;
    Text headers;
    std::optional<Text> cookie;
    Text url;

    static RequestInput Read(FuzzInput& in) {
        RequestInput r;
        const std::uint8_t flags = in.Byte();
        r.normalize = flags & 1;
        r.complete = flags & 2;
        r.method = (flags >> 3) & 7;
        r.headers = Text(in.Field());
        if (flags & 4)
            r.cookie = Text(in.Field());
        r.url = Text(in.Field());
        return r;
    }
};

}  // namespace qelvo::fuzz
