#pragma once
// A gettext .mo catalog read where it lies in memory: the build compiles po/*.po into the
// program, so a message is found by a binary search over the table msgfmt sorted, and nothing
// is opened or copied at start-up.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qelvo::app {

class MessageCatalog {
  public:
    /// `mo` stays owned by the caller. Bytes that are no .mo file (a wrong magic number, a
    /// table or string outside them, an unsorted table) make an empty catalog, never a read
    /// outside them.
    explicit MessageCatalog(std::span<const unsigned char> mo);

    /// The translation of `msgid`, or nothing: not in the catalog, or translated as "".
    [[nodiscard]] std::optional<std::string_view> Find(std::string_view msgid) const;

    /// The messages, in the catalog's order; entry 0 of a msgfmt catalog is its header ("").
    [[nodiscard]] std::size_t Size() const { return count_; }
    [[nodiscard]] std::string_view Original(std::size_t index) const;
    [[nodiscard]] std::string_view Translation(std::size_t index) const;

  private:
    [[nodiscard]] bool Read();
    [[nodiscard]] std::uint32_t Word(std::size_t offset) const;
    [[nodiscard]] std::string_view String(std::size_t table, std::size_t index) const;

    std::span<const unsigned char> mo_;
    bool swapped_ = false;
    std::size_t count_ = 0;
    std::size_t originals_ = 0;
    std::size_t translations_ = 0;
};

/// The Simplified Chinese catalog compiled into the program (po/zh_CN.po).
[[nodiscard]] const MessageCatalog& ChineseCatalog();

}  // namespace qelvo::app
