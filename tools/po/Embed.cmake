# cmake -DMO=zh_CN.mo -DOUT=ChineseCatalog.cpp -P Embed.cmake: the compiled catalog as the bytes
# of an array the program reads where it lies.
file(READ "${MO}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.new" "// Made by tools/po/Embed.cmake from po/zh_CN.po; do not edit.
#include \"app/run/MessageCatalog.h\"

namespace qelvo::app {

namespace {

alignas(4) const unsigned char kChinese[] = {
    ${bytes}
};

}  // namespace

const MessageCatalog& ChineseCatalog() {
    static const MessageCatalog catalog(kChinese);
    return catalog;
}

}  // namespace qelvo::app
")
file(RENAME "${OUT}.new" "${OUT}")
