/*
 * Converts between GBK bytes and QString by way of UTF-16 with the codepage library, reading the
 * QString's UTF-16 buffer in place.
 */
#include "platform/window/qt/QtText.h"

#include "platform/codepage/Codepage.h"

namespace qelvo::platform::window::detail {

QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(codepage::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& text) {
    return codepage::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<std::size_t>(text.size())));
}

}  // namespace qelvo::platform::window::detail
