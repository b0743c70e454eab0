// The cookie forms over a whole browser's export: a cookies.txt and a JSON array of n cookies,
// one in a thousand for the service's host. Reading them is linear in their size.

#include <benchmark/benchmark.h>

#include <string>

#include "app/cookie/CookieForms.h"

namespace qelvo::app {
namespace {

// Every cookie's expiry, 1900000000, lies after this instant.
constexpr std::int64_t kNow = 1800000000;

std::string Domain(int i) {
    // One index in a thousand gets the service's domain (i=2000 gives ".qelvo.com"); the rest
    // cycle through 5000 hosts, so i=2001 and i=7001 both give ".site2001.example.com".
    return i % 1000 == 0 ? ".qelvo.com" : ".site" + std::to_string(i % 5000) + ".example.com";
}

std::string CookiesTxt(int n) {
    std::string text = "# Netscape HTTP Cookie File\n";
    // One tab-separated line per cookie: domain, flag, path, secure, expiry, a distinct name, a
    // 60-byte value.
    for (int i = 0; i < n; ++i)
        text += Domain(i) + "\tTRUE\t/\tTRUE\t1900000000\tcookie_name_" + std::to_string(i) + "\t" +
                std::string(60, 'v') + "\n";
    return text;
}

std::string Json(int n) {
    std::string text = "[";
    // A separator goes before every object but the first.
    for (int i = 0; i < n; ++i)
        text += std::string(i ? ",\n" : "") + "{\"domain\": \"" + Domain(i) +
                "\", \"expirationDate\": 1900000000.5, \"hostOnly\": false, \"httpOnly\": true, "
                "\"name\": \"cookie_name_" +
                std::to_string(i) + "\", \"path\": \"/\", \"sameSite\": \"lax\", \"secure\": " +
                "true, \"session\": false, \"storeId\": \"0\", \"value\": \"" +
                std::string(60, 'v') + "\"}";
    return text + "]";
}

// `Make` picks which form's text is built, so one body times both forms.
template <std::string (*Make)(int)>
void BM_CookieFromForms(benchmark::State& state) {
    // The text is built before the timed loop, so only `CookieFromForms` is measured.
    const std::string text = Make(static_cast<int>(state.range(0)));
    const CookieTarget target = CookieTargetOf("https://api.qelvo.com", {"/api/user/active/pv"});
    for (auto _ : state)
        benchmark::DoNotOptimize(CookieFromForms(text, target, kNow));
    // Throughput is the iterations times the text's size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // N is the cookie count, against which `oN` fits a line.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CookieFromForms<CookiesTxt>)
    ->Name("CookiesTxt")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CookieFromForms<Json>)
    ->Name("Json")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace qelvo::app
