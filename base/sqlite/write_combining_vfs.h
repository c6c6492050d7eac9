#pragma once
// A file layer for SQLite that gathers the engine's page-sized writes into large ones. The engine
// writes a database one page per call; for a file written from start to end, such as the target
// of an online copy, those calls cost more than the copy itself. Writes that continue the one
// before are held in a buffer of 64 KiB per file and written together; the buffer goes to the file
// before any other call could see the file without it (a read, the size, a truncation, a sync, a
// lock change, the engine's sync notice that ends every commit, a memory map, the close), so the
// engine sees the same file at every step, and a failed write is reported by the call that made
// it reach the file. Everything else is the default layer's.
struct sqlite3;

namespace qv::sqlite {

// Sees the bytes the layer writes to a main database file, in the order they reach the file.
class WriteWatcher {
  public:
    virtual ~WriteWatcher() = default;
    virtual void written(const void* data, int amount, long long offset) = 0;
    virtual void truncated(long long size) = 0;
};

// The layer's name for sqlite3_open_v2, registered (not as the default) on the first call.
// Safe to call from any thread. Null if it cannot be registered.
const char* write_combining_vfs();

// Makes the main database file of `db` (opened through this layer) report its writes to `watcher`
// from now on, or to nobody with null; the watcher must outlive the reports. False when that file
// is not this layer's.
bool watch_writes(sqlite3* db, WriteWatcher* watcher);

}  // namespace qv::sqlite
