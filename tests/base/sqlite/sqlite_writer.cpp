// qv_test_sqlite_writer DB write SQL PAUSE_MS | DB hold
//
// Another program on a database, for the tests: "write" runs SQL (every "{n}" in it replaced by
// the run's number, from 0) again and again with a pause between runs, printing "ok N" once run N
// has committed or "err N MESSAGE"; "hold" takes the write lock with BEGIN EXCLUSIVE, prints
// "locked", and keeps it until a line or the end of its input arrives, then prints "released".
// Both end at the end of their input. A busy time-out of 5 s, as the program's own connections.
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

bool input_ended_or_line() {
    pollfd ready{.fd = 0, .events = POLLIN, .revents = 0};
    return ::poll(&ready, 1, 0) > 0;
}

std::string numbered(std::string sql, int n) {
    for (auto at = sql.find("{n}"); at != std::string::npos; at = sql.find("{n}", at)) {
        sql.replace(at, 3, std::to_string(n));
    }
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (!(mode == "hold" && argc == 3) && !(mode == "write" && argc == 5)) {
        std::fprintf(stderr, "usage: %s DB write SQL PAUSE_MS | DB hold\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (mode == "hold") {
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "begin: %s\n", error);
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::printf("released\n");
        std::fflush(stdout);
        sqlite3_close(db);
        return 0;
    }
    const auto pause = std::chrono::milliseconds(std::stoi(argv[4]));
    for (int n = 0; !input_ended_or_line(); ++n) {
        if (sqlite3_exec(db, numbered(argv[3], n).c_str(), nullptr, nullptr, &error) == SQLITE_OK) {
            std::printf("ok %d\n", n);
        } else {
            std::printf("err %d %s\n", n, error);
            sqlite3_free(error);
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(pause);
    }
    sqlite3_close(db);
    return 0;
}
