#include "RealtimeCheck.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MRV_REALTIME_CHECK 0
#else
 #define MRV_REALTIME_CHECK 1
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if MRV_REALTIME_CHECK

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sstream>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// glibc's own allocator, under names nobody interposes.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    enum class Kind
    {
        allocation,
        lock,
        wait,
        systemCall
    };

    //==========================================================================
    // Function ranges: set before any check is armed, read by armed threads
    // (which start after them, or are armed after them).
    struct Range
    {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;

        bool operator< (const Range& other) const { return start < other.start; }
    };

    struct RangeSet
    {
        std::vector<Range> ranges;   // sorted by start, not overlapping

        bool empty() const { return ranges.empty(); }

        bool holds (std::uintptr_t address) const
        {
            auto after = std::upper_bound (ranges.begin(), ranges.end(), Range { address, address });
            return after != ranges.begin() && address < (after - 1)->end;
        }

        // The innermost frame inside one of the ranges, or -1.
        int firstFrameIn (void* const* frames, int depth) const
        {
            for (int f = 0; f < depth; ++f)
                if (holds (reinterpret_cast<std::uintptr_t> (frames[f])))
                    return f;

            return -1;
        }

        bool contains (void* const* frames, int depth) const { return firstFrameIn (frames, depth) >= 0; }

        void add (const std::vector<Range>& more)
        {
            ranges.insert (ranges.end(), more.begin(), more.end());
            std::sort (ranges.begin(), ranges.end());
        }
    };

    RangeSet scope;
    RangeSet excused;
    RangeSet accountable;

    // Excused: an excused function is on the stack, and no accountable one
    // lies between it and the call.
    bool isExcused (void* const* frames, int depth)
    {
        const int excusedAt = excused.firstFrameIn (frames, depth);
        const int accountableAt = accountable.firstFrameIn (frames, depth);
        return excusedAt >= 0 && (accountableAt < 0 || accountableAt >= excusedAt);
    }

    //==========================================================================
    // Per-thread state. Constant-initialised and trivially destructible, so
    // touching it inside malloc needs no initialisation of its own.
    constexpr int maxFrames = 40;
    constexpr int keptOffences = 6;

    struct Offence
    {
        const char* function = nullptr;
        void* frames[maxFrames] {};
        int depth = 0;
    };

    struct ThreadState
    {
        int armed = 0;
        bool inHook = false;
        RealtimeCalls calls;
        Offence offences[keptOffences] {};
        int offenceCount = 0;
        Offence excusedWaits[keptOffences] {};
        int excusedWaitCount = 0;
    };

    thread_local ThreadState state;

    void keep (Offence (&kept)[keptOffences], int& count, const char* function, void* const* frames, int depth)
    {
        if (count >= keptOffences)
            return;

        auto& offence = kept[count++];
        offence.function = function;
        offence.depth = depth;
        std::memcpy (offence.frames, frames, sizeof (void*) * (size_t) depth);
    }

    // The stack's first two frames are this function's and the counted
    // function's own, which the classification skips.
    constexpr int ownFrames = 2;

    [[gnu::noinline]] void note (Kind kind, const char* function)
    {
        if (state.armed == 0 || state.inHook)
            return;

        state.inHook = true;

        void* stack[maxFrames];
        const int stackDepth = backtrace (stack, maxFrames);
        void* const* frames = stack + ownFrames;
        const int depth = std::max (0, stackDepth - ownFrames);

        const bool narrowed = ! scope.empty();
        auto& calls = state.calls;

        if (narrowed && ! scope.contains (frames, depth))
        {
            ++calls.outsideScope;
        }
        else if (isExcused (frames, depth))
        {
            switch (kind)
            {
                case Kind::lock: ++calls.excusedLocks; break;
                case Kind::wait:
                    ++calls.excusedWaits;
                    keep (state.excusedWaits, state.excusedWaitCount, function, frames, depth);
                    break;
                case Kind::allocation:
                case Kind::systemCall: ++calls.excusedOther; break;
            }
        }
        else
        {
            switch (kind)
            {
                case Kind::allocation: ++calls.allocations; break;
                case Kind::lock: ++calls.locks; break;
                case Kind::wait: ++calls.waits; break;
                case Kind::systemCall: ++calls.systemCalls; break;
            }

            keep (state.offences, state.offenceCount, function, frames, depth);
        }

        state.inHook = false;
    }

    bool armedHere() { return state.armed > 0 && ! state.inHook; }

    //==========================================================================
    // The next definition of a function: the C library's, looked up once.
    void* nextDefinition (std::atomic<void*>& cache, const char* name)
    {
        void* function = cache.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            function = dlsym (RTLD_NEXT, name);
            cache.store (function, std::memory_order_release);
        }

        return function;
    }

