#include "app/cookie/CookieFile.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "app/run/Addresses.h"
#include "app/run/Language.h"
#include "platform/codepage/Ascii.h"
#include "platform/console/Console.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {

namespace console = platform::console;
namespace files = platform::files;

namespace {

// `path` as one word of a POSIX shell, so that the fix in a message can be pasted.
std::string ShellWord(std::string_view path) {
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._-+,:=@%~").find(c) != std::string_view::npos;
    });
    std::string word = path.starts_with('-') || path.starts_with('~') ? "./" : "";
    if (plain)
        return word + std::string(path);
    word += '\'';
    for (char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + '\'';
}

// The source in a message of the person's language.
std::string SourceName(std::string_view path) {
    return console::NamesStandardInput(path) ? Tr("standard input")
                                             : Tr("the cookie file {1}", path);
}

// Why a cookie file cannot be read, as a message; empty when it was read.
std::string ReadProblem(std::string_view path, const files::Content& content) {
    const std::string name = SourceName(path);
    switch (content.status) {
        case files::ReadStatus::kOk:
            return {};
        case files::ReadStatus::kMissing:
            return Tr("{1} does not exist", name);
        case files::ReadStatus::kDirectory:
            return Tr("{1} is a folder, not a file", name);
        case files::ReadStatus::kNotAFile:
            return Tr(
                "{1} is a pipe or a device, not a file: give a file, or pipe the cookie in "
                "with --cookie-file -",
                name);
        case files::ReadStatus::kUnreadable:
            return Tr("{1} cannot be read: {2}", name, content.detail);
        case files::ReadStatus::kTooLarge:
            return Tr("{1} is larger than {2} MiB: not a cookie, nor an export of cookies", name,
                      std::to_string(kMaxCookieFileBytes / (1024 * 1024)));
        case files::ReadStatus::kOpenToOthers:
            return Tr("{1} can be read by other users; make it private with: chmod 600 {2}", name,
                      ShellWord(path));
        case files::ReadStatus::kLink:  // a named path's links are followed; a loop is left
            return Tr("{1} is a symbolic link that cannot be followed", name);
        case files::ReadStatus::kNotYours:
            return Tr(
                "{1} belongs to another user: keep the cookie in a file of your own (as ssh "
                "wants of a private key)",
                name);
        case files::ReadStatus::kInputClosed:
            return Tr("standard input is closed: pipe the cookie in, or give --cookie-file PATH");
    }
    return Tr("{1} cannot be read", name);
}

std::int64_t SecondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

// Notepad's "Unicode": a byte-order mark, or ASCII with a zero byte before or after each.
// What ReadCookieFile last gave, for the daily set-up.
TakenCookie& LastRead() {
    static TakenCookie last;
    return last;
}

TakenCookie Taken(const FormCookie& form, const CookieTarget& target) {
    std::optional<CookieEnd> end;
    if (form.dated)
        end = CookieEnd{form.expires};
    return {
        Text::FromBytes(ConvertCharset(Bytes(form.cookie))), {}, TakenInWords(form, target), end};
}

bool LooksLikeUtf16(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return true;
    return bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
}

}  // namespace

CookieTarget ServiceCookieTarget() {
    return CookieTargetOf(ServiceBase().view(), {kTaskListPath, kPageViewPath});
}

TakenCookie CookieFromBytes(std::string_view bytes, const CookieTarget& target, std::int64_t now) {
    if (LooksLikeUtf16(bytes))
        return {{},
                Tr("is UTF-16 text (Notepad's \"Unicode\"), not UTF-8: save it again as UTF-8"),
                {},
                {}};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // ASCII, as exports mostly are, is UTF-8 without the round trip's copies.
    if (const Bytes raw(platform::codepage::IsAscii(bytes) ? std::string_view() : bytes);
        ConvertCharset(raw, Text("UTF-8"), Text("UTF-8")) != raw) {
        // Bad bytes come back as "?": only GBK text survives its own round trip.
        if (ConvertCharset(raw, Text("GBK"), Text("GBK")) == raw)
            return {{},
                    Tr("is GBK text (Chinese Windows' ANSI code page), not UTF-8: save it again "
                       "as UTF-8"),
                    {},
                    {}};
        return {{}, Tr("is not UTF-8 text: save it again as UTF-8"), {}, {}};
    }
    FormCookie form = CookieFromForms(bytes, target, now);
    if (!form.problem.empty())
        return {{}, std::move(form.problem), {}, {}};
    return Taken(form, target);
}

TakenCookie CookieFromBytes(std::string_view bytes) {
    return CookieFromBytes(bytes, ServiceCookieTarget(), SecondsNow());
}

TakenCookie CookieFromBox(const Text& box, const CookieTarget& target, std::int64_t now) {
    FormCookie form = CookieFromForms(Utf8FromGbk(box).view(), target, now);
    if (form.form == CookieForm::kBare)
        return {box, {}, {}, {}};
    if (!form.problem.empty())
        // TRANSLATORS: {1} says what is wrong with it, as "is empty" or "is not a cURL command".
        return {{}, Tr("the cookie box {1}", form.problem), {}, {}};
    return Taken(form, target);
}

TakenCookie CookieFromBox(const Text& box) {
    return CookieFromBox(box, ServiceCookieTarget(), SecondsNow());
}

TakenCookie ReadCookieFile(std::string_view path) {
    // Typed or pasted at a terminal: asked for, and not shown, as a password is.
    const files::Content content =
        console::NamesStandardInput(path)
            ? console::ReadStandardInput(
                  Tr("Paste the account's session cookie (it is not shown) and press Enter: "),
                  kMaxCookieFileBytes)
            : console::ReadPrivateFile(path, kMaxCookieFileBytes);
    if (std::string problem = ReadProblem(path, content); !problem.empty())
        return {{}, std::move(problem), {}, {}};
    TakenCookie cookie = CookieFromBytes(content.bytes);
    if (!cookie.problem.empty())
        // TRANSLATORS: {2} says what is wrong with it, as "is empty" or "is not a cURL command".
        cookie.problem = console::NamesStandardInput(path)
                             ? Tr("standard input {1}", cookie.problem)
                             : Tr("the cookie file {1} {2}", path, cookie.problem);
    LastRead() = cookie;
    return cookie;
}

void RememberReadCookie(const TakenCookie& cookie) {
    LastRead() = cookie;
}

std::optional<CookieEnd> EndOfReadCookie(const Text& cookie) {
    const TakenCookie& last = LastRead();
    return last.problem.empty() && last.cookie == cookie ? last.end : std::nullopt;
}

}  // namespace qelvo::app
