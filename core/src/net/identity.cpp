/*
 * Loads or creates this device's TLS identity in a folder: a P-256 key and a self-signed
 * certificate kept as two PEM files. load() sorts the files into present, missing, damaged or
 * unreadable. loadOrCreateIdentity creates a new pair when they are missing and renames a damaged
 * pair aside before creating one; it leaves unreadable files untouched. The peer id is the base32
 * SHA-256 of the certificate's DER public key, and the device id is formatted from that hash's
 * first half.
 */
#include "net/identity.h"

#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "net/base32.h"
#include "net/damaged_file.h"
#include "net/sha256.h"
#include "platform/disk_steps.h"
#include "platform/files.h"

namespace plimo::net {

// Frees the OpenSSL objects held by PkeyPtr and X509Ptr.
void EvpPkeyDeleter::operator()(EVP_PKEY* p) const {
    EVP_PKEY_free(p);
}
void X509Deleter::operator()(X509* p) const {
    X509_free(p);
}

namespace {

constexpr const char* kKeyFile = "peer_key.pem";
constexpr const char* kCertFile = "peer_cert.pem";

struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Reads a whole file with EINTR retried; load() reads errno after a false return to tell a
// permission or I/O error apart from a damaged file.
bool readFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            // True only on reaching end of file; a read error closes the file and gives false.
            return n == 0;
        }
        out.append(buf, static_cast<size_t>(n));
        // Anything over 1 MiB (1048576 bytes) is refused rather than read on.
        if (out.size() > (1u << 20)) {
            ::close(fd);
            return false;
        }
    }
}

