#include "platform/crypto/Hmac.h"

#include "platform/program/DynamicLibrary.h"

#include <windows.h>
// After windows.h:
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace qelvo::platform::crypto {

namespace {

struct Api {
    decltype(&::BCryptOpenAlgorithmProvider) open_algorithm = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) close_algorithm = nullptr;
    decltype(&::BCryptCreateHash) create_hash = nullptr;
    decltype(&::BCryptHashData) hash_data = nullptr;
    decltype(&::BCryptFinishHash) finish_hash = nullptr;
    decltype(&::BCryptDestroyHash) destroy_hash = nullptr;
    std::string missing;  // why the library is not there; empty when it is
};

const Api& Library() {
    static const Api api = [] {
        Api found;
        // From System32 only: a bcrypt.dll beside the program is never the one taken.
        void* library = program::OpenSystemLibrary(QELVO_CRYPTO_LIBRARY);
        if (library == nullptr) {
            found.missing = "cannot load " QELVO_CRYPTO_LIBRARY;
            return found;
        }
        Api all;
        if (!program::FindFunction(library, "BCryptOpenAlgorithmProvider", all.open_algorithm) ||
            !program::FindFunction(library, "BCryptCloseAlgorithmProvider", all.close_algorithm) ||
            !program::FindFunction(library, "BCryptCreateHash", all.create_hash) ||
            !program::FindFunction(library, "BCryptHashData", all.hash_data) ||
            !program::FindFunction(library, "BCryptFinishHash", all.finish_hash) ||
            !program::FindFunction(library, "BCryptDestroyHash", all.destroy_hash)) {
            found.missing = QELVO_CRYPTO_LIBRARY " lacks a hash function";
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

// The handles of one hash, closed in reverse order whatever step failed.
class Hash {
  public:
    explicit Hash(const Api& api) : api_(api) {}
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    ~Hash() {
        if (hash_ != nullptr)
            api_.destroy_hash(hash_);
        if (algorithm_ != nullptr)
            api_.close_algorithm(algorithm_, 0);
    }

    // Each step's NTSTATUS; the first that is not 0 ends the hash.
    long Open() {
        return api_.open_algorithm(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                   BCRYPT_ALG_HANDLE_HMAC_FLAG);
    }
    long Key(std::string_view key) {
        // The hash object is left to the system (Windows 7 and later allow that).
        return api_.create_hash(algorithm_, &hash_, nullptr, 0,
                                reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                static_cast<ULONG>(key.size()), 0);
    }
    long Data(std::string_view message) {
        // ULONG-sized pieces: a message may be longer than one call takes.
        while (!message.empty()) {
            const std::size_t piece = std::min<std::size_t>(message.size(), ULONG_MAX);
            const long status =
                api_.hash_data(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                               static_cast<ULONG>(piece), 0);
            if (status != 0)
                return status;
            message.remove_prefix(piece);
        }
        return 0;
    }
    long Finish(Sha256& digest) {
        return api_.finish_hash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0);
    }

  private:
    const Api& api_;
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::optional<Sha256> HmacSha256(std::string_view key, std::string_view message,
                                 std::string* reason) {
    const Api& api = Library();
    if (!api.missing.empty()) {
        Tell(reason, api.missing);
        return std::nullopt;
    }
    if (key.size() > ULONG_MAX) {
        Tell(reason, "the key is too long for HMAC");
        return std::nullopt;
    }
    Hash hash(api);
    Sha256 digest{};
    const char* step = "BCryptOpenAlgorithmProvider";
    long status = hash.Open();
    if (status == 0) {
        step = "BCryptCreateHash";
        status = hash.Key(key);
    }
    if (status == 0) {
        step = "BCryptHashData";
        status = hash.Data(message);
    }
    if (status == 0) {
        step = "BCryptFinishHash";
        status = hash.Finish(digest);
    }
    if (status != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "%s failed (NTSTATUS 0x%08lX)", step,
                      static_cast<unsigned long>(status));
        Tell(reason, text);
        return std::nullopt;
    }
    return digest;
}

}  // namespace qelvo::platform::crypto
