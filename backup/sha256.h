#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "backup/backup_error.h"

struct gcry_md_handle;

namespace qv::backup {

// A SHA-256 fed in pieces.
class Sha256 {
  public:
    // Fails with "SHA-256 is not available".
    static BackupResult<Sha256> start();
    void update(const void* data, std::size_t size);
    // The digest of everything fed, as 64 lower-case hexadecimal digits.
    std::string hex();

  private:
    struct Close {
        void operator()(gcry_md_handle* digest) const;
    };
    explicit Sha256(gcry_md_handle* digest) : digest_(digest) {}
    std::unique_ptr<gcry_md_handle, Close> digest_;
};

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits. Reads through one 64 KiB
// buffer whatever the size; blocks until done. Fails with "open {path} for hashing" over the
// system error, or with a read's system error.
BackupResult<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace qv::backup
