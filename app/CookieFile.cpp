/*
 * Reads the account cookie from a file or standard input and says in one message why it cannot be
 * used. ReadCookieFile first turns the read status into a message, then CookieFromFile checks the
 * bytes, and any content problem is prefixed with the file's name.
 */
#include "app/CookieFile.h"

#include <algorithm>

#include "platform/codepage/Ascii.h"
#include "platform/console/Console.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {

namespace console = platform::console;

namespace {

std::string FileName(std::string_view path) {
    return path == "-" ? std::string("standard input") : "the cookie file " + std::string(path);
}

// Why a cookie file cannot be read, as a message; empty when it was read.
std::string ReadProblem(std::string_view path, const console::FileContent& content) {
    const std::string name = FileName(path);
    switch (content.status) {
        case console::ReadStatus::kOk:
            return {};
        case console::ReadStatus::kMissing:
            return name + " does not exist";
        case console::ReadStatus::kDirectory:
            return name + " is a folder, not a file";
        case console::ReadStatus::kUnreadable:
            return name + " cannot be read: " + content.detail;
        case console::ReadStatus::kTooLarge:
            return name + " is larger than " + std::to_string(kMaxCookieFileBytes / 1024) +
                   " KiB: not a cookie";
        case console::ReadStatus::kOpenToOthers:
            return name + " can be read by other users; make it private with: chmod 600 " +
                   std::string(path);
        case console::ReadStatus::kInputClosed:
            return "standard input is closed: pipe the cookie in, or give --cookie-file PATH";
    }
    // Reached only for a status outside the listed cases.
    return name + " cannot be read";
}

}  // namespace

FileCookie CookieFromFile(std::string_view bytes) {
    // A UTF-8 byte order mark is dropped before anything else.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // One final line end goes: "abc\r\n" becomes "abc", while "abc\n\n" keeps one break and fails
    // the control-byte test.
    if (bytes.ends_with('\n'))
        bytes.remove_suffix(bytes.ends_with("\r\n") ? 2 : 1);
    if (bytes.empty())
        return {{}, "is empty"};
    if (std::any_of(bytes.begin(), bytes.end(), platform::codepage::IsControlByte))
        return {{}, "holds a line break or a control byte: a cookie is one line of text"};
    const Bytes raw(bytes);
    // Converting from UTF-8 to UTF-8 must give back the same bytes; any change means they were not
    // valid UTF-8.
    if (ConvertCharset(raw, Text("UTF-8"), Text("UTF-8")) != raw)
        return {{}, "is not UTF-8 text"};
    return {Text::FromBytes(ConvertCharset(raw)), {}};
}

FileCookie ReadCookieFile(std::string_view path) {
    const console::FileContent content = console::ReadPrivateFile(path, kMaxCookieFileBytes);
    if (std::string problem = ReadProblem(path, content); !problem.empty())
        return {{}, std::move(problem)};
    FileCookie cookie = CookieFromFile(content.bytes);
    // For example an empty file.txt gives "the cookie file file.txt is empty".
    if (!cookie.problem.empty())
        cookie.problem = FileName(path) + " " + cookie.problem;
    return cookie;
}

}  // namespace qelvo::app
