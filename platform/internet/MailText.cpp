#include "platform/internet/MailText.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage/Utf16.h"

namespace qelvo::platform::internet {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// RFC 2047 section 2: an encoded word is at most 75 characters.
constexpr std::size_t kMaxEncodedWord = 75;
constexpr std::string_view kWordStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";

// RFC 2045 section 6.7 (5): encoded lines are at most 76 characters, the soft "=" included.
constexpr std::size_t kMaxQpLine = 76;

void AppendEscaped(std::string& out, unsigned char byte) {
    out += '=';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// The length of the UTF-8 sequence a lead byte starts; 1 for a byte that starts none, so that
// such a byte is encoded alone.
bool IsQCopied(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

std::string EncodeQ(std::string_view piece) {
    std::string out;
    for (unsigned char c : piece) {
        if (IsQCopied(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '_';
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::string DateHeader(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d +0000",
                  kDays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

bool IsMailAddress(std::string_view address) {
    if (address.empty() || address.size() > 254)
        return false;
    for (unsigned char c : address) {
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\')
            return false;
    }
    const auto at = address.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < address.size() &&
           address.find('@', at + 1) == std::string_view::npos;
}

std::string EncodeSubject(std::string_view subject) {
    std::string out;
    std::string word;  // the encoded text of the word being filled
    const std::size_t room = kMaxEncodedWord - kWordStart.size() - kWordEnd.size();
    const auto flush = [&] {
        if (word.empty())
            return;
        if (!out.empty())
            out += "\r\n ";
        out.append(kWordStart).append(word).append(kWordEnd);
        word.clear();
    };
    for (std::size_t i = 0; i < subject.size();) {
        // A byte that starts no character goes alone.
        const std::size_t n = std::max<std::size_t>(codepage::Utf8SequenceAt(subject, i), 1);
        const std::string encoded = EncodeQ(subject.substr(i, n));
        if (word.size() + encoded.size() > room)
            flush();
        word += encoded;
        i += n;
    }
    flush();
    return out;
}

std::string QuotedPrintable(std::string_view body) {
    std::string out;
    std::size_t lineLength = 0;
    const auto put = [&](std::string_view unit) {
        // Room is kept for the soft break's "=" on the line.
        if (lineLength + unit.size() > kMaxQpLine - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += unit;
        lineLength += unit.size();
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        const bool atLineEnd = i + 1 == body.size() || body[i + 1] == '\r' || body[i + 1] == '\n';
        std::string unit;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd))
            unit = static_cast<char>(c);
        else
            AppendEscaped(unit, c);
        put(unit);
    }
    return out;
}

std::optional<std::string> ComposeMail(std::string_view from, const std::vector<std::string>& to,
                                       std::string_view subject, std::string_view body,
                                       std::chrono::system_clock::time_point when) {
    if (!IsMailAddress(from) || to.empty() ||
        !std::all_of(to.begin(), to.end(), [](const std::string& a) { return IsMailAddress(a); }))
        return std::nullopt;
    std::string recipients;
    for (const std::string& address : to) {
        if (!recipients.empty())
            recipients += ", ";
        recipients += address;
    }
    std::string message;
    message += "Date: " + DateHeader(when) + "\r\n";
    message += "From: " + std::string(from) + "\r\n";
    message += "To: " + recipients + "\r\n";
    message += "Subject: " + EncodeSubject(subject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: quoted-printable\r\n";
    message += "\r\n";
    message += QuotedPrintable(body) + "\r\n";
    return message;
}

}  // namespace qelvo::platform::internet
