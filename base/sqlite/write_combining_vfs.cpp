#include "base/sqlite/write_combining_vfs.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/sqlite/background_writer.h"

namespace qv::sqlite {
namespace {

// The buffer holds at most one aligned 2 MiB stretch of the file: written in one call, such a
// stretch is kept by the kernel's file cache as one large page, which a memory map then maps at
// once (the check of a fresh copy reads it so).
constexpr int kBufferBytes = 1 << 21;

// Bytes read at once when a read continues the one before.
constexpr int kAheadBytes = 1 << 18;

// The layer's own file controls: set the file's WriteWatcher, and the descriptor it writes through
// (the arguments).
constexpr int kWatchWrites = 0x51560001;
constexpr int kWriteThrough = 0x51560002;

// The engine's file is placed right behind this record (the layer's szOsFile holds both).
struct CombiningFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // the engine's, valid until the close
    // Writing: main database files only; the others pass every call on.
    char* buffer;         // null for files other than main databases
    sqlite3_int64 start;  // file offset of buffer[0]
    int length;           // bytes held
    WriteWatcher* watcher;
    BackgroundWriter* writer;  // once the file is written through a descriptor
    char* spare;               // the buffer the writer writes meanwhile
    // Reading ahead, valid only until the next call other than a read (see combining_read).
    char* ahead;
    sqlite3_int64 ahead_start;
    int ahead_length;
    sqlite3_int64 read_end;  // where the last read ended
    // The first failure to write what the buffer held; every later flush reports it.
    int failed;
    // Between the engine's notices of a checkpoint's start and end: writes pass straight on.
    bool checkpointing;
};

// A buffer in one large page where the system gives them: its first touch then faults once
// instead of once for each small page, which on some machines costs more than the copy of its
// bytes. Null when there is no memory.
char* allocate_buffer() {
    void* buffer = std::aligned_alloc(kBufferBytes, kBufferBytes);
    if (buffer != nullptr) ::madvise(buffer, kBufferBytes, MADV_HUGEPAGE);
    return static_cast<char*>(buffer);
}

CombiningFile* of(sqlite3_file* file) { return reinterpret_cast<CombiningFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return of(file)->real; }
sqlite3_vfs* real_vfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Writes to the file underneath and tells the watcher of what reached it, in calls of 64 KiB at
// most: the default layer cannot take 128 KiB or more in one.
int write_through(CombiningFile* file, const void* data, int amount, sqlite3_int64 offset) {
    constexpr int kMostPerCall = 1 << 16;
    const auto* bytes = static_cast<const char*>(data);
    while (amount > 0) {
        const int part = std::min(amount, kMostPerCall);
        const int rc = file->real->pMethods->xWrite(file->real, bytes, part, offset);
        if (rc != SQLITE_OK) return rc;
        if (file->watcher != nullptr) file->watcher->written(bytes, part, offset);
        bytes += part;
        amount -= part;
        offset += part;
    }
    return SQLITE_OK;
}

// Starts writing what the buffer holds; with a writer, the buffer is then the spare one.
int hand_over(CombiningFile* file) {
    if (file->length == 0) return SQLITE_OK;
    int rc;
    if (file->writer != nullptr) {
        WriteWatcher* watcher = file->watcher;
        rc = file->writer->hand_over(file->buffer, file->length, file->start,
                                     [watcher](const char* data, int amount, long long offset) {
                                         if (watcher != nullptr)
                                             watcher->written(data, amount, offset);
                                     });
        std::swap(file->buffer, file->spare);
    } else {
        rc = write_through(file, file->buffer, file->length, file->start);
    }
    file->length = 0;
    if (rc != SQLITE_OK && file->failed == SQLITE_OK) file->failed = rc;
    return rc;
}

// Everything written so far is in the file, and what is read ahead is forgotten: a call other
// than a read may end the engine's read transaction, after which others may change the file.
// Once a write has failed, every flush fails with it: the engine may have been told of it by a
// call whose result it does not look at, and the file is not what it wrote.
int flush(CombiningFile* file) {
    file->ahead_length = 0;
    (void)hand_over(file);
    if (file->writer != nullptr) {
        const int waited = file->writer->wait();
        if (waited != SQLITE_OK && file->failed == SQLITE_OK) file->failed = waited;
    }
    return file->failed;
}

int flush(sqlite3_file* file) { return flush(of(file)); }

void forget_read_ahead(sqlite3_file* file) { of(file)->ahead_length = 0; }

int combining_close(sqlite3_file* file) {
    CombiningFile* self = of(file);
    const int flushed_rc = flush(self);
    delete self->writer;
    std::free(self->buffer);
    std::free(self->spare);
    delete[] self->ahead;
    self->writer = nullptr;
    self->buffer = self->spare = self->ahead = nullptr;
    const int rc = self->real->pMethods->xClose(self->real);
    return flushed_rc != SQLITE_OK ? flushed_rc : rc;
}

// Reads `offset` on of a main database file ahead into the file's read-ahead buffer; false when
// the file is too short for `amount` bytes there or the read fails.
bool read_ahead(CombiningFile* self, int amount, sqlite3_int64 offset) {
    sqlite3_int64 size = 0;
    if (self->real->pMethods->xFileSize(self->real, &size) != SQLITE_OK) return false;
    const int length = static_cast<int>(std::min<sqlite3_int64>(kAheadBytes, size - offset));
    if (length < amount) return false;
    if (self->ahead == nullptr) self->ahead = new (std::nothrow) char[kAheadBytes];
    if (self->ahead == nullptr ||
        self->real->pMethods->xRead(self->real, self->ahead, length, offset) != SQLITE_OK) {
        return false;
    }
    self->ahead_start = offset;
    self->ahead_length = length;
    return true;
}

// Reads in order are served from one larger read. That is safe only within one read transaction
// of the engine, during which the pages it reads from the file do not change (others change only
// pages it reads from its log, or none); every transaction ends with a call other than a read,
// which forgets what was read ahead.
int combining_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    CombiningFile* self = of(file);
    if (self->buffer == nullptr)
        return self->real->pMethods->xRead(self->real, data, amount, offset);
    if (self->length > 0 || self->writer != nullptr) {
        if (const int rc = flush(self); rc != SQLITE_OK) return rc;
    }
    const bool in_order = offset == self->read_end;
    self->read_end = offset + amount;
    const bool held = self->ahead_length > 0 && offset >= self->ahead_start &&
                      offset + amount <= self->ahead_start + self->ahead_length;
    if (held || (in_order && amount < kAheadBytes && read_ahead(self, amount, offset))) {
        std::memcpy(data, self->ahead + (offset - self->ahead_start),
                    static_cast<std::size_t>(amount));
        return SQLITE_OK;
    }
    return self->real->pMethods->xRead(self->real, data, amount, offset);
}

