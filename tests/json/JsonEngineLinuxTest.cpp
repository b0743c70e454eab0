// The document's engine processes: without spare engines (a windowless run), a Parse ends the
// old engine's process before the new one's starts, so that the two never take memory side by
// side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"
#include "tests/json/JsonTestSupport.h"

namespace qelvo {
namespace {

// Whether `pid` is still a process of ours (running, or ended and not yet reaped).
bool OurChild(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("PPid:", 0) == 0)
            return std::stol(line.substr(5)) == static_cast<long>(getpid());
    }
    return false;
}

TEST(JsonEngineProcesses, WithoutSparesAParseEndsTheOldEngineBeforeTheNewOneStarts) {
    ASSERT_FALSE(platform::script::SparesKept());
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(Text(R"({"code":1})")));
    platform::script::ScriptEngine engine = doc.GetEngine();
    const long first = platform::script::testing::ProcessId(engine);
    engine.Release();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(OurChild(first));

    ASSERT_TRUE(doc.Parse(Text(R"({"code":2})")));
    EXPECT_FALSE(OurChild(first)) << "the old engine outlived the new one's start";
    EXPECT_EQ(doc.GetText("code"), Text("2"));
}

}  // namespace
}  // namespace qelvo
