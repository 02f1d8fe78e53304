#include "engine/code_pages.h"

#if defined(__x86_64__) && defined(__linux__)

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace expr {
namespace {

// Small places come in size classes of 64 bytes to 64 KB, carved from memory
// files of 4 MB; a larger program gets a file of its own.
constexpr size_t kFileSize = size_t{4} << 20;
constexpr size_t kSmallest = 64;
constexpr int kClasses = 11;
constexpr size_t kLargest = kSmallest << (kClasses - 1);

struct TCodeFile {
  int Fd;       // -1 once the file takes no more code (in a forked child)
  size_t Size;  // of the file and its mapping
  size_t Used;  // bytes handed out from its start
};

struct TCodePool {
  std::mutex Lock;
  std::map<const uint8_t*, TCodeFile> Files;  // by the address of their mapping
  std::vector<const uint8_t*> Free[kClasses];
  const uint8_t* Newest = nullptr;  // the file of small places not yet handed out
  int ForkPipe[2] = {-1, -1};  // the child of fork() says it has its copy
};

void LockPool() noexcept;
void UnlockPool() noexcept;
void PrivatizePool() noexcept;

// Never destroyed: an engine of static storage may release its code after
// the pool's destructor would have run.
TCodePool& Pool() {
  static TCodePool* const pool = [] {
    auto* made = new TCodePool;
    pthread_atfork(LockPool, UnlockPool, PrivatizePool);
    return made;
  }();
  return *pool;
}

// Before fork(): no thread changes the pool until the child has copied it.
void LockPool() noexcept {
  TCodePool& pool = Pool();
  pool.Lock.lock();
  if (pipe2(pool.ForkPipe, O_CLOEXEC) != 0) pool.ForkPipe[0] = pool.ForkPipe[1] = -1;
}

// In the parent after fork(): the parent waits until the child has copied
// every page, so that no code the parent writes next reaches the child. With
// no pipe to wait on, the parent writes no more code into the files the
// child may still share.
void UnlockPool() noexcept {
  TCodePool& pool = Pool();
  if (pool.ForkPipe[0] >= 0) {
    close(pool.ForkPipe[1]);
    char done = 0;
    while (read(pool.ForkPipe[0], &done, 1) < 0 && errno == EINTR) {
    }
    close(pool.ForkPipe[0]);
  } else {
    for (auto& [base, file] : pool.Files)
      if (file.Fd >= 0) {
        close(file.Fd);
        file.Fd = -1;
      }
    for (std::vector<const uint8_t*>& places : pool.Free)
      places.clear();
    pool.Newest = nullptr;
  }
  pool.ForkPipe[0] = pool.ForkPipe[1] = -1;
  pool.Lock.unlock();
}

// In the child of fork(), which has this one thread: every file's pages
// become private memory at the same address, so the parent's later code
// (written into a shared file) never shows in the child, nor the child's in
// the parent. The child places new code in new files.
void PrivatizePool() noexcept {
  TCodePool& pool = Pool();
  for (auto& [base, file] : pool.Files) {
    void* copy = mmap(nullptr, file.Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                      0);
    if (copy != MAP_FAILED) {
      std::memcpy(copy, base, file.Used);
      if (mprotect(copy, file.Size, PROT_READ | PROT_EXEC) != 0 ||
          mremap(copy, file.Size, file.Size, MREMAP_MAYMOVE | MREMAP_FIXED,
                 const_cast<uint8_t*>(base)) == MAP_FAILED)
        munmap(copy, file.Size);
    }
    if (file.Fd >= 0) close(file.Fd);
    file.Fd = -1;
  }
  for (std::vector<const uint8_t*>& places : pool.Free)
    places.clear();
  pool.Newest = nullptr;
  if (pool.ForkPipe[1] >= 0) {  // the parent goes on (also if the child ends here)
    close(pool.ForkPipe[0]);
    const char done = 1;
    while (write(pool.ForkPipe[1], &done, 1) < 0 && errno == EINTR) {
    }
    close(pool.ForkPipe[1]);
  }
  pool.ForkPipe[0] = pool.ForkPipe[1] = -1;
  pool.Lock.unlock();
}

int SizeClass(size_t size) noexcept {
  int sizeClass = 0;
  while ((kSmallest << sizeClass) < size)
    ++sizeClass;
  return sizeClass;
}

// A new memory file of `size` bytes mapped read+execute; null where it
// cannot be had.
const uint8_t* MapFile(TCodePool& pool, size_t size) noexcept {
  const int fd = memfd_create("expr-code", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* pages = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    pages = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
  if (pages == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  const auto* base = static_cast<const uint8_t*>(pages);
  pool.Files[base] = {fd, size, 0};
  return base;
}

void UnmapFile(TCodePool& pool, std::map<const uint8_t*, TCodeFile>::iterator file) noexcept {
  munmap(const_cast<uint8_t*>(file->first), file->second.Size);
  if (file->second.Fd >= 0) close(file->second.Fd);
  pool.Files.erase(file);
}

std::map<const uint8_t*, TCodeFile>::iterator FileOf(TCodePool& pool, const uint8_t* place) {
  auto file = pool.Files.upper_bound(place);
  return --file;  // a place always lies in a file of the pool
}

bool WriteCode(const TCodeFile& file, size_t offset, const uint8_t* code, size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = pwrite(file.Fd, code, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    code += written;
    offset += static_cast<size_t>(written);
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

const uint8_t* PlaceCode(const uint8_t* code, size_t size) noexcept {
  if (size == 0) return nullptr;
  try {
    TCodePool& pool = Pool();
    const std::lock_guard<std::mutex> hold(pool.Lock);
    if (size > kLargest) {
      const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      const uint8_t* base = MapFile(pool, (size + page - 1) / page * page);
      if (base == nullptr) return nullptr;
      auto file = pool.Files.find(base);
      file->second.Used = size;
      if (!WriteCode(file->second, 0, code, size)) {
        UnmapFile(pool, file);
        return nullptr;
      }
      return base;
    }
    const int sizeClass = SizeClass(size);
    const size_t slot = kSmallest << sizeClass;
    std::vector<const uint8_t*>& free = pool.Free[sizeClass];
    const uint8_t* place = nullptr;
    if (!free.empty()) {
      place = free.back();
      free.pop_back();
    } else {
      if (pool.Newest == nullptr || pool.Files[pool.Newest].Used + slot > kFileSize) {
        pool.Newest = MapFile(pool, kFileSize);
        if (pool.Newest == nullptr) return nullptr;
      }
      TCodeFile& newest = pool.Files[pool.Newest];
      place = pool.Newest + newest.Used;
      newest.Used += slot;
    }
    const auto file = FileOf(pool, place);
    if (!WriteCode(file->second, static_cast<size_t>(place - file->first), code, size)) {
      free.push_back(place);
      return nullptr;
    }
    return place;
  } catch (...) {  // no memory for the pool's own lists
    return nullptr;
  }
}

void ReleaseCode(const uint8_t* place, size_t size) noexcept {
  if (place == nullptr) return;
  TCodePool& pool = Pool();
  const std::lock_guard<std::mutex> hold(pool.Lock);
  const auto file = FileOf(pool, place);
  if (size > kLargest) {
    UnmapFile(pool, file);
  } else if (file->second.Fd >= 0) {  // a forked child's copied pages take no new code
    try {
      pool.Free[SizeClass(size)].push_back(place);
    } catch (...) {  // the place is lost, not the code
    }
  }
}

size_t CodeMappings() noexcept {
  TCodePool& pool = Pool();
  const std::lock_guard<std::mutex> hold(pool.Lock);
  return pool.Files.size();
}

}  // namespace expr

#else  // no machine code on this machine

namespace expr {

const uint8_t* PlaceCode(const uint8_t*, size_t) noexcept {
  return nullptr;
}
void ReleaseCode(const uint8_t*, size_t) noexcept {}
size_t CodeMappings() noexcept {
  return 0;
}

}  // namespace expr

#endif