int combining_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CombiningFile* self = of(file);
    if (self->buffer == nullptr) {
        return self->real->pMethods->xWrite(self->real, data, amount, offset);
    }
    self->ahead_length = 0;
    if (self->failed != SQLITE_OK) return self->failed;
    // The engine looks at no result after a checkpoint's last write: each write of one reaches
    // the file at once and reports its own failure.
    if (self->checkpointing) {
        if (const int rc = flush(self); rc != SQLITE_OK) return rc;
        return write_through(self, data, amount, offset);
    }
    const bool continues = self->length > 0 && offset == self->start + self->length;
    if (!continues || self->length + amount > kBufferBytes) {
        if (const int rc = hand_over(self); rc != SQLITE_OK) return rc;
    }
    if (amount > kBufferBytes) {
        if (const int rc = flush(self); rc != SQLITE_OK) return rc;
        return write_through(self, data, amount, offset);
    }
    if (self->length == 0) self->start = offset;
    std::memcpy(self->buffer + self->length, data, static_cast<std::size_t>(amount));
    self->length += amount;
    if ((self->start + self->length) % kBufferBytes == 0) return hand_over(self);
    return SQLITE_OK;
}

int combining_truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    if (of(file)->watcher != nullptr) of(file)->watcher->truncating(size);
    return real(file)->pMethods->xTruncate(real(file), size);
}

int combining_sync(sqlite3_file* file, int flags) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xSync(real(file), flags);
}

