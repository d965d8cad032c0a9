/*
 * Builds a TLS context for peer connections that allows only TLS 1.3, disables session tickets,
 * renegotiation and the session cache, and loads this side's certificate and key from `identity`.
 */
#include "net/tls_context.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace plimo::net {

std::unique_ptr<asio::ssl::context> makeTlsContext(const Identity& identity) {
    auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls);
    SSL_CTX* native = ctx->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(native,
                             "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:"
                             "TLS_CHACHA20_POLY1305_SHA256");
    SSL_CTX_set_options(native, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
    // The key is loaded only if the certificate loaded; either failure throws.
    if (SSL_CTX_use_certificate(native, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(native, identity.key.get()) != 1) {
        throw std::runtime_error("cannot load the TLS identity");
    }
    ctx->set_verify_mode(asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
    // The callback returning true overrides every verification result, so a peer must present some
    // certificate (line above) but any certificate is accepted.
    ctx->set_verify_callback([](bool, asio::ssl::verify_context&) { return true; });
    return ctx;
}

}  // namespace plimo::net
