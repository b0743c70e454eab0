// The forms a cookie comes in (app/cookie/CookieForms) on arbitrary text.
//
// Input: one flag byte (bit 0: the service is reached over plain http; bits 1-2: its host,
// api.qelvo.com, qelvo.com, 127.0.0.1 or localhost; bits 3-7: the clock, in steps of about
// four years from 2001), then the text.
//
// Invariants:
// - a result is a cookie or a problem, never both or neither;
// - a cookie holds no control byte but tab, no more pairs than were offered, and at least one
//   unless it is bare (";" alone has always been sent as typed);
// - a bare cookie is the text itself less the blanks and line breaks around it;
// - every other form's cookie reads back as a bare cookie, itself (the stored cookie is kept
//   bare and read back so);
// - a cookie of any form is at most kMaxCookieBytes;
// - only cookies.txt and JSON carry dates, and an expiry they give lies after the clock (expired
//   cookies are dropped);
// - the words about what was taken hold no "=" nor ";", so no name=value pair, and no byte
//   of the text beyond ASCII.

#include <cstdint>
#include <string>

#include "app/cookie/CookieForms.h"
#include "fuzz/support/FuzzInput.h"

namespace qelvo::fuzz {
namespace {

using app::CookieForm;

bool HasControlByte(std::string_view s) {
    for (char c : s)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return true;
    return false;
}

void Check(std::uint8_t flags, std::string_view text) {
    static const char* const kHosts[] = {"api.qelvo.com", "qelvo.com", "127.0.0.1", "localhost"};
    const std::string base =
        std::string(flags & 1 ? "http://" : "https://") + kHosts[(flags >> 1) & 3] + ":8080";
    const app::CookieTarget target =
        app::CookieTargetOf(base, {"/api/user/active/taskList", "/api/user/active/pv?x=1"});
    const std::int64_t now = 978307200 + std::int64_t(flags >> 3) * 126230400;

    const app::FormCookie got = app::CookieFromForms(text, target, now);
    const std::string form = std::to_string(static_cast<int>(got.form));
    FUZZ_CHECK(got.cookie.empty() != got.problem.empty(), {"cookie", got.cookie},
               {"problem", got.problem});
    if (!got.problem.empty())
        return;
    FUZZ_CHECK(!HasControlByte(got.cookie), {"cookie", got.cookie}, {"form", form});
    FUZZ_CHECK((got.taken >= 1 || got.form == CookieForm::kBare) && got.taken <= got.offered,
               {"cookie", got.cookie}, {"form", form});
    if (got.form == CookieForm::kBare) {
        std::string_view trimmed = text;
        while (!trimmed.empty() &&
               std::string_view(" \t\r\n").find(trimmed.front()) != std::string_view::npos)
            trimmed.remove_prefix(1);
        while (!trimmed.empty() &&
               std::string_view(" \t\r\n").find(trimmed.back()) != std::string_view::npos)
            trimmed.remove_suffix(1);
        FUZZ_CHECK(got.cookie == trimmed, {"cookie", got.cookie}, {"text", text});
    } else {
        const app::FormCookie again = app::CookieFromForms(got.cookie, target, now);
        FUZZ_CHECK(again.form == CookieForm::kBare && again.cookie == got.cookie,
                   {"cookie", got.cookie}, {"again", again.cookie}, {"problem", again.problem},
                   {"form", form});
    }
    FUZZ_CHECK(got.cookie.size() <= app::kMaxCookieBytes, {"form", form});
    const bool file = got.form == CookieForm::kCookiesTxt || got.form == CookieForm::kJson;
    FUZZ_CHECK(got.dated == file, {"form", form});
    FUZZ_CHECK(!got.expires || (file && *got.expires > now), {"cookie", got.cookie},
               {"form", form});
    const std::string words = app::TakenInWords(got, target);
    FUZZ_CHECK(words.find_first_of("=;") == std::string::npos, {"words", words});
    for (char c : words)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, {"words", words});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelvo::fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    qelvo::fuzz::Check(flags, in.Rest());
    return 0;
}