#define MRV_NEXT(name) \
    (reinterpret_cast<decltype (&::name)> ([] { static std::atomic<void*> cache { nullptr }; return nextDefinition (cache, #name); }()))

    //==========================================================================
    // Symbols of loaded modules, read from their files.
    struct Symbol
    {
        std::uintptr_t start;
        std::uintptr_t end;
        std::string name;
    };

    struct ModuleSymbols
    {
        std::string path;
        std::uintptr_t base = 0;
        std::vector<Symbol> symbols;
    };

    std::vector<Symbol> readFunctionSymbols (const std::string& path, std::uintptr_t base)
    {
        std::vector<Symbol> result;
        std::ifstream file (path, std::ios::binary);

        if (! file)
            return result;

        const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0)
            return result;

        Elf64_Ehdr header;
        std::memcpy (&header, bytes.data(), sizeof header);

        auto sectionAt = [&] (int index)
        {
            Elf64_Shdr section {};
            const auto offset = header.e_shoff + (std::uint64_t) index * header.e_shentsize;

            if (offset + sizeof section <= bytes.size())
                std::memcpy (&section, bytes.data() + offset, sizeof section);

            return section;
        };

        for (int s = 0; s < header.e_shnum; ++s)
        {
            const auto table = sectionAt (s);

            if (table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM)
                continue;

            const auto strings = sectionAt ((int) table.sh_link);

            if (table.sh_offset + table.sh_size > bytes.size() || strings.sh_offset + strings.sh_size > bytes.size())
                continue;

            const auto count = table.sh_size / sizeof (Elf64_Sym);

            for (std::uint64_t i = 0; i < count; ++i)
            {
                Elf64_Sym symbol;
                std::memcpy (&symbol, bytes.data() + table.sh_offset + i * sizeof (Elf64_Sym), sizeof symbol);

                if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_size == 0 || symbol.st_value == 0
                    || symbol.st_name >= strings.sh_size)
                    continue;

                const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
                const auto start = base + symbol.st_value;
                result.push_back ({ start, start + symbol.st_size, std::string (name) });
            }
        }

        return result;
    }

    std::string programPath()
    {
        char path[4096];
        const auto length = readlink ("/proc/self/exe", path, sizeof path - 1);
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    }

    // The loaded module whose path ends with pathEnd (empty: the program).
    bool findModule (const std::string& pathEnd, ModuleSymbols& module)
    {
        struct Search
        {
            const std::string* pathEnd;
            ModuleSymbols* module;
            bool found;
        } search { &pathEnd, &module, false };

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const bool isProgram = name.empty();

            if (s.pathEnd->empty() ? isProgram
                                   : name.size() >= s.pathEnd->size() && name.compare (name.size() - s.pathEnd->size(), std::string::npos, *s.pathEnd) == 0)
            {
                s.module->path = isProgram ? programPath() : name;
                s.module->base = info->dlpi_addr;
                s.found = true;
                return 1;
            }

            return 0;
        }, &search);

        if (search.found)
            module.symbols = readFunctionSymbols (module.path, module.base);

        return search.found;
    }

    // The functions of the module whose names contain one of the parts
    // (wanted true), or none of them (wanted false).
    bool addRanges (RangeSet& set, const std::string& modulePathEnd, std::initializer_list<const char*> nameParts, bool wanted)
    {
        ModuleSymbols module;

        if (! findModule (modulePathEnd, module))
            return false;

        std::vector<Range> found;

        for (const auto& symbol : module.symbols)
        {
            // Plain C names (entry points, the C library's) are never ours.
            bool matches = ! wanted && symbol.name.rfind ("_Z", 0) != 0;

            for (const char* part : nameParts)
                matches = matches || symbol.name.find (part) != std::string::npos;

            if (matches == wanted)
                found.push_back ({ symbol.start, symbol.end });
        }

        set.add (found);
        return ! found.empty();
    }

    std::string demangle (const std::string& name)
    {
        int status = 0;
        std::unique_ptr<char, void (*) (void*)> text (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status), std::free);
        return status == 0 && text != nullptr ? std::string (text.get()) : name;
    }

    std::string nameOfAddress (void* address)
    {
        static std::map<std::string, std::vector<Symbol>> modules;

        Dl_info info {};

        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return "?";

        std::string path = info.dli_fname;

        if (path.empty() || path == programPath())
            path = programPath();

        auto found = modules.find (path);

        if (found == modules.end())
            found = modules.emplace (path, readFunctionSymbols (path, reinterpret_cast<std::uintptr_t> (info.dli_fbase) == 0 ? 0 : (std::uintptr_t) info.dli_fbase)).first;

        const auto at = reinterpret_cast<std::uintptr_t> (address);

        for (const auto& symbol : found->second)
            if (at >= symbol.start && at < symbol.end)
                return demangle (symbol.name);

        return info.dli_sname != nullptr ? demangle (info.dli_sname) : path;
    }

    // Loads the unwinder: its first use opens a library, which must not
    // happen inside the first counted call. Done when a check is first made
    // (programs that never make one start as fast as without it).
    void primeBacktrace()
    {
        static const bool primed = []
        {
            void* frames[2];
            return backtrace (frames, 2) > 0;
        }();
        (void) primed;
    }
}

