// Test helper: makes one engine, prints its child's process id and then keeps it busy in a
// call, until the test kills this process.
#include <cstdio>

#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"

int main() {
    using namespace qelvo::platform::script;
    testing::SetTimeBudget(std::chrono::minutes(1));
    ScriptEngine engine = ScriptEngine::Create("JavaScript");
    std::printf("%ld\n", testing::ProcessId(engine));
    std::fflush(stdout);
    return engine.Eval("while (1) {}") ? 0 : 1;
}
