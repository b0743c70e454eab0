#pragma once
// Keyed hashes for the channels that sign their requests, by the system's own cryptography:
// CNG (bcrypt.dll) on Windows, OpenSSL's libcrypto elsewhere (HmacBcrypt.cpp,
// HmacLibcrypto.cpp, chosen by CMake). Either is loaded when the first hash needs it, as
// libcurl is, so a start of the program that signs nothing never pays for it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::crypto {

inline constexpr std::size_t kSha256Size = 32;
using Sha256 = std::array<unsigned char, kSha256Size>;

/// HMAC-SHA256 (RFC 2104) of `message` under `key`, both any bytes (NUL included), either may
/// be empty. nullopt when the system's library cannot be loaded or refuses the hash; then
/// `reason`, when given, says why in English (the library's file or the call that failed).
[[nodiscard]] std::optional<Sha256> HmacSha256(std::string_view key, std::string_view message,
                                               std::string* reason = nullptr);

}  // namespace qelvo::platform::crypto