int combining_file_size(sqlite3_file* file, sqlite3_int64* size) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileSize(real(file), size);
}

int combining_lock(sqlite3_file* file, int level) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xLock(real(file), level);
}

int combining_unlock(sqlite3_file* file, int level) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xUnlock(real(file), level);
}

int combining_check_reserved_lock(sqlite3_file* file, int* reserved) {
    forget_read_ahead(file);
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}

// Whether `fd` is open on the file the engine opened as `name`.
bool same_file(int fd, const char* name) {
    struct stat by_fd {
    }, by_name{};
    return name != nullptr && ::fstat(fd, &by_fd) == 0 && ::stat(name, &by_name) == 0 &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

int combining_file_control(sqlite3_file* file, int op, void* argument) {
    CombiningFile* self = of(file);
    if (op == kWatchWrites || op == kWriteThrough) {
        if (self->buffer == nullptr) return SQLITE_NOTFOUND;
        if (op == kWatchWrites) {
            if (const int rc = flush(self); rc != SQLITE_OK) return rc;
            self->watcher = static_cast<WriteWatcher*>(argument);
            return SQLITE_OK;
        }
        const int fd = *static_cast<const int*>(argument);
        if (self->writer != nullptr || !same_file(fd, self->name)) return SQLITE_NOTFOUND;
        if (const int rc = flush(self); rc != SQLITE_OK) return rc;
        self->spare = allocate_buffer();
        self->writer = self->spare == nullptr ? nullptr : new (std::nothrow) BackgroundWriter(fd);
        return self->writer == nullptr ? SQLITE_NOMEM : SQLITE_OK;
    }
    // The size hint, given before every write that grows the file, neither reads nor moves what
    // the buffer holds.
    if (op == SQLITE_FCNTL_SIZE_HINT) {
        forget_read_ahead(file);
        return self->real->pMethods->xFileControl(self->real, op, argument);
    }
    if (op == SQLITE_FCNTL_CKPT_START) self->checkpointing = true;
    if (op == SQLITE_FCNTL_CKPT_DONE) self->checkpointing = false;
    // SQLITE_FCNTL_SYNC ends every commit, also one made without syncs.
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int combining_sector_size(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int combining_device_characteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int combining_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** map) {
    forget_read_ahead(file);
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, map);
}

int combining_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
    forget_read_ahead(file);
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void combining_shm_barrier(sqlite3_file* file) {
    forget_read_ahead(file);
    real(file)->pMethods->xShmBarrier(real(file));
}

int combining_shm_unmap(sqlite3_file* file, int delete_flag) {
    forget_read_ahead(file);
    return real(file)->pMethods->xShmUnmap(real(file), delete_flag);
}

int combining_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
}

int combining_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    forget_read_ahead(file);
    return real(file)->pMethods->xUnfetch(real(file), offset, pages);
}

const sqlite3_io_methods kMethods = {
    .iVersion = 3,
    .xClose = combining_close,
    .xRead = combining_read,
    .xWrite = combining_write,
    .xTruncate = combining_truncate,
    .xSync = combining_sync,
    .xFileSize = combining_file_size,
    .xLock = combining_lock,
    .xUnlock = combining_unlock,
    .xCheckReservedLock = combining_check_reserved_lock,
    .xFileControl = combining_file_control,
    .xSectorSize = combining_sector_size,
    .xDeviceCharacteristics = combining_device_characteristics,
    .xShmMap = combining_shm_map,
    .xShmLock = combining_shm_lock,
    .xShmBarrier = combining_shm_barrier,
    .xShmUnmap = combining_shm_unmap,
    .xFetch = combining_fetch,
    .xUnfetch = combining_unfetch,
};

