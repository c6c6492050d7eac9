/*
 * Computes SHA-256 through libgcrypt, either from pieces the caller feeds or from a whole file. A
 * digest begins with start, which also sets the library up, takes its data through update and ends
 * with hex; sha256_file drives that same sequence over an open descriptor and hands on the first
 * failure it meets.
 */
#include "backup/sha256.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace qv::backup {
namespace {

// The library wants one initialisation per process before its first use; nothing here needs its
// secure memory.
bool sha256_available() {
    // The static makes the set-up run once even when several threads arrive together, and a
    // failure is remembered too. The version check has to come first, since it also initialises
    // the library.
    static const bool available = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return available;
}

}  // namespace

void Sha256::Close::operator()(gcry_md_handle* digest) const { gcry_md_close(digest); }

BackupResult<Sha256> Sha256::start() {
    gcry_md_hd_t opened = nullptr;
    if (!sha256_available() || gcry_md_open(&opened, GCRY_MD_SHA256, 0) != 0) {
        return std::unexpected(BackupError::own("SHA-256 is not available"));
    }
    return Sha256(opened);
}

void Sha256::update(const void* data, std::size_t size) {
    gcry_md_write(digest_.get(), data, size);
}

std::string Sha256::hex() {
    // Reading finalises the digest, so no update may follow. The bytes belong to the handle and
    // are not freed here.
    const unsigned char* bytes = gcry_md_read(digest_.get(), GCRY_MD_SHA256);
    constexpr unsigned int length = 32;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, always two digits: 0xA7 gives "a7" and 0x05 gives "05".
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 0xF];
    }
    return hex;
}

BackupResult<std::string> sha256_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK a named pipe put under the name would hold the read for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(
            BackupError::context("open " + path.string() + " for hashing", os_error(errno)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    // Asked of the open descriptor, so the answer holds for the very file that is read. A pipe
    // without a writer would otherwise read as an empty file.
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(BackupError::own(path.string() + " is not a regular file"));
    }

    auto digest = Sha256::start();
    if (!digest) return std::unexpected(std::move(digest.error()));
    std::vector<unsigned char> block(65536);
    for (;;) {
        // A read may fill only part of the block, so just `n` bytes are fed: 150000 bytes can
        // arrive as 65536, 65536 and 18928, then 0 for the end.
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        if (n == 0) break;
        digest->update(block.data(), static_cast<std::size_t>(n));
    }
    return digest->hex();
}

}  // namespace qv::backup
