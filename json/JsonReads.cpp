// The one-trip road of the document's reads: a path's resolution and the read that follows it
// go to the engine as one request (a Lookup), for this class's own documents; a subclass's
// take separate calls, so that its ResolvePath sees every path.

#include <typeinfo>
#include <utility>

#include "json/JsonDocument.h"
#include "json/Statements.h"

namespace qelvo {

using platform::script::Lookup;

bool JsonDocument::ParseAndGetTexts(const Text& json, const std::vector<Text>& paths,
                                    std::vector<Text>& texts) {
    if (!OneTrip()) {
        const bool holds = Parse(json);
        texts = GetTexts(paths);
        return holds;
    }
    std::optional<bool> held;
    std::vector<std::string> read;
    const bool loaded = Load(json, std::nullopt, ReadLookups(paths), read, held);
    if (held) {
        texts.clear();
        for (std::string& text : read)
            texts.emplace_back(std::move(text));
        return *held;
    }
    // Evaluated, or no engine: the reads go on their own, as after Parse.
    const bool holds = loaded && EvalBool(variableName + " != null");
    texts = GetTexts(paths);
    return holds;
}

// A path that names the variable itself or a member or element of it may already be a full
// expression. Any other path, "data.x" included, is one only when the engine holds a global of
// that name, which it never does: testing it would cost a trip that cannot succeed.
bool JsonDocument::MayBeFullExpression(const Text& path) const {
    std::string_view p = path.view();
    std::string_view name = variableName.view();
    return p.substr(0, name.size()) == name &&
           (p.size() == name.size() || p[name.size()] == '.' || p[name.size()] == '[');
}

Text JsonDocument::UnderDocument(const Text& path) const {
    if (path.empty())
        return variableName;
    if (path.view().front() == '[')
        return variableName + path;
    return variableName + "." + path;
}

// ResolvePath and the read that follows it as one request to the engine: the same statements,
// evaluated by the engine without a trip back in between. Only for a document whose
// ResolvePath is this class's own (see OneTrip).
Lookup JsonDocument::ResolvedRead(const Text& path, const ReadOf& readOf) const {
    Lookup lookup;
    if (MayBeFullExpression(path)) {
        lookup.test = (path + " != null").str();
        lookup.then = readOf(path).str();
    }
    Text p = UnderDocument(path);
    lookup.prelude = (p + " != null").str();
    lookup.read = readOf(p).str();
    return lookup;
}

// A subclass may override ResolvePath, and every path operation must go through it; C++ cannot
// tell portably whether one virtual is overridden, so any subclass takes the road of separate
// calls and only this class itself the one-trip road.
bool JsonDocument::OneTrip() const {
    return typeid(*this) == typeid(JsonDocument);
}

std::vector<Text> JsonDocument::GetTexts(const std::vector<Text>& paths) {
    std::vector<Text> texts;
    texts.reserve(paths.size());
    if (!OneTrip()) {
        for (const Text& path : paths)
            texts.push_back(GetText(path));
        return texts;
    }
    for (std::string& text : engine.LookupTexts(ReadLookups(paths)))
        texts.emplace_back(std::move(text));
    return texts;
}

// GetText's reads of `paths` as lookups, for the one-trip road.
std::vector<Lookup> JsonDocument::ReadLookups(const std::vector<Text>& paths) const {
    std::vector<Lookup> lookups;
    lookups.reserve(paths.size());
    for (const Text& path : paths)
        lookups.push_back(ResolvedRead(path, statements::PlainTextCode));
    return lookups;
}

Text JsonDocument::ReadText(const Text& path, const ReadOf& readOf) {
    if (OneTrip())
        return Text(engine.LookupText(ResolvedRead(path, readOf)));
    return EvalText(readOf(Resolved(path)));
}

double JsonDocument::ReadNumber(const Text& path, const ReadOf& readOf) {
    if (OneTrip())
        return engine.LookupNumber(ResolvedRead(path, readOf));
    return engine.EvalNumber(readOf(Resolved(path)).view());
}

Text JsonDocument::Resolved(const Text& path) {
    Text p = path;
    ResolvePath(p);
    return p;
}

Text JsonDocument::EvalText(const Text& code) {
    return Text(engine.EvalText(code.view()));
}

bool JsonDocument::EvalBool(const Text& code) {
    return engine.EvalBool(code.view());
}

}  // namespace qelvo
