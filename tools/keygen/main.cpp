// qv_minisign_keygen SECRET_KEY_FILE: makes a new update-signing key pair, writes the secret key
// to SECRET_KEY_FILE (which must not exist yet; readable by its owner only) and prints the public
// key in the 152-character form of the QV_UPDATER_PUBKEY build setting.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/keygen/minisign_key.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qv_minisign_keygen SECRET_KEY_FILE\n";
        return 2;
    }
    auto pair = qv::config::generate_minisign_key_pair();
    auto secret = pair.secret_key_file();
    int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::cerr << "qv_minisign_keygen: " << argv[1] << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::cerr << "qv_minisign_keygen: cannot write " << argv[1] << '\n';
        return 1;
    }
    std::cout << pair.public_key_base64() << '\n';
    return 0;
}
