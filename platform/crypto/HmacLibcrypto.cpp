#include "platform/crypto/Hmac.h"

#include "platform/program/DynamicLibrary.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <mutex>

namespace qelvo::platform::crypto {

namespace {

// The one-shot HMAC() and EVP_sha256() exist unchanged from 1.1 through 3.x.
struct Api {
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    std::string missing;  // why the library is not there; empty when it is
};

const Api& Library() {
    static const Api api = [] {
        Api found;
        std::string reason;
        void* library = program::OpenLibrary(QELVO_CRYPTO_LIBRARY, &reason);
        if (library == nullptr) {
            found.missing = reason.empty() ? std::string(QELVO_CRYPTO_LIBRARY) : reason;
            return found;
        }
        Api all;
        if (!program::FindFunction(library, "HMAC", all.hmac) ||
            !program::FindFunction(library, "EVP_sha256", all.sha256)) {
            found.missing = QELVO_CRYPTO_LIBRARY " has no HMAC or EVP_sha256";
            return found;
        }
        return all;
    }();
    return api;
}

void Tell(std::string* reason, std::string text) {
    if (reason != nullptr)
        *reason = std::move(text);
}

}  // namespace

std::optional<Sha256> HmacSha256(std::string_view key, std::string_view message,
                                 std::string* reason) {
    const Api& api = Library();
    if (!api.missing.empty()) {
        Tell(reason, api.missing);
        return std::nullopt;
    }
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
        Tell(reason, "the key is too long for HMAC");
        return std::nullopt;
    }
    Sha256 digest{};
    unsigned int size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    if (api.hmac(api.sha256(), key.data(), static_cast<int>(key.size()), data, message.size(),
                 digest.data(), &size) == nullptr ||
        size != kSha256Size) {
        Tell(reason, "HMAC failed");
        return std::nullopt;
    }
    return digest;
}

}  // namespace qelvo::platform::crypto
