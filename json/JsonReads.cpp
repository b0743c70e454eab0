// The one-trip road of the document's reads: a path's resolution and the read that follows it
// go to the engine as one request (a Lookup), for this class's own documents; a subclass's
// take separate calls, so that its ResolvePath sees every path.

#include <typeinfo>
#include <utility>

#include "json/JsonDocument.h"
#include "json/JsonDocumentSteps.h"
#include "json/Statements.h"

namespace qelvo {

using platform::script::Lookup;

bool JsonDocument::ParseAndGetTexts(const Text& json, const std::vector<Text>& paths,
                                    std::vector<Text>& texts) {
    if (!Steps::OneTrip(*this)) {
        const bool holds = Parse(json);
        texts = GetTexts(paths);
        return holds;
    }
    std::optional<bool> held;
    std::vector<std::string> read;
    const bool loaded =
        Steps::Load(*this, json, std::nullopt, Steps::ReadLookups(*this, paths), read, held);
    if (held) {
        texts.clear();
        for (std::string& text : read)
            texts.emplace_back(std::move(text));
        return *held;
    }
    // Evaluated, or no engine: the reads go on their own, as after Parse.
    const bool holds = loaded && Steps::EvalBool(*this, variableName + " != null");
    texts = GetTexts(paths);
    return holds;
}

// A path that names the variable itself or a member or element of it may already be a full
// expression. Any other path, "data.x" included, is one only when the engine holds a global of
// that name, which it never does: testing it would cost a trip that cannot succeed.
bool JsonDocument::Steps::MayBeFullExpression(const JsonDocument& d, const Text& path) {
    std::string_view p = path.view();
    std::string_view name = d.variableName.view();
    return p.substr(0, name.size()) == name &&
           (p.size() == name.size() || p[name.size()] == '.' || p[name.size()] == '[');
}

Text JsonDocument::Steps::UnderDocument(const JsonDocument& d, const Text& path) {
    if (path.empty())
        return d.variableName;
    if (path.view().front() == '[')
        return d.variableName + path;
    return d.variableName + "." + path;
}

// ResolvePath and the read that follows it as one request to the engine: the same statements,
// evaluated by the engine without a trip back in between. Only for a document whose
// ResolvePath is this class's own (see OneTrip).
Lookup JsonDocument::Steps::ResolvedRead(const JsonDocument& d, const Text& path,
                                         const ReadOf& readOf) {
    Lookup lookup;
    if (MayBeFullExpression(d, path)) {
        lookup.test = (path + " != null").str();
        lookup.then = readOf(path).str();
    }
    Text p = UnderDocument(d, path);
    lookup.prelude = (p + " != null").str();
    lookup.read = readOf(p).str();
    return lookup;
}

// A subclass may override ResolvePath, and every path operation must go through it; C++ cannot
// tell portably whether one virtual is overridden, so any subclass takes the road of separate
// calls and only this class itself the one-trip road.
bool JsonDocument::Steps::OneTrip(const JsonDocument& d) {
    return typeid(d) == typeid(JsonDocument);
}

std::vector<Text> JsonDocument::GetTexts(const std::vector<Text>& paths) {
    std::vector<Text> texts;
    texts.reserve(paths.size());
    if (!Steps::OneTrip(*this)) {
        for (const Text& path : paths)
            texts.push_back(GetText(path));
        return texts;
    }
    for (std::string& text : engine.LookupTexts(Steps::ReadLookups(*this, paths)))
        texts.emplace_back(std::move(text));
    return texts;
}

// GetText's reads of `paths` as lookups, for the one-trip road.
std::vector<Lookup> JsonDocument::Steps::ReadLookups(const JsonDocument& d,
                                                     const std::vector<Text>& paths) {
    std::vector<Lookup> lookups;
    lookups.reserve(paths.size());
    for (const Text& path : paths)
        lookups.push_back(ResolvedRead(d, path, statements::PlainTextCode));
    return lookups;
}

Text JsonDocument::Steps::ReadText(JsonDocument& d, const Text& path, const ReadOf& readOf) {
    if (OneTrip(d))
        return Text(d.engine.LookupText(ResolvedRead(d, path, readOf)));
    return EvalText(d, readOf(Resolved(d, path)));
}

double JsonDocument::Steps::ReadNumber(JsonDocument& d, const Text& path, const ReadOf& readOf) {
    if (OneTrip(d))
        return d.engine.LookupNumber(ResolvedRead(d, path, readOf));
    return d.engine.EvalNumber(readOf(Resolved(d, path)).view());
}

Text JsonDocument::Steps::Resolved(JsonDocument& d, const Text& path) {
    Text p = path;
    d.ResolvePath(p);
    return p;
}

Text JsonDocument::Steps::EvalText(JsonDocument& d, const Text& code) {
    return Text(d.engine.EvalText(code.view()));
}

bool JsonDocument::Steps::EvalBool(JsonDocument& d, const Text& code) {
    return d.engine.EvalBool(code.view());
}

}  // namespace qelvo
