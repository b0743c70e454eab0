#pragma once
// The steps JsonDocument's operations share (JsonDocument.cpp, JsonReads.cpp): the road of a
// read, the load of a text and the evaluations. Internal to json/.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "platform/script/Lookup.h"

namespace qelvo {

struct JsonDocument::Steps {
    using Lookup = platform::script::Lookup;
    // The code that reads the value at a resolved path.
    using ReadOf = std::function<Text(const Text& resolvedPath)>;

    [[nodiscard]] static Text Resolved(JsonDocument& d, const Text& path);
    [[nodiscard]] static bool MayBeFullExpression(const JsonDocument& d, const Text& path);
    [[nodiscard]] static Text UnderDocument(const JsonDocument& d, const Text& path);
    [[nodiscard]] static bool OneTrip(const JsonDocument& d);
    static bool Load(JsonDocument& d, const Text& json, std::optional<bool> assignDirectly,
                     const std::vector<Lookup>& lookups, std::vector<std::string>& texts,
                     std::optional<bool>& held);
    [[nodiscard]] static std::vector<Lookup> ReadLookups(const JsonDocument& d,
                                                         const std::vector<Text>& paths);
    [[nodiscard]] static Lookup ResolvedRead(const JsonDocument& d, const Text& path,
                                             const ReadOf& readOf);
    [[nodiscard]] static Text ReadText(JsonDocument& d, const Text& path, const ReadOf& readOf);
    [[nodiscard]] static double ReadNumber(JsonDocument& d, const Text& path, const ReadOf& readOf);
    [[nodiscard]] static Text EvalText(JsonDocument& d, const Text& code);
    static bool EvalBool(JsonDocument& d, const Text& code);
};

}  // namespace qelvo
