#include "net/sha256.h"

#include <stdexcept>

namespace plimo::net {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr) {
        throw std::bad_alloc();
    }
    reset();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx_);
}

namespace {

// Fetched once: initialising with the fetched digest skips a provider lookup
// on every file.
const EVP_MD* sha256Digest() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md != nullptr ? md : EVP_sha256();
}

}  // namespace

void Sha256::reset() {
    if (EVP_DigestInit_ex(ctx_, sha256Digest(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 init failed");
    }
}

void Sha256::update(const void* data, size_t size) {
    if (size > 0) {
        EVP_DigestUpdate(ctx_, data, size);
    }
}

Sha256::Digest Sha256::finish() {
    Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_, out.data(), &len);
    reset();
    return out;
}

Sha256::Digest Sha256::of(const void* data, size_t size) {
    Sha256 h;
    h.update(data, size);
    return h.finish();
}

std::string toHex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

}  // namespace plimo::net
