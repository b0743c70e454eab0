// The name/value list: form data loaded from arbitrary text, the three renderings, and a run
// of list operations against a plain model.
//
// Input: one flag byte (bit 0 store as UTF-8, bit 1 URL-encode when rendering), the form text,
// then operations: an operation byte, a name field and a value field each.
//
// Invariants:
// - loading gives one pair per "&"-piece (not the empty one after a final "&"): the name
//   before the first "=", the value after the last one, both empty without "=";
// - form text renders back to the same pairs when loaded again (names and values then hold
//   no "&" and no "="), URL-encoded form text to the encoded pairs;
// - header text without line breaks in the pairs is one "name: value" line per pair;
// - JSON text is a valid JSON object with the same pairs in order, whenever the names hold
//   no '"', backslash or control byte and the values no backslash or control byte (the only
//   escaping done is '"' in values, so other lists are not JSON, as documented);
// - AddPair, PutValue, RemovePair, GetValue, RemoveAll and Copy act as on a list of pairs
//   where lookups find the first exact name.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/StrictJson.h"
#include "text/ConvertCharset.h"
#include "text/KeyValueList.h"
#include "text/UrlEncode.h"

namespace qelvo::fuzz {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const KeyValueList& list) {
    std::vector<Text> names, values;
    list.GetNames(names);
    list.GetValues(values);
    FUZZ_CHECK(names.size() == values.size());
    Pairs pairs;
    for (std::size_t k = 0; k < names.size(); ++k)
        pairs.emplace_back(names[k].str(), values[k].str());
    return pairs;
}

std::string Listed(const Pairs& pairs) {
    std::string out;
    for (const auto& [n, v] : pairs)
        out += "(" + n + ", " + v + ")";
    return out;
}

Pairs NaiveForm(std::string_view form, bool utf8) {
    Pairs pairs;
    if (form.empty())
        return pairs;
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= form.size(); ++i) {
        if (i == form.size() || form[i] == '&') {
            pieces.push_back(form.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (form.back() == '&')
        pieces.pop_back();
    for (std::string_view piece : pieces) {
        const std::size_t first = piece.find('=');
        std::string name, value;
        if (first != std::string_view::npos) {
            name = piece.substr(0, first);
            value = piece.substr(piece.rfind('=') + 1);
        }
        if (utf8) {
            name = Utf8FromGbk(Text(name)).str();
            value = Utf8FromGbk(Text(value)).str();
        }
        pairs.emplace_back(name, value);
    }
    return pairs;
}

void CheckRenderings(const KeyValueList& list, bool encode) {
    const Pairs pairs = PairsOf(list);

    KeyValueList reloaded;
    reloaded.LoadFormText(list.ToFormText(encode));
    Pairs want = pairs;
    if (encode) {
        for (auto& [n, v] : want) {
            n = UrlEncode(Text(n)).str();
            v = UrlEncode(Text(v)).str();
        }
    }
    bool plain = true;  // no "&" or "=" inside, so form text can carry the pairs
    for (const auto& [n, v] : want)
        plain = plain && n.find_first_of("&=") == std::string::npos &&
                v.find_first_of("&=") == std::string::npos;
    if (plain)
        FUZZ_CHECK(PairsOf(reloaded) == want, {"form", list.ToFormText(encode).view()},
                   {"pairs", Listed(want)}, {"reloaded", Listed(PairsOf(reloaded))});

    const Text header = list.ToHeaderText(encode);
    std::string lines;
    bool breaks = false;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const std::string value = encode ? UrlEncode(Text(pairs[k].second)).str() : pairs[k].second;
        breaks = breaks || pairs[k].first.find_first_of("\r\n") != std::string::npos ||
                 value.find_first_of("\r\n") != std::string::npos;
        lines += (k > 0 ? "\r\n" : "") + pairs[k].first + ": " + value;
    }
    if (!breaks)
        FUZZ_CHECK(header.str() == lines, {"header", header.view()}, {"want", lines});

    bool jsonSafe = true;
    for (const auto& [n, v] : pairs) {
        for (unsigned char c : n)
            jsonSafe = jsonSafe && c >= 0x20 && c != '"' && c != '\\';
        for (unsigned char c : v)
            jsonSafe = jsonSafe && c >= 0x20 && c != '\\';
    }
    const Text json = list.ToJsonText();
    const std::optional<StringMembers> parsed = StrictJson::FlatObject(json.view());
    if (jsonSafe) {
        FUZZ_CHECK(parsed.has_value(), {"json", json.view()});
        FUZZ_CHECK(*parsed == pairs, {"json", json.view()}, {"pairs", Listed(pairs)},
                   {"parsed", Listed(*parsed)});
    }
}

// Index of the first pair named `name` in the model, or its size.
std::size_t FindIn(const Pairs& model, const std::string& name) {
    std::size_t k = 0;
    while (k < model.size() && model[k].first != name)
        ++k;
    return k;
}

void RunOperations(FuzzInput& in, KeyValueList& list, Pairs model) {
    for (int step = 0; step < 64; ++step) {
        const std::uint8_t op = in.Byte();
        const Text name(in.Field()), value(in.Field());
        const std::size_t k = FindIn(model, name.str());
        switch (op % 6) {
            case 0:
                list.AddPair(name, value);
                model.emplace_back(name.str(), value.str());
                break;
            case 1:
                list.PutValue(name, value);
                if (k < model.size())
                    model[k].second = value.str();
                else
                    model.emplace_back(name.str(), value.str());
                break;
            case 2:
                list.RemovePair(name);
                if (k < model.size())
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            case 3: {
                const Text got = list.GetValue(name);
                FUZZ_CHECK(got.str() == (k < model.size() ? model[k].second : std::string()),
                           {"name", name.view()}, {"got", got.view()});
                break;
            }
            case 4:
                if (op & 0x80) {
                    list.RemoveAll();
                    model.clear();
                }
                break;
            case 5: {
                // A copy is equal and independent of its source.
                const std::unique_ptr<KeyValueList> copy = list.Copy();
                copy->AddPair(name, value);
                break;
            }
        }
        FUZZ_CHECK(PairsOf(list) == model, {"list", Listed(PairsOf(list))},
                   {"model", Listed(model)});
        if (in.Empty())
            break;
    }
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const bool utf8 = flags & 1, encode = flags & 2;
    const std::string_view form = in.Field();

    KeyValueList list;
    list.LoadFormText(Text(form), utf8);
    const fuzz::Pairs want = fuzz::NaiveForm(Text(form).view(), utf8);
    FUZZ_CHECK(fuzz::PairsOf(list) == want, {"form", form},
               {"pairs", fuzz::Listed(fuzz::PairsOf(list))}, {"want", fuzz::Listed(want)});
    fuzz::CheckRenderings(list, encode);
    fuzz::RunOperations(in, list, want);
    fuzz::CheckRenderings(list, encode);
    return 0;
}
