#include "base/sqlite/write_combining_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace qv::sqlite {
namespace {

// The default layer writes at most 128 KiB - 1 bytes a call.
constexpr int kBufferBytes = 1 << 16;

// The layer's own file control: sets the file's WriteWatcher (the argument).
constexpr int kWatchWrites = 0x51560001;

// The engine's file is placed right behind this record (the layer's szOsFile holds both).
struct CombiningFile {
    sqlite3_file base;
    sqlite3_file* real;
    char* buffer;         // null for files other than main databases, which pass every write on
    sqlite3_int64 start;  // file offset of buffer[0]
    int length;           // bytes held
    WriteWatcher* watcher;
};

CombiningFile* of(sqlite3_file* file) { return reinterpret_cast<CombiningFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return of(file)->real; }
sqlite3_vfs* real_vfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Writes to the file underneath and tells the watcher of what reached it.
int write_through(CombiningFile* file, const void* data, int amount, sqlite3_int64 offset) {
    const int rc = file->real->pMethods->xWrite(file->real, data, amount, offset);
    if (rc == SQLITE_OK && file->watcher != nullptr) file->watcher->written(data, amount, offset);
    return rc;
}

int flush(CombiningFile* file) {
    if (file->length == 0) return SQLITE_OK;
    const int rc = write_through(file, file->buffer, file->length, file->start);
    file->length = 0;
    return rc;
}

int flush(sqlite3_file* file) { return flush(of(file)); }

int combining_close(sqlite3_file* file) {
    CombiningFile* self = of(file);
    const int flushed_rc = flush(self);
    delete[] self->buffer;
    self->buffer = nullptr;
    const int rc = self->real->pMethods->xClose(self->real);
    return flushed_rc != SQLITE_OK ? flushed_rc : rc;
}

int combining_read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}

int combining_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CombiningFile* self = of(file);
    if (self->buffer == nullptr) {
        return self->real->pMethods->xWrite(self->real, data, amount, offset);
    }
    const bool continues = self->length > 0 && offset == self->start + self->length;
    if (!continues || self->length + amount > kBufferBytes) {
        if (const int rc = flush(self); rc != SQLITE_OK) return rc;
    }
    if (amount > kBufferBytes) return write_through(self, data, amount, offset);
    if (self->length == 0) self->start = offset;
    std::memcpy(self->buffer + self->length, data, static_cast<std::size_t>(amount));
    self->length += amount;
    return SQLITE_OK;
}

int combining_truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    const int rc = real(file)->pMethods->xTruncate(real(file), size);
    if (rc == SQLITE_OK && of(file)->watcher != nullptr) of(file)->watcher->truncated(size);
    return rc;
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
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}

int combining_file_control(sqlite3_file* file, int op, void* argument) {
    if (op == kWatchWrites) {
        if (of(file)->buffer == nullptr) return SQLITE_NOTFOUND;
        of(file)->watcher = static_cast<WriteWatcher*>(argument);
        return SQLITE_OK;
    }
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
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, map);
}

int combining_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void combining_shm_barrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }

int combining_shm_unmap(sqlite3_file* file, int delete_flag) {
    return real(file)->pMethods->xShmUnmap(real(file), delete_flag);
}

int combining_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
}

int combining_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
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
    self->buffer = nullptr;
    self->start = 0;
    self->length = 0;
    self->watcher = nullptr;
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
        self->buffer = new (std::nothrow) char[kBufferBytes];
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

}  // namespace qv::sqlite