// Writes through a temporary file, synced, and a rename, then syncs the
// folder: a crash never leaves half a key, and a power loss after it never
// brings back a device without the identity its peers know.
bool writeFileAtomically(const std::string& dir, const std::string& path, const std::string& data,
                         mode_t mode) {
    // A leftover temporary from an earlier run is unlinked so that the O_EXCL open below can
    // succeed.
    std::string tmp = path + ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a
    // symlink at the temporary name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::fchmod(fd, mode);
    // The data is synced and the close result counted before the rename, so the renamed file never
    // lacks its bytes.
    bool ok = platform::syncFilesData({fd});
    ok = (::close(fd) == 0) && ok;
    if (!ok || platform::renameReplacing(tmp, path) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Best effort, as for received files: the name is there either way.
    platform::syncDirectory(dir);
    return true;
}

// EVP_EC_gen returns null on failure, which create() checks.
PkeyPtr generateKey() {
    return PkeyPtr(EVP_EC_gen("P-256"));
}

X509Ptr makeSelfSignedCertificate(EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    // The value 2 selects X.509 version 3, since versions count from zero.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    // 16 random bytes with the top bit cleared, so the serial is a positive ASN.1 integer.
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // notBefore is set 86400 seconds back, so a peer whose clock is up to a day behind already
    // sees the certificate as valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // A fixed far expiry keeps the identity from lapsing.
    ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), "20991231235959Z");
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("plimo peer"), -1, -1, 0);
    // Issuer equals subject, as for any self-signed certificate.
    X509_set_issuer_name(cert.get(), name);
    // X509_sign returns the signature size and 0 on failure.
    if (X509_sign(cert.get(), key, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

// The key is written as unencrypted PEM into a memory BIO and copied into a string before the BIO
// is freed.
std::string keyToPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

std::string certToPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

// X509_check_private_key gives 1 only when the key pairs with the certificate's public key.
bool keyMatchesCertificate(EVP_PKEY* key, X509* cert) {
    return X509_check_private_key(cert, key) == 1;
}

// The key file is written with mode 0600 and the certificate with 0644; a failure message takes
// errno from the failing write step.
bool create(const std::string& dir, Identity& out, std::string& error) {
    out.key = generateKey();
    if (!out.key) {
        error = "cannot generate a key";
        return false;
    }
    out.certificate = makeSelfSignedCertificate(out.key.get());
    if (!out.certificate) {
        error = "cannot make a certificate";
        return false;
    }
    if (!writeFileAtomically(dir, dir + "/" + kKeyFile, keyToPem(out.key.get()), 0600) ||
        !writeFileAtomically(dir, dir + "/" + kCertFile, certToPem(out.certificate.get()), 0644)) {
        error = "cannot write the identity files: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

// Unreadable is kept apart from Damaged so that files that cannot be read are never renamed and
// replaced.
enum class Loaded { Yes, Missing, Damaged, Unreadable };

// lstat does not follow links, so a symlink counts as present even when its target is missing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Both files missing means a first run; only one present, bad PEM or a key that does not match its
// certificate means damaged.
Loaded load(const std::string& dir, Identity& out, std::string& error) {
    const std::string keyPath = dir + "/" + kKeyFile;
    const std::string certPath = dir + "/" + kCertFile;
    if (!exists(keyPath) && !exists(certPath)) {
        return Loaded::Missing;
    }
    std::string keyPem;
    std::string certPem;
    for (const auto& [path, pem] : {std::pair{&keyPath, &keyPem}, std::pair{&certPath, &certPem}}) {
        if (!exists(*path)) {
            return Loaded::Damaged;  // one without the other
        }
        if (!readFile(*path, *pem)) {
            // EACCES, EPERM and EIO point to the file being out of reach, not broken; any other
            // read failure, such as a file over 1 MiB, counts as damage.
            if (errno == EACCES || errno == EPERM || errno == EIO) {
                error = "cannot read " + *path + ": " + std::strerror(errno);
                return Loaded::Unreadable;
            }
            return Loaded::Damaged;
        }
    }
    // The BIOs read from the strings in place, and the strings outlive them.
    BioPtr keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    BioPtr certBio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
    out.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    out.certificate.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!out.key || !out.certificate ||
        !keyMatchesCertificate(out.key.get(), out.certificate.get())) {
        // Both are cleared so that the caller never gets half an identity.
        out.key.reset();
        out.certificate.reset();
        return Loaded::Damaged;
    }
    // The key must stay private even if someone loosened its mode.
    ::chmod(keyPath.c_str(), 0600);
    return Loaded::Yes;
}

// Renames the identity files there are beside themselves; false with `error`
// when one cannot be.
bool keepAside(const std::string& dir, std::string& keptAs, std::string& error) {
    // Renames whichever files exist, key first, and lists their new names in `keptAs`, separated
    // by commas.
    for (const char* name : {kKeyFile, kCertFile}) {
        const std::string path = dir + "/" + name;
        if (!exists(path)) {
            continue;
        }
        const auto kept = keepDamagedAside(path, error);
        if (!kept) {
            return false;
        }
        // Only the file name is listed, such as "peer_key.pem.corrupt-<stamp>".
        keptAs += (keptAs.empty() ? "" : ", ") + std::filesystem::path(*kept).filename().string();
    }
    return true;
}

}  // namespace

// i2d_PUBKEY allocates the DER buffer because `der` starts null, which is why OPENSSL_free
// follows; any failure yields an empty id.
std::string peerIdOfCertificate(X509* certificate) {
    EVP_PKEY* pub = X509_get0_pubkey(certificate);
    if (pub == nullptr) {
        return {};
    }
    unsigned char* der = nullptr;
    int len = i2d_PUBKEY(pub, &der);
    if (len <= 0) {
        return {};
    }
    auto digest = Sha256::of(der, static_cast<size_t>(len));
    OPENSSL_free(der);
    return toBase32(digest.data(), digest.size());
}

// The id must decode to exactly a SHA-256 digest. Its first 16 bytes give 32 hex digits, grouped
// 8-4-4-4-12.
std::string deviceIdOfPeerId(const std::string& peerId) {
    const auto digest = fromBase32(peerId);
    if (!digest || digest->size() != Sha256::Digest{}.size()) {
        return {};
    }
    // The first 16 bytes of the hash, as hex in the shape of a UUID.
    const std::string h = toHex(digest->data(), 16);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20, 12);
}

// The folder is created before loading; create_directories does not fail when the folder already
// exists.
bool loadOrCreateIdentity(const std::string& dir, Identity& out, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create the identity folder: " + ec.message();
        return false;
    }
    switch (load(dir, out, error)) {
        case Loaded::Yes:
            break;
        case Loaded::Unreadable:
            return false;
        case Loaded::Missing:
            if (!create(dir, out, error)) {
                return false;
            }
            break;
        case Loaded::Damaged: {
            std::string keptAs;
            // If a rename fails, nothing new is created, and the rename error is prefixed to
            // explain why.
            if (!keepAside(dir, keptAs, error)) {
                error = "the identity files are damaged and " + error;
                return false;
            }
            if (!create(dir, out, error)) {
                return false;
            }
            out.keptAs = keptAs;
            // replacedDamaged carries a message for the caller to report; the old files stay on
            // disk under keptAs.
            out.replacedDamaged = "the identity files were damaged; they were kept as " + keptAs +
                                  " and a new identity was made";
            break;
        }
    }
    // Both ids are derived on every successful path; deviceIdOfPeerId returns empty for an empty
    // peer id, and only the peer id is checked.
    out.peerId = peerIdOfCertificate(out.certificate.get());
    out.deviceId = deviceIdOfPeerId(out.peerId);
    if (out.peerId.empty()) {
        error = "cannot compute the peer id";
        return false;
    }
    return true;
}

}  // namespace plimo::net
