#pragma once
// A file layer for SQLite that gathers the engine's page-sized writes into large ones. The engine
// writes a database one page per call; for a file written from start to end, such as the target
// of an online copy, those calls cost more than the copy itself. Writes that continue the one
// before are held in a buffer of 64 KiB per file and written together; the buffer goes to the file
// before any other call could see the file without it (a read, the size, a truncation, a sync, a
// lock change, the engine's sync notice that ends every commit, a memory map, the close), so the
// engine sees the same file at every step, and a failed write is reported by the call that made
// it reach the file. Everything else is the default layer's.
namespace qv::sqlite {

// The layer's name for sqlite3_open_v2, registered (not as the default) on the first call.
// Safe to call from any thread. Null if it cannot be registered.
const char* write_combining_vfs();

}  // namespace qv::sqlite
