// The TLS settings shared by every peer connection: TLS 1.3 only, AES-GCM
// first, our certificate on both sides, and any certificate accepted at the
// TLS level because peers are identified by the hash of their public key
// (checked right after the handshake).
#pragma once

#include <asio/ssl/context.hpp>
#include <memory>

#include "net/identity.h"

namespace plimo::net {

std::unique_ptr<asio::ssl::context> makeTlsContext(const Identity& identity);

}  // namespace plimo::net