int combining_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                   int* out_flags) {
    CombiningFile* self = of(file);
    self->base.pMethods = nullptr;
    self->real = reinterpret_cast<sqlite3_file*>(self + 1);
    self->name = name;
    self->buffer = nullptr;
    self->start = 0;
    self->length = 0;
    self->watcher = nullptr;
    self->writer = nullptr;
    self->spare = nullptr;
    self->ahead = nullptr;
    self->ahead_start = 0;
    self->ahead_length = 0;
    self->read_end = -1;
    self->failed = SQLITE_OK;
    self->checkpointing = false;
    sqlite3_vfs* under = real_vfs(vfs);
    self->real->pMethods = nullptr;
    if (const int rc = under->xOpen(under, name, self->real, flags, out_flags); rc != SQLITE_OK) {
        if (self->real->pMethods != nullptr) self->real->pMethods->xClose(self->real);
        return rc;
    }
    // The engine's own methods must be able to stand in for every call passed on.
    if (self->real->pMethods == nullptr || self->real->pMethods->iVersion < 3) {
        if (self->real->pMethods != nullptr) self->real->pMethods->xClose(self->real);
        return SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        self->buffer = allocate_buffer();
    }
    self->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
    return real_vfs(vfs)->xDelete(real_vfs(vfs), name, sync_dir);
}
int vfs_access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return real_vfs(vfs)->xAccess(real_vfs(vfs), name, flags, result);
}
int vfs_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return real_vfs(vfs)->xFullPathname(real_vfs(vfs), name, size, out);
}
void* vfs_dl_open(sqlite3_vfs* vfs, const char* name) {
    return real_vfs(vfs)->xDlOpen(real_vfs(vfs), name);
}
void vfs_dl_error(sqlite3_vfs* vfs, int size, char* out) {
    real_vfs(vfs)->xDlError(real_vfs(vfs), size, out);
}
void (*vfs_dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return real_vfs(vfs)->xDlSym(real_vfs(vfs), handle, symbol);
}
void vfs_dl_close(sqlite3_vfs* vfs, void* handle) {
    real_vfs(vfs)->xDlClose(real_vfs(vfs), handle);
}
int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) {
    return real_vfs(vfs)->xRandomness(real_vfs(vfs), size, out);
}
int vfs_sleep(sqlite3_vfs* vfs, int microseconds) {
    return real_vfs(vfs)->xSleep(real_vfs(vfs), microseconds);
}
int vfs_current_time(sqlite3_vfs* vfs, double* now) {
    return real_vfs(vfs)->xCurrentTime(real_vfs(vfs), now);
}
int vfs_get_last_error(sqlite3_vfs* vfs, int size, char* out) {
    return real_vfs(vfs)->xGetLastError(real_vfs(vfs), size, out);
}
int vfs_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return real_vfs(vfs)->xCurrentTimeInt64(real_vfs(vfs), now);
}

constexpr const char* kName = "qv-write-combining";

}  // namespace

const char* write_combining_vfs() {
    static sqlite3_vfs vfs;
    static const char* registered = []() -> const char* {
        sqlite3_vfs* under = sqlite3_vfs_find(nullptr);
        if (under == nullptr || under->iVersion < 2) return nullptr;
        vfs = sqlite3_vfs{
            .iVersion = 2,
            .szOsFile = static_cast<int>(sizeof(CombiningFile)) + under->szOsFile,
            .mxPathname = under->mxPathname,
            .pNext = nullptr,
            .zName = kName,
            .pAppData = under,
            .xOpen = combining_open,
            .xDelete = vfs_delete,
            .xAccess = vfs_access,
            .xFullPathname = vfs_full_pathname,
            .xDlOpen = vfs_dl_open,
            .xDlError = vfs_dl_error,
            .xDlSym = vfs_dl_sym,
            .xDlClose = vfs_dl_close,
            .xRandomness = vfs_randomness,
            .xSleep = vfs_sleep,
            .xCurrentTime = vfs_current_time,
            .xGetLastError = vfs_get_last_error,
            .xCurrentTimeInt64 = vfs_current_time_int64,
            .xSetSystemCall = nullptr,
            .xGetSystemCall = nullptr,
            .xNextSystemCall = nullptr,
        };
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? kName : nullptr;
    }();
    return registered;
}

bool watch_writes(sqlite3* db, WriteWatcher* watcher) {
    return sqlite3_file_control(db, "main", kWatchWrites, watcher) == SQLITE_OK;
}

bool write_through(sqlite3* db, int fd) {
    return sqlite3_file_control(db, "main", kWriteThrough, &fd) == SQLITE_OK;
}

}  // namespace qv::sqlite
