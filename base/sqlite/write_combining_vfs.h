#pragma once
// A file layer for SQLite made for online copies: it gathers the engine's page-sized writes into
// large ones and reads a main database file ahead in large reads. The engine writes and reads a
// database one page per call; for a file copied from start to end those calls cost more than the
// copy itself.
//
// Writes that continue the one before are held in a buffer per file, up to the next 2 MiB
// boundary of the file, and written together; the buffer goes to the file before any other call
// could see the file without it (a read, the size, a truncation, a sync, a lock change, the
// engine's sync notice that ends every commit, a memory map, the close), so the engine sees the
// same file at every step. A failed write is reported by the call that sent it to the file and
// by every call after it that would send more: the file is no longer what the engine wrote. The
// writes of a checkpoint reach the file one by one, each reporting its own failure, since the
// engine looks at no result of the notice that ends a checkpoint.
//
// A read that continues the one before reads the next 256 KiB at once, and the reads after it are
// served from them until any other call: the engine ends every read transaction with such a call,
// and within one the pages it reads from the file do not change. Everything else is the default
// layer's.
struct sqlite3;

namespace qv::sqlite {

// Sees the bytes the layer writes to a main database file, in the order they reach the file.
class WriteWatcher {
  public:
    virtual ~WriteWatcher() = default;
    virtual void written(const void* data, int amount, long long offset) = 0;
    // Before the file is cut to `size` bytes.
    virtual void truncating(long long size) = 0;
};

// The layer's name for sqlite3_open_v2, registered (not as the default) on the first call.
// Safe to call from any thread. Null if it cannot be registered.
const char* write_combining_vfs();

// Makes the main database file of `db` (opened through this layer) report its writes to `watcher`
// from now on, or to nobody with null; the watcher must outlive the reports. False when that file
// is not this layer's.
bool watch_writes(sqlite3* db, WriteWatcher* watcher);

// Makes the layer write the main database file of `db` through `fd`, a descriptor of that same
// file which the caller keeps open until `db` is closed (closing it while the engine holds the
// file would drop the engine's locks). The default layer cuts writes to under 128 KiB; through
// `fd` each buffer reaches the file in one call. False when `fd` is not of that file or the file
// is not this layer's.
bool write_through(sqlite3* db, int fd);

}  // namespace qv::sqlite
