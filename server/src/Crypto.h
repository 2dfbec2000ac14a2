#pragma once
// Randomness and hashing from OpenSSL: tickets, ids, signed download addresses.
#include <cstdint>
#include <string>

namespace playerd::crypto {

std::string RandomHex(size_t bytes);  // cryptographically random, 2*bytes hex digits
std::string Sha256Hex(const std::string& data);
std::string HmacSha256Hex(const std::string& key, const std::string& data);
bool ConstantTimeEquals(const std::string& a, const std::string& b);

}  // namespace playerd::crypto
