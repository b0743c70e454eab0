#include "platform/internet/CurlLibrary.h"

#include "platform/program/DynamicLibrary.h"

#include <atomic>

namespace qelvo::platform::internet::curl {

namespace {

// Stand-ins for a library that could not be loaded: nothing is made, every call fails.
CURLcode FailGlobalInit(long) {
    return CURLE_FAILED_INIT;
}
void NoGlobalCleanup() {}
CURLSH* NoShare() {
    return nullptr;
}
CURLSHcode FailShareSetopt(CURLSH*, CURLSHoption, ...) {
    return CURLSHE_NOT_BUILT_IN;
}
CURLSHcode NoShareCleanup(CURLSH*) {
    return CURLSHE_OK;
}
CURL* NoEasy() {
    return nullptr;
}
CURLcode FailEasySetopt(CURL*, CURLoption, ...) {
    return CURLE_FAILED_INIT;
}
CURLcode FailEasyGetinfo(CURL*, CURLINFO, ...) {
    return CURLE_FAILED_INIT;
}
void NoEasyReset(CURL*) {}
void NoEasyCleanup(CURL*) {}
CURLM* NoMulti() {
    return nullptr;
}
CURLMcode FailMultiHandle(CURLM*, CURL*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode FailMultiPerform(CURLM*, int*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode FailMultiPoll(CURLM*, curl_waitfd[], unsigned int, int, int*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode FailMultiWakeup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
CURLMsg* NoMultiInfo(CURLM*, int*) {
    return nullptr;
}
CURLMcode FailMultiCleanup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
curl_slist* NoSlistAppend(curl_slist*, const char*) {
    return nullptr;
}
void NoSlistFree(curl_slist*) {}
CURLU* NoUrl() {
    return nullptr;
}
CURLUcode FailUrlSet(CURLU*, CURLUPart, const char*, unsigned int) {
    return CURLUE_OUT_OF_MEMORY;
}
CURLUcode FailUrlGet(CURLU*, CURLUPart, char**, unsigned int) {
    return CURLUE_OUT_OF_MEMORY;
}
void NoUrlCleanup(CURLU*) {}
void NoFree(void*) {}

constexpr Api kStandIns = {
    FailGlobalInit,  NoGlobalCleanup, NoShare,          FailShareSetopt,  NoShareCleanup,
    NoEasy,          FailEasySetopt,  FailEasyGetinfo,  NoEasyReset,      NoEasyCleanup,
    NoMulti,         FailMultiHandle, FailMultiHandle,  FailMultiPerform, FailMultiPoll,
    FailMultiWakeup, NoMultiInfo,     FailMultiCleanup, NoSlistAppend,    NoSlistFree,
    NoUrl,           FailUrlSet,      FailUrlGet,       NoUrlCleanup,     NoFree,
};

struct Loader {
    Api api = kStandIns;
    bool loaded = false;

    Loader() {
        // Kept open for the life of the process, as a linked library would be.
        void* library = program::OpenLibrary(QELVO_CURL_LIBRARY);
        if (library == nullptr)
            return;
        Api found{};
        const bool all =
            program::FindFunction(library, "curl_global_init", found.global_init) &&
            program::FindFunction(library, "curl_global_cleanup", found.global_cleanup) &&
            program::FindFunction(library, "curl_share_init", found.share_init) &&
            program::FindFunction(library, "curl_share_setopt", found.share_setopt) &&
            program::FindFunction(library, "curl_share_cleanup", found.share_cleanup) &&
            program::FindFunction(library, "curl_easy_init", found.easy_init) &&
            program::FindFunction(library, "curl_easy_setopt", found.easy_setopt) &&
            program::FindFunction(library, "curl_easy_getinfo", found.easy_getinfo) &&
            program::FindFunction(library, "curl_easy_reset", found.easy_reset) &&
            program::FindFunction(library, "curl_easy_cleanup", found.easy_cleanup) &&
            program::FindFunction(library, "curl_multi_init", found.multi_init) &&
            program::FindFunction(library, "curl_multi_add_handle", found.multi_add_handle) &&
            program::FindFunction(library, "curl_multi_remove_handle", found.multi_remove_handle) &&
            program::FindFunction(library, "curl_multi_perform", found.multi_perform) &&
            program::FindFunction(library, "curl_multi_poll", found.multi_poll) &&
            program::FindFunction(library, "curl_multi_wakeup", found.multi_wakeup) &&
            program::FindFunction(library, "curl_multi_info_read", found.multi_info_read) &&
            program::FindFunction(library, "curl_multi_cleanup", found.multi_cleanup) &&
            program::FindFunction(library, "curl_slist_append", found.slist_append) &&
            program::FindFunction(library, "curl_slist_free_all", found.slist_free_all) &&
            program::FindFunction(library, "curl_url", found.url) &&
            program::FindFunction(library, "curl_url_set", found.url_set) &&
            program::FindFunction(library, "curl_url_get", found.url_get) &&
            program::FindFunction(library, "curl_url_cleanup", found.url_cleanup) &&
            program::FindFunction(library, "curl_free", found.free);
        if (!all)
            return;  // an older library without one of them: not a half-working mix
        api = found;
        loaded = true;
    }
};

const Loader& TheLoader() {
    static const Loader loader;
    return loader;
}

std::atomic<const Api*> g_testApi{nullptr};

}  // namespace

const Api& Library() {
    if (const Api* api = g_testApi.load(std::memory_order_acquire)) {
        return *api;
    }
    return TheLoader().api;
}

bool Loaded() {
    return TheLoader().loaded;
}

void testing::SetApi(const Api* api) {
    g_testApi.store(api, std::memory_order_release);
}

}  // namespace qelvo::platform::internet::curl