//==============================================================================
RealtimeCheck::RealtimeCheck()
{
    primeBacktrace();

    if (state.armed++ == 0)
    {
        state.calls = {};
        state.offenceCount = 0;
        state.excusedWaitCount = 0;
    }
}

RealtimeCheck::~RealtimeCheck()
{
    --state.armed;
}

RealtimeCalls RealtimeCheck::calls() const
{
    return state.calls;
}

namespace
{
    std::string describe (const Offence* kept, int count)
    {
        const auto armed = state.armed;
        state.armed = 0;

        std::ostringstream text;

        for (int i = 0; i < count; ++i)
        {
            text << "\n" << kept[i].function << " called from:";

            for (int f = 0; f < kept[i].depth; ++f)
                text << "\n    " << nameOfAddress (kept[i].frames[f]);
        }

        state.armed = armed;
        return text.str();
    }
}

std::string RealtimeCheck::describeOffences()
{
    return describe (state.offences, state.offenceCount);
}

std::string RealtimeCheck::describeExcusedWaits()
{
    return describe (state.excusedWaits, state.excusedWaitCount);
}

bool RealtimeCheck::narrowTo (const std::string& modulePathEnd, std::initializer_list<const char*> nameParts)
{
    return addRanges (scope, modulePathEnd, nameParts, true);
}

bool RealtimeCheck::excuse (const std::string& modulePathEnd, std::initializer_list<const char*> nameParts)
{
    return addRanges (excused, modulePathEnd, nameParts, true);
}

bool RealtimeCheck::holdAccountableAllBut (const std::string& modulePathEnd, std::initializer_list<const char*> frameworkNameParts)
{
    return addRanges (accountable, modulePathEnd, frameworkNameParts, false);
}

void RealtimeCheck::clearFunctionRanges()
{
    scope.ranges.clear();
    excused.ranges.clear();
    accountable.ranges.clear();
}

bool RealtimeCheck::isAvailable() { return true; }

//==============================================================================
// The counted functions.

