// Cookie collection from an arbitrary header block, and merging with arbitrary request cookies.
//
// Input: one flag byte (bit 0: merge with the given response list instead of the collected
// one), then NUL-separated fields: header block, request cookies, response cookies.
//
// Invariants:
// - the collected list is, item for item, a part of each line whose name is exactly
//   "Set-Cookie", in the order of the block (for a line without ";", a part of the line with
//   every "Set-Cookie:" removed);
// - a merged list holds no deleted cookie and no item twice, each of its items comes from one
//   of the two lists, every live response item is in it;
// - merging the same response into the merged list again changes nothing when that list has
//   tidy ends (no blank, no final ";"; see CheckMerged) and no item ends in a lead byte without its
//   second byte. Such an item (invalid GBK, e.g. the last byte of a UTF-8 value) takes the ";"
//   after it as its second byte under the double-byte rule, so the list reads back with it fused to
//   the next item. Pieces are therefore matched as bytes above, not re-split.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/Characters.h"
#include "fuzz/support/FuzzInput.h"
#include "web/Cookies.h"
#include "web/TextOps.h"

namespace qelvo::fuzz {
namespace {

constexpr std::string_view kSeparator = "; ";

// The items of a list as a merge reads it: blank-trimmed, a final ";" ending it.
std::vector<Text> ListItems(const Text& list) {
    Text trimmed = TrimBlanks(list);
    if (TextRight(trimmed, 1) == ";")
        trimmed += " ";
    return SplitText(trimmed, Text(kSeparator));
}

// An item whose last character is a lead byte without its second byte: joined into a list,
// that lead byte takes the ";" after it, and the item fuses with the next one.
bool EndsUnfinished(const Text& item) {
    const std::vector<bool> starts = CharacterStarts(item.view());
    return !item.empty() && starts[item.size() - 1] && item.at(item.size() - 1) >= 0x80;
}

bool AnyEndsUnfinished(const std::vector<Text>& items) {
    for (const Text& item : items) {
        if (EndsUnfinished(item))
            return true;
    }
    return false;
}

// True when `text` is pieces joined by "; " (compared as bytes, so a fused separator still
// counts) where `fits(piece, k)` holds for the k-th piece. Memoised over (offset, k).
template <typename Fits>
bool IsJoin(std::string_view text, std::size_t maxPieces, Fits fits) {
    std::vector<std::vector<signed char>> memo(text.size() + 1,
                                               std::vector<signed char>(maxPieces + 1, -1));
    auto from = [&](auto& self, std::size_t at, std::size_t k) -> bool {
        if (k >= maxPieces)
            return false;
        signed char& known = memo[at][k];
        if (known != -1)
            return known;
        bool ok = fits(text.substr(at), k);  // the last piece
        for (std::size_t end = text.find(kSeparator, at); !ok && end != std::string_view::npos;
             end = text.find(kSeparator, end + 1)) {
            ok = fits(text.substr(at, end - at), k) && self(self, end + kSeparator.size(), k + 1);
        }
        known = ok;
        return ok;
    };
    return text.empty() || from(from, 0, 0);
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The collected list is one blank-trimmed part of each Set-Cookie line, in block order; for a
// line without ";" that part is taken after every "Set-Cookie:" (any case) has been removed.
void CheckCollected(const Text& block) {
    const Text collected = CollectResponseCookies(block);
    std::vector<Text> setCookieLines;
    for (const Text& line : SplitText(block, "\r\n")) {
        if (TextBefore(line, ": ") == "Set-Cookie")
            setCookieLines.push_back(line);
    }
    // Every Set-Cookie line gives one value, an empty one too; only a final empty one vanishes
    // with the last separator.
    const std::size_t n = setCookieLines.size();
    const bool ok = IsJoin(collected.view(), n, [&](std::string_view piece, std::size_t k) {
        const Text& line = setCookieLines[k];
        return Contains(line.view(), piece) ||
               Contains(ReplaceText(line, "Set-Cookie:", "", true).view(), piece);
    });
    FUZZ_CHECK(ok, {"block", block.view()}, {"collected", collected.view()});
    FUZZ_CHECK(n > 0 || collected.empty(), {"block", block.view()});
}

void CheckMerged(const Text& request, const Text& response) {
    Text requestCookies = request;
    const Text merged = MergeCookies(requestCookies, response);
    FUZZ_CHECK(requestCookies == merged, {"request", request.view()}, {"merged", merged.view()});

    const std::vector<Text> requestItems = ListItems(request);
    const std::vector<Text> responseItems = ListItems(response);
    std::size_t separators = 0;
    for (auto at = merged.view().find(kSeparator); at != std::string_view::npos;
         at = merged.view().find(kSeparator, at + 1))
        ++separators;
    const bool ok = IsJoin(merged.view(), separators + 1, [&](std::string_view piece, std::size_t) {
        return Contains(request.view(), piece) || Contains(response.view(), piece);
    });
    FUZZ_CHECK(ok, {"request", request.view()}, {"response", response.view()},
               {"merged", merged.view()});

    const std::vector<Text> items = SplitText(merged, Text(kSeparator));
    for (std::size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(!items[i].view().ends_with("=deleted"), {"merged", merged.view()});
        for (std::size_t j = 0; j < i; ++j)
            FUZZ_CHECK(!(items[j] == items[i]), {"merged", merged.view()},
                       {"twice", items[i].view()});
    }
    for (const Text& item : responseItems) {
        if (!item.view().ends_with("=deleted"))
            FUZZ_CHECK(Contains(merged.view(), item.view()), {"response", response.view()},
                       {"merged", merged.view()}, {"missing", item.view()});
    }

    // Merging the same response again changes nothing, unless an item ends in an unfinished
    // double-byte character (see above). A merge trims only the ends of the whole list it
    // reads (blanks, one final ";"), so a merged list that still ends in a blank or ";" is
    // tidied once more by the next merge ("a=1;;" -> "a=1;" -> "a=1"): only a tidy list stays.
    if (AnyEndsUnfinished(requestItems) || AnyEndsUnfinished(responseItems))
        return;
    const Text again = MergeCookies(requestCookies, response);
    const bool tidy = TrimBlanks(merged) == merged && TextRight(merged, 1) != ";";
    FUZZ_CHECK(!tidy || again == merged, {"request", request.view()}, {"response", response.view()},
               {"merged", merged.view()}, {"again", again.view()});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const Text block(in.Field());
    const Text request(in.Field());
    const Text given(in.Field());
    fuzz::CheckCollected(block);
    fuzz::CheckMerged(request, flags & 1 ? given : CollectResponseCookies(block));
    return 0;
}
