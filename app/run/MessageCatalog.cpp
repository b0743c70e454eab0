#include "app/run/MessageCatalog.h"

namespace qelvo::app {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

}  // namespace

MessageCatalog::MessageCatalog(std::span<const unsigned char> mo) : mo_(mo) {
    if (!Read()) {
        mo_ = {};
        count_ = 0;
    }
}

bool MessageCatalog::Read() {
    if (mo_.size() < 20)
        return false;
    // Read little-endian first; the magic number tells the writer's byte order.
    const std::uint32_t magic = Word(0);
    if (magic != kMagic && magic != kMagicSwapped)
        return false;
    swapped_ = magic == kMagicSwapped;
    const std::size_t count = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
    const auto tableFits = [&](std::size_t table) {
        return table <= mo_.size() && count <= (mo_.size() - table) / 8;
    };
    if (!tableFits(originals_) || !tableFits(translations_))
        return false;
    const auto stringFits = [&](std::size_t entry) {
        const std::size_t length = Word(entry), offset = Word(entry + 4);
        // msgfmt ends each string with a NUL that its length leaves out.
        return offset <= mo_.size() && length < mo_.size() - offset;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!stringFits(originals_ + 8 * i) || !stringFits(translations_ + 8 * i))
            return false;
        // The binary search needs the order msgfmt writes.
        if (i > 0 && !(String(originals_, i - 1) < String(originals_, i)))
            return false;
    }
    count_ = count;
    return true;
}

std::uint32_t MessageCatalog::Word(std::size_t offset) const {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(mo_[offset + i]); };
    const std::uint32_t little = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    const std::uint32_t big = b(3) | b(2) << 8 | b(1) << 16 | b(0) << 24;
    return swapped_ ? big : little;
}

std::string_view MessageCatalog::String(std::size_t table, std::size_t index) const {
    const std::size_t entry = table + 8 * index;
    return {reinterpret_cast<const char*>(mo_.data()) + Word(entry + 4), Word(entry)};
}

std::string_view MessageCatalog::Original(std::size_t index) const {
    return index < count_ ? String(originals_, index) : std::string_view();
}

std::string_view MessageCatalog::Translation(std::size_t index) const {
    return index < count_ ? String(translations_, index) : std::string_view();
}

std::optional<std::string_view> MessageCatalog::Find(std::string_view msgid) const {
    std::size_t low = 0, high = count_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view original = String(originals_, middle);
        if (original < msgid) {
            low = middle + 1;
        } else if (msgid < original) {
            high = middle;
        } else {
            const std::string_view translation = String(translations_, middle);
            if (translation.empty())
                return std::nullopt;
            return translation;
        }
    }
    return std::nullopt;
}

}  // namespace qelvo::app
