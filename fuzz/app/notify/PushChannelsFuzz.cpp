// The push channels' readers of hostile text (app/notify): a service's answer, a channel URL,
// and the cuts that fit a message to a service.
//
// Input: one flag byte (bits 0-1: what the rest is: 0 an answer, 1 a URL, 2 a message text for
// the cuts, 3 the same, its first two bytes then the limit), then the text.
//
// Invariants:
// - an answer gives at most 256 members, each value valid UTF-8 when the answer is;
// - any text quoted as JSON (JsonString) reads back as itself when it is valid UTF-8, and as
//   valid UTF-8 in any case;
// - the JSON text reader takes a whole text exactly when fuzz/support's strict reader does;
// - a URL gives a channel or a problem, never both or neither; a channel has a host, a base
//   port of 0 to 65535 and, but for the webhooks, a key without "/", "?", "#" or "&";
// - the masked URL holds no key of 5 bytes or more that the URL does not show elsewhere
//   (in its scheme and host; the names after "?" are the program's own), and no blank or
//   control byte but those of the URL itself;
// - a cut is at most its limit, a prefix of the text (up to the marker), valid UTF-8 when the
//   text is, and the text itself when it fits.

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/notify/ChannelForms.h"
#include "app/notify/Notify.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/StrictJson.h"
#include "json/JsonText.h"
#include "platform/codepage/Utf16.h"

namespace qelvo::fuzz {
namespace {

// Well-formed UTF-8 by the program's one rule: what survives the round trip unchanged.
bool IsUtf8(std::string_view s) {
    return platform::codepage::Utf16ToUtf8(platform::codepage::Utf8ToUtf16(s)) == s;
}

void Answer(std::string_view text) {
    const std::vector<app::AnswerMember> members = app::AnswerMembers(text);
    if (members.size() > 256)
        Fail("at most 256 members", {{"text", text}});
    if (IsUtf8(text))
        for (const app::AnswerMember& m : members)
            if (!IsUtf8(m.value) && m.value.find('\0') == std::string::npos)
                Fail("a value of a UTF-8 answer is UTF-8", {{"text", text}, {"value", m.value}});
    const std::string quoted = "{\"m\":" + JsonString(text) + "}";
    const std::vector<app::AnswerMember> back = app::AnswerMembers(quoted);
    if (back.size() != 1 || back[0].path != "m" || !IsUtf8(back[0].value) ||
        (IsUtf8(text) && back[0].value != text))
        Fail("a quoted text reads back", {{"text", text}, {"quoted", quoted}});
    // The reader takes a whole text exactly when an independent strict reader does (short of
    // the nesting bound of either).
    if (std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{') <
        150) {
        JsonTextReader json(text);
        const bool whole = json.Skip(200) && json.AtEnd();
        if (whole != StrictJson::Valid(text))
            Fail(whole ? "JSON taken that is none" : "JSON refused", {{"text", text}});
    }
}

void Url(std::string_view url) {
    const app::ChannelCheck check = app::ParseChannelUrl(url);
    if (!check.channel == check.problem.empty())
        Fail("a channel or a problem", {{"url", url}, {"problem", check.problem}});
    const std::string masked = app::MaskedUrl(url);
    for (const char c : masked)
        if ((static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) &&
            url.find(c) == std::string_view::npos)
            Fail("no control byte of its own in a masked URL", {{"url", url}, {"masked", masked}});
    if (!check.channel)
        return;
    const app::ParsedChannel& c = *check.channel;
    if (c.base.host.empty() || c.base.port < 0 || c.base.port > 65535)
        Fail("a host and a port", {{"url", url}, {"host", c.base.host}});
    const bool webhook = c.form->scheme == "json" || c.form->scheme == "jsons";
    const bool mail = c.form->compose == nullptr;
    if (mail && (c.targets.empty() || c.from.find('@') == std::string::npos))
        Fail("mail has a recipient and a sender", {{"url", url}, {"from", c.from}});
    if (!webhook && !mail && (c.key.empty() || c.key.find_first_of("/?#&") != std::string::npos))
        Fail("a key, and one that keeps the request's shape", {{"url", url}, {"key", c.key}});
    const std::size_t sep = url.find("://");
    const std::string_view rest = url.substr(sep + 3);
    const std::string_view shown = url.substr(0, sep + 3 + std::min(rest.find('/'), rest.size()));
    // After "?" the masked URL holds only the names it reads ("token=…"): a key spelt like one
    // of them is not shown there.
    const std::string_view maskedBeforeQuery =
        std::string_view(masked).substr(0, std::min(masked.find('?'), masked.size()));
    for (const std::string& key : {c.key, c.token, c.secret, c.password})
        if (key.size() >= 5 && shown.find(key) == std::string_view::npos &&
            maskedBeforeQuery.find(key) != std::string::npos)
            Fail("no key in a masked URL", {{"url", url}, {"masked", masked}, {"key", key}});
}

void Cuts(std::string_view text, std::size_t limit) {
    constexpr std::string_view kMarker = "…";
    const std::string bytes = app::CutUtf8(text, limit);
    if (bytes.size() > limit || (text.size() <= limit && bytes != text))
        Fail("a cut within its limit, the text when it fits", {{"text", text}, {"cut", bytes}});
    const std::string_view kept =
        bytes == text
            ? std::string_view(bytes)
            : std::string_view(bytes).substr(
                  0, bytes.ends_with(kMarker) ? bytes.size() - kMarker.size() : bytes.size());
    if (!text.starts_with(kept) || (IsUtf8(text) && !IsUtf8(bytes)))
        Fail("a cut is a prefix, UTF-8 when the text is", {{"text", text}, {"cut", bytes}});
    const std::string units = app::CutUtf16(text, limit);
    if (units.size() > 4 * limit + kMarker.size() || (IsUtf8(text) && !IsUtf8(units)))
        Fail("a cut by units within its limit", {{"text", text}, {"cut", units}});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelvo::fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    switch (flags & 3) {
        case 0:
            qelvo::fuzz::Answer(input.Rest());
            break;
        case 1:
            qelvo::fuzz::Url(input.Rest());
            break;
        case 2:
            qelvo::fuzz::Cuts(input.Rest(), flags >> 2);
            break;
        default: {
            const std::size_t limit = input.Byte() * 256u + input.Byte();
            qelvo::fuzz::Cuts(input.Rest(), limit);
        }
    }
    return 0;
}
