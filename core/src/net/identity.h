// This installation's TLS identity: a self-signed certificate and its key,
// kept in the identity folder (key file mode 0600). The peer id is the
// SHA-256 of the certificate's public key, so it cannot be claimed by anyone
// without the key.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace plimo::net {

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* p) const;
};
struct X509Deleter {
    void operator()(X509* p) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

struct Identity {
    PkeyPtr key;
    X509Ptr certificate;
    std::string peerId;
    std::string deviceId;
    // Set when the files were damaged: what was kept aside and replaced.
    std::string replacedDamaged;
    // The names (not the paths) the damaged files were kept under, ", "-separated.
    std::string keptAs;
};

// Loads the identity from `dir`, creating it on first use. Damaged files (that
// do not parse, or a key without its certificate) are kept aside renamed
// (damaged_file.h) and a new identity is made; `replacedDamaged` says so.
// Returns false and fills `error` when the folder or the files cannot be
// used (unreadable files are not replaced).
bool loadOrCreateIdentity(const std::string& dir, Identity& out, std::string& error);

// Peer id of a certificate: lowercase unpadded base32 of the SHA-256 of its
// SubjectPublicKeyInfo (DER), 52 characters: "plimo-" and the id fit one DNS
// label.
std::string peerIdOfCertificate(X509* certificate);
// The device id that belongs to a peer id: the first 16 bytes of the same
// hash as UUID-shaped hex. Empty for a text that is not a peer id.
std::string deviceIdOfPeerId(const std::string& peerId);

}  // namespace plimo::net
