#include "app/cookie/CookieCurl.h"

#include <string>
#include <utility>
#include <vector>

#include "app/cookie/CookieText.h"
#include "app/cookie/ShellWords.h"
#include "app/run/Language.h"
#include "platform/codepage/Ascii.h"

namespace qelvo::app::detail {

namespace {

using platform::codepage::EqualIgnoringAsciiCase;

bool IsCurlWord(std::string_view word) {
    return EqualIgnoringAsciiCase(word, "curl") || EqualIgnoringAsciiCase(word, "curl.exe");
}

}  // namespace

bool StartsWithCurl(std::string_view text) {
    for (std::string_view name : {"curl.exe", "curl"})
        if (StartsWithIgnoringCase(text, name) &&
            (text.size() == name.size() || IsSpace(text[name.size()])))
            return true;
    return false;
}

FormCookie FromCurl(std::string_view text) {
    const ShellWords words = SplitShellWords(text);
    if (words.unclosed)
        return Refused(CookieForm::kCurl, Tr("is a cURL command with a quote that is not closed"));
    std::string cookie;
    const auto add = [&cookie](std::string_view part) {
        part = TrimBlanks(part);
        if (part.empty())
            return;
        if (!cookie.empty())
            cookie += "; ";
        cookie += part;
    };
    const std::vector<std::string>& w = words.words;
    if (w.empty() || !IsCurlWord(w[0]))
        return Refused(CookieForm::kCurl, Tr("is not a cURL command"));
    for (std::size_t k = 1; k < w.size(); ++k) {
        const std::string& word = w[k];
        std::string_view header;
        std::string_view cookieOption;
        const bool next = k + 1 < w.size();
        if ((word == "-H" || word == "--header") && next)
            header = w[++k];
        else if (word.starts_with("-H") && word.size() > 2)
            header = std::string_view(word).substr(2);
        else if ((word == "-b" || word == "--cookie") && next)
            cookieOption = w[++k];
        else if (word.starts_with("-b") && word.size() > 2)
            cookieOption = std::string_view(word).substr(2);
        const std::size_t colon = header.find(':');
        if (colon != std::string_view::npos &&
            EqualIgnoringAsciiCase(TrimBlanks(header.substr(0, colon)), "cookie"))
            add(header.substr(colon + 1));
        // Without "=" curl reads the cookies from that file, which is not here.
        if (cookieOption.find('=') != std::string_view::npos)
            add(cookieOption);
    }
    if (CountPairs(cookie) == 0)
        return Refused(CookieForm::kCurl,
                       Tr("is a cURL command without a cookie (no -H 'Cookie: …', no -b): copy it "
                          "from a request to the service's API host while logged in"));
    if (HasControlByte(cookie))
        return Refused(CookieForm::kCurl,
                       Tr("is a cURL command whose cookie holds a control byte"));
    FormCookie result;
    result.form = CookieForm::kCurl;
    result.taken = result.offered = CountPairs(cookie);
    result.cookie = std::move(cookie);
    return result;
}

}  // namespace qelvo::app::detail