extern "C"
{
    // Allocation.
    void* malloc (size_t size)
    {
        note (Kind::allocation, "malloc");
        return __libc_malloc (size);
    }

    void free (void* memory)
    {
        if (memory != nullptr)
            note (Kind::allocation, "free");
        __libc_free (memory);
    }

    void* calloc (size_t count, size_t size)
    {
        note (Kind::allocation, "calloc");
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, size_t size)
    {
        note (Kind::allocation, "realloc");
        return __libc_realloc (memory, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (Kind::allocation, "memalign");
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (Kind::allocation, "aligned_alloc");
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** memory, size_t alignment, size_t size)
    {
        note (Kind::allocation, "posix_memalign");

        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;

        void* block = __libc_memalign (alignment, size);

        if (block == nullptr)
            return ENOMEM;

        *memory = block;
        return 0;
    }

    void* valloc (size_t size)
    {
        note (Kind::allocation, "valloc");
        return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
    }

    // Locks, and the waits among them.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (armedHere())
        {
            note (Kind::lock, "pthread_mutex_lock");

            if (MRV_NEXT (pthread_mutex_trylock) (mutex) == 0)
                return 0;

            note (Kind::wait, "pthread_mutex_lock (held elsewhere)");
        }

        return MRV_NEXT (pthread_mutex_lock) (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        note (Kind::lock, "pthread_mutex_trylock");
        return MRV_NEXT (pthread_mutex_trylock) (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until)
    {
        note (Kind::lock, "pthread_mutex_timedlock");
        note (Kind::wait, "pthread_mutex_timedlock");
        return MRV_NEXT (pthread_mutex_timedlock) (mutex, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        if (armedHere())
        {
            note (Kind::lock, "pthread_rwlock_rdlock");

            if (MRV_NEXT (pthread_rwlock_tryrdlock) (lock) == 0)
                return 0;

            note (Kind::wait, "pthread_rwlock_rdlock (held elsewhere)");
        }

        return MRV_NEXT (pthread_rwlock_rdlock) (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        if (armedHere())
        {
            note (Kind::lock, "pthread_rwlock_wrlock");

            if (MRV_NEXT (pthread_rwlock_trywrlock) (lock) == 0)
                return 0;

            note (Kind::wait, "pthread_rwlock_wrlock (held elsewhere)");
        }

        return MRV_NEXT (pthread_rwlock_wrlock) (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
    {
        note (Kind::lock, "pthread_rwlock_tryrdlock");
        return MRV_NEXT (pthread_rwlock_tryrdlock) (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
    {
        note (Kind::lock, "pthread_rwlock_trywrlock");
        return MRV_NEXT (pthread_rwlock_trywrlock) (lock);
    }

    int pthread_spin_lock (pthread_spinlock_t* lock)
    {
        note (Kind::lock, "pthread_spin_lock");
        return MRV_NEXT (pthread_spin_lock) (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        note (Kind::wait, "pthread_cond_wait");
        return MRV_NEXT (pthread_cond_wait) (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
    {
        note (Kind::wait, "pthread_cond_timedwait");
        return MRV_NEXT (pthread_cond_timedwait) (condition, mutex, until);
    }

    int pthread_cond_signal (pthread_cond_t* condition)
    {
        note (Kind::lock, "pthread_cond_signal");
        return MRV_NEXT (pthread_cond_signal) (condition);
    }

    int pthread_cond_broadcast (pthread_cond_t* condition)
    {
        note (Kind::lock, "pthread_cond_broadcast");
        return MRV_NEXT (pthread_cond_broadcast) (condition);
    }

    int sem_wait (sem_t* semaphore)
    {
        note (Kind::wait, "sem_wait");
        return MRV_NEXT (sem_wait) (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const struct timespec* until)
    {
        note (Kind::wait, "sem_timedwait");
        return MRV_NEXT (sem_timedwait) (semaphore, until);
    }

    int sem_trywait (sem_t* semaphore)
    {
        note (Kind::lock, "sem_trywait");
        return MRV_NEXT (sem_trywait) (semaphore);
    }

    int sem_post (sem_t* semaphore)
    {
        note (Kind::lock, "sem_post");
        return MRV_NEXT (sem_post) (semaphore);
    }

    int pthread_join (pthread_t thread, void** result)
    {
        note (Kind::wait, "pthread_join");
        return MRV_NEXT (pthread_join) (thread, result);
    }

    // System calls: the generic entry (futex among them), files, sockets,
    // sleeping, memory mapping, threads.
    long syscall (long number, ...)
    {
        va_list arguments;
        va_start (arguments, number);
        long a[6];
        for (auto& argument : a)
            argument = va_arg (arguments, long);
        va_end (arguments);

        note (Kind::systemCall, "syscall");
        return MRV_NEXT (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    ssize_t read (int file, void* data, size_t size)
    {
        note (Kind::systemCall, "read");
        return MRV_NEXT (read) (file, data, size);
    }

    ssize_t write (int file, const void* data, size_t size)
    {
        note (Kind::systemCall, "write");
        return MRV_NEXT (write) (file, data, size);
    }

    ssize_t pread (int file, void* data, size_t size, off_t offset)
    {
        note (Kind::systemCall, "pread");
        return MRV_NEXT (pread) (file, data, size, offset);
    }

    ssize_t pwrite (int file, const void* data, size_t size, off_t offset)
    {
        note (Kind::systemCall, "pwrite");
        return MRV_NEXT (pwrite) (file, data, size, offset);
    }

    ssize_t readv (int file, const struct iovec* parts, int count)
    {
        note (Kind::systemCall, "readv");
        return MRV_NEXT (readv) (file, parts, count);
    }

    ssize_t writev (int file, const struct iovec* parts, int count)
    {
        note (Kind::systemCall, "writev");
        return MRV_NEXT (writev) (file, parts, count);
    }

    int open (const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = (mode_t) va_arg (arguments, int);
            va_end (arguments);
        }

        note (Kind::systemCall, "open");
        return MRV_NEXT (open) (path, flags, mode);
    }

    int open64 (const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = (mode_t) va_arg (arguments, int);
            va_end (arguments);
        }

        note (Kind::systemCall, "open64");
        return MRV_NEXT (open64) (path, flags, mode);
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start (arguments, flags);
            mode = (mode_t) va_arg (arguments, int);
            va_end (arguments);
        }

        note (Kind::systemCall, "openat");
        return MRV_NEXT (openat) (folder, path, flags, mode);
    }

    int close (int file)
    {
        note (Kind::systemCall, "close");
        return MRV_NEXT (close) (file);
    }

    off_t lseek (int file, off_t offset, int whence)
    {
        note (Kind::systemCall, "lseek");
        return MRV_NEXT (lseek) (file, offset, whence);
    }

    int fsync (int file)
    {
        note (Kind::systemCall, "fsync");
        return MRV_NEXT (fsync) (file);
    }

    int access (const char* path, int mode)
    {
        note (Kind::systemCall, "access");
        return MRV_NEXT (access) (path, mode);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        note (Kind::systemCall, "fopen");
        return MRV_NEXT (fopen) (path, mode);
    }

    int fclose (FILE* stream)
    {
        note (Kind::systemCall, "fclose");
        return MRV_NEXT (fclose) (stream);
    }

    size_t fread (void* data, size_t size, size_t count, FILE* stream)
    {
        note (Kind::systemCall, "fread");
        return MRV_NEXT (fread) (data, size, count, stream);
    }

    size_t fwrite (const void* data, size_t size, size_t count, FILE* stream)
    {
        note (Kind::systemCall, "fwrite");
        return MRV_NEXT (fwrite) (data, size, count, stream);
    }

    int fflush (FILE* stream)
    {
        note (Kind::systemCall, "fflush");
        return MRV_NEXT (fflush) (stream);
    }

    int fputs (const char* text, FILE* stream)
    {
        note (Kind::systemCall, "fputs");
        return MRV_NEXT (fputs) (text, stream);
    }

    int puts (const char* text)
    {
        note (Kind::systemCall, "puts");
        return MRV_NEXT (puts) (text);
    }

    int fprintf (FILE* stream, const char* format, ...)
    {
        note (Kind::systemCall, "fprintf");
        va_list arguments;
        va_start (arguments, format);
        const int result = MRV_NEXT (vfprintf) (stream, format, arguments);
        va_end (arguments);
        return result;
    }

    int printf (const char* format, ...)
    {
        note (Kind::systemCall, "printf");
        va_list arguments;
        va_start (arguments, format);
        const int result = MRV_NEXT (vprintf) (format, arguments);
        va_end (arguments);
        return result;
    }

    void* mmap (void* address, size_t length, int protection, int flags, int file, off_t offset)
    {
        note (Kind::systemCall, "mmap");
        return MRV_NEXT (mmap) (address, length, protection, flags, file, offset);
    }

    int munmap (void* address, size_t length)
    {
        note (Kind::systemCall, "munmap");
        return MRV_NEXT (munmap) (address, length);
    }

    int mprotect (void* address, size_t length, int protection)
    {
        note (Kind::systemCall, "mprotect");
        return MRV_NEXT (mprotect) (address, length, protection);
    }

    int madvise (void* address, size_t length, int advice)
    {
        note (Kind::systemCall, "madvise");
        return MRV_NEXT (madvise) (address, length, advice);
    }

    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        note (Kind::systemCall, "nanosleep");
        return MRV_NEXT (nanosleep) (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
    {
        note (Kind::systemCall, "clock_nanosleep");
        return MRV_NEXT (clock_nanosleep) (clock, flags, duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        note (Kind::systemCall, "usleep");
        return MRV_NEXT (usleep) (microseconds);
    }

    unsigned int sleep (unsigned int seconds)
    {
        note (Kind::systemCall, "sleep");
        return MRV_NEXT (sleep) (seconds);
    }

    int sched_yield()
    {
        note (Kind::systemCall, "sched_yield");
        return MRV_NEXT (sched_yield)();
    }

    int poll (struct pollfd* files, nfds_t count, int timeoutMs)
    {
        note (Kind::systemCall, "poll");
        return MRV_NEXT (poll) (files, count, timeoutMs);
    }

    int select (int count, fd_set* reading, fd_set* writing, fd_set* failing, struct timeval* timeout)
    {
        note (Kind::systemCall, "select");
        return MRV_NEXT (select) (count, reading, writing, failing, timeout);
    }

    int epoll_wait (int poller, struct epoll_event* events, int maxEvents, int timeoutMs)
    {
        note (Kind::systemCall, "epoll_wait");
        return MRV_NEXT (epoll_wait) (poller, events, maxEvents, timeoutMs);
    }

    ssize_t send (int socket, const void* data, size_t size, int flags)
    {
        note (Kind::systemCall, "send");
        return MRV_NEXT (send) (socket, data, size, flags);
    }

    ssize_t recv (int socket, void* data, size_t size, int flags)
    {
        note (Kind::systemCall, "recv");
        return MRV_NEXT (recv) (socket, data, size, flags);
    }

    ssize_t sendto (int socket, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t toLength)
    {
        note (Kind::systemCall, "sendto");
        return MRV_NEXT (sendto) (socket, data, size, flags, to, toLength);
    }

    ssize_t recvfrom (int socket, void* data, size_t size, int flags, struct sockaddr* from, socklen_t* fromLength)
    {
        note (Kind::systemCall, "recvfrom");
        return MRV_NEXT (recvfrom) (socket, data, size, flags, from, fromLength);
    }

    int ioctl (int file, unsigned long request, ...)
    {
        va_list arguments;
        va_start (arguments, request);
        void* argument = va_arg (arguments, void*);
        va_end (arguments);

        note (Kind::systemCall, "ioctl");
        return MRV_NEXT (ioctl) (file, request, argument);
    }

    int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
    {
        note (Kind::systemCall, "pthread_create");
        return MRV_NEXT (pthread_create) (thread, attributes, start, argument);
    }
}

#else // a sanitizer's own definitions stand in front of the library

RealtimeCheck::RealtimeCheck() {}
RealtimeCheck::~RealtimeCheck() {}
RealtimeCalls RealtimeCheck::calls() const { return {}; }
std::string RealtimeCheck::describeOffences() { return {}; }
std::string RealtimeCheck::describeExcusedWaits() { return {}; }
bool RealtimeCheck::narrowTo (const std::string&, std::initializer_list<const char*>) { return false; }
bool RealtimeCheck::excuse (const std::string&, std::initializer_list<const char*>) { return false; }
bool RealtimeCheck::holdAccountableAllBut (const std::string&, std::initializer_list<const char*>) { return false; }
void RealtimeCheck::clearFunctionRanges() {}
bool RealtimeCheck::isAvailable() { return false; }

#endif
