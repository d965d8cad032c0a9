// Streaming SHA-256 over OpenSSL's EVP interface.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plimo::net {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void reset();
    void update(const void* data, size_t size);
    Digest finish();

    static Digest of(const void* data, size_t size);

private:
    EVP_MD_CTX* ctx_;
};

std::string toHex(const uint8_t* data, size_t size);
inline std::string toHex(const Sha256::Digest& d) {
    return toHex(d.data(), d.size());
}

}  // namespace plimo::net
