#include "app/cookie/CookieLine.h"

#include <string>

#include "app/cookie/CookieText.h"
#include "app/run/Language.h"

namespace qelvo::app::detail {

namespace {

FormCookie Plain(CookieForm form, std::string_view cookie) {
    FormCookie result;
    result.form = form;
    result.taken = result.offered = CountPairs(cookie);
    result.cookie = std::string(cookie);
    return result;
}

}  // namespace

FormCookie FromBare(std::string_view bytes) {
    // The line's break, and one empty line after it that an editor left.
    for (int i = 0; i < 2 && bytes.ends_with('\n'); ++i)
        bytes.remove_suffix(bytes.ends_with("\r\n") ? 2 : 1);
    // A cookie never begins or ends with a blank: those are what the copy took along.
    bytes = TrimBlanks(bytes);
    if (HasLineBreak(bytes))
        return Refused(CookieForm::kBare,
                       Tr("is none of the forms a cookie comes in: one line of text (the "
                          "name=value pairs of the Cookie header's value), a \"Cookie:\" line, a "
                          "Copy as cURL command, a cookies.txt file, or a cookie editor's JSON "
                          "export"));
    if (HasControlByte(bytes))
        return Refused(CookieForm::kBare,
                       Tr("holds a line break or a control byte: a cookie is one line of text"));
    return Plain(CookieForm::kBare, bytes);
}

FormCookie FromHeaderLine(std::string_view line) {
    const std::string_view cookie = TrimBlanks(line.substr(line.find(':') + 1));
    if (CountPairs(cookie) == 0)
        return Refused(CookieForm::kHeaderLine, Tr("is a \"Cookie:\" line without a cookie"));
    if (HasControlByte(cookie))
        return Refused(CookieForm::kHeaderLine,
                       Tr("holds a line break or a control byte: a cookie is one line of text"));
    return Plain(CookieForm::kHeaderLine, cookie);
}

}  // namespace qelvo::app::detail
