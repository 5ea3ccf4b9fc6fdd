#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The real-time check: what a thread did, while a check was armed on it, that
// an audio thread must never do. The program that links RealtimeCheck.cpp
// puts its own definitions of the C library's allocation, locking, waiting,
// file and system-call functions in front of the library's (a plug-in it
// loads calls them too) and counts every call made on an armed thread:
//
// - allocations: malloc, calloc, realloc, free and the aligned forms, so
//   every operator new and delete and every container that grows;
// - locks: mutex, read-write lock and spin-lock acquisitions, condition
//   variable waits and signals, semaphore waits and posts, thread joins;
// - waits: those of the locks above that found the lock held (the futex
//   wait a real-time thread must never make), and every condition or
//   semaphore wait;
// - system calls: syscall() (the futex calls of std::atomic waits among
//   them), file and socket input and output, opening and closing files,
//   sleeping and yielding, memory mapping, thread creation and loading
//   libraries. Calls the C library makes inside itself do not pass through
//   here; clock reads through the vDSO are no system calls and are not counted.
//
// A check can be narrowed to calls made from inside given functions of a
// loaded module (the plug-in's own processBlock, say, rather than everything
// its wrapper and the host do around it), and calls made from inside other
// functions can be excused (the framework's parameter-listener lock inside
// setValueNotifyingHost): they are counted apart, except those made further
// down in functions held accountable (our own listener). Narrowing reads the
// module's symbol table, so the module must not be stripped.
//
// Builds with AddressSanitizer or ThreadSanitizer bring their own
// definitions of these functions; there the check is not available.
struct RealtimeCalls
{
    std::int64_t allocations = 0;
    std::int64_t locks = 0;
    std::int64_t waits = 0;
    std::int64_t systemCalls = 0;

    // Inside an excused function.
    std::int64_t excusedLocks = 0;
    std::int64_t excusedWaits = 0;
    std::int64_t excusedOther = 0;

    // Armed, but outside the functions the check is narrowed to.
    std::int64_t outsideScope = 0;

    std::int64_t offences() const { return allocations + locks + waits + systemCalls; }

    // Those of several checks on one thread, added up.
    RealtimeCalls& operator+= (const RealtimeCalls& other)
    {
        allocations += other.allocations;
        locks += other.locks;
        waits += other.waits;
        systemCalls += other.systemCalls;
        excusedLocks += other.excusedLocks;
        excusedWaits += other.excusedWaits;
        excusedOther += other.excusedOther;
        outsideScope += other.outsideScope;
        return *this;
    }
};

class RealtimeCheck
{
public:
    // Counts on the calling thread while the instance lives (checks on one
    // thread add up; each instance reports what happened during its life).
    RealtimeCheck();
    ~RealtimeCheck();

    RealtimeCheck (const RealtimeCheck&) = delete;
    RealtimeCheck& operator= (const RealtimeCheck&) = delete;

    RealtimeCalls calls() const;

    // The offences seen so far on this thread, each with the function called
    // and the stack (symbols from the modules' tables): for a failure message.
    static std::string describeOffences();

    // The same for the excused calls that waited.
    static std::string describeExcusedWaits();

    // Process-wide, set and cleared while no check is armed on any thread:
    // count only calls made inside
    // a function of the module whose mangled name contains one of the parts
    // (nothing narrowed: everything armed counts). False when no such
    // function was found. The module is the loaded library whose path ends
    // with modulePathEnd, or the program itself for an empty text.
    static bool narrowTo (const std::string& modulePathEnd, std::initializer_list<const char*> nameParts);

    // Process-wide: calls made inside these functions are excused...
    static bool excuse (const std::string& modulePathEnd, std::initializer_list<const char*> nameParts);

    // ...unless made inside a function of the module that is not the
    // framework's (a C++ function with none of the parts in its mangled
    // name), called from the excused one: the instrument's own parameter
    // listener, which the framework calls under its lock, answers for what
    // it does there.
    static bool holdAccountableAllBut (const std::string& modulePathEnd, std::initializer_list<const char*> frameworkNameParts);

    // Forgets the narrowing, the excused and the accountable functions.
    static void clearFunctionRanges();

    static bool isAvailable();
};
