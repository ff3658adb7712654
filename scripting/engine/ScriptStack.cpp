/*
 * Runs work on a large, lazily mapped stack kept per thread, and reports when the stack in use is
 * nearly exhausted. RunOnScriptStack maps that stack with a no-access guard region below it on
 * first use. It then switches onto it (through a small assembly trampoline on x86-64 Linux,
 * through ucontext elsewhere) and runs the work in FiberEntry, which captures any exception so the
 * caller can rethrow it after switching back. ScriptStackLow measures the current frame against
 * the low end of whichever stack the thread-local flag set around the switch says is active.
 * Sanitizer builds announce each switch to the address or thread sanitizer.
 */
#include "scripting/engine/ScriptStack.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAWLEX_ASAN_FIBERS 1
#endif
#if __has_feature(thread_sanitizer)
#define TRAWLEX_TSAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TRAWLEX_ASAN_FIBERS)
#define TRAWLEX_ASAN_FIBERS 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(TRAWLEX_TSAN_FIBERS)
#define TRAWLEX_TSAN_FIBERS 1
#endif
#ifdef TRAWLEX_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef TRAWLEX_TSAN_FIBERS
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__) && defined(__linux__)
// Calls aFn(aArg) with the stack pointer at aTop and returns on the caller's
// stack. Unlike glibc's context calls it leaves the signal mask alone, which
// costs those calls a system call each (three per script call).
extern "C" void TrawlexCallOnStack(void* aTop, void (*aFn)(void*), void* aArg);
// Saves rbp and keeps the caller's stack pointer in it, loads aTop into rsp, moves aArg into the
// first argument register and calls aFn; restoring rsp from rbp returns to the caller's stack.
// aTop is page aligned, so the call leaves the 16-byte alignment the ABI expects. The CFI
// directives let unwinders and debuggers walk from the script stack back to the caller. No
// exception crosses this frame because FiberEntry catches them all.
asm(R"(
    .pushsection .text
    .p2align 4
    .globl TrawlexCallOnStack
    .hidden TrawlexCallOnStack
    .type TrawlexCallOnStack,@function
TrawlexCallOnStack:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdi, %rsp
    movq %rdx, %rdi
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size TrawlexCallOnStack, .-TrawlexCallOnStack
    .popsection
)");
#define TRAWLEX_CALL_ON_STACK 1
#endif

namespace trawlex {

namespace {

// Reserved address space; pages are only used as deep recursion touches them.
#ifdef TRAWLEX_ASAN_FIBERS
// The address sanitizer cannot clean up after an exception thrown from more
// than 64 MB deep; its builds stop deep recursion earlier.
constexpr std::size_t ScriptStackBytes = std::size_t(60) << 20;
#else
constexpr std::size_t ScriptStackBytes = std::size_t(1) << 30;
#endif
// Mapped with no access just below Base, so running off the low end faults at once instead of
// writing into other memory.
constexpr std::size_t GuardBytes = 64 * 1024;
// What must stay free below the deepest frame: room for a native routine
// (and, in sanitizer builds, their larger frames) to run to its end.
constexpr std::size_t ReserveBytes = 2 * 1024 * 1024;

// Per-thread record of the script stack; the destructor unmaps the stack and frees the sanitizer
// fiber when the thread ends.
struct TStackState {
    char* Base = nullptr; // lowest usable address of the large stack
    bool OnScriptStack = false;
    const char* Low = nullptr; // lowest address the current stack may reach
    const char* ThreadLow = nullptr;
#ifdef TRAWLEX_TSAN_FIBERS
    void* TsanFiber = nullptr;
#endif
    ~TStackState() {
        if (Base)
            ::munmap(Base - GuardBytes, ScriptStackBytes + GuardBytes);
#ifdef TRAWLEX_TSAN_FIBERS
        if (TsanFiber)
            __tsan_destroy_fiber(TsanFiber);
#endif
    }
};

thread_local TStackState Stack;

// Looks up the thread's own stack once and caches its low address. If pthread_getattr_np fails,
// address stays null, nothing is cached and the lookup is retried on the next call.
const char* ThreadStackLow() {
    if (!Stack.ThreadLow) {
        pthread_attr_t attr;
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &address, &size);
            pthread_attr_destroy(&attr);
        }
        Stack.ThreadLow = static_cast<const char*>(address);
    }
    return Stack.ThreadLow;
}

struct TFiberRun {
    const std::function<void()>* Work = nullptr;
    std::exception_ptr Error;
#ifndef TRAWLEX_CALL_ON_STACK
    ucontext_t Caller{};
    ucontext_t Fiber{};
#endif
#ifdef TRAWLEX_ASAN_FIBERS
    const void* CallerBottom = nullptr;
    std::size_t CallerSize = 0;
#endif
#ifdef TRAWLEX_TSAN_FIBERS
    void* CallerTsan = nullptr;
#endif
};

// The run pointer arrives split into two 32-bit halves because makecontext passes only int-sized
// arguments; they are joined back here. After the work ends, the non-trampoline build must
// setcontext back explicitly, since uc_link is null.
void FiberEntry(unsigned aHigh, unsigned aLow) {
    auto* run = reinterpret_cast<TFiberRun*>((std::uintptr_t(aHigh) << 32) | std::uintptr_t(aLow));
#ifdef TRAWLEX_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &run->CallerBottom, &run->CallerSize);
#endif
    try {
        (*run->Work)();
    } catch (...) {
        run->Error = std::current_exception();
    }
#ifdef TRAWLEX_ASAN_FIBERS
    __sanitizer_start_switch_fiber(nullptr, run->CallerBottom, run->CallerSize);
#endif
#ifdef TRAWLEX_TSAN_FIBERS
    __tsan_switch_to_fiber(run->CallerTsan, 0);
#endif
#ifndef TRAWLEX_CALL_ON_STACK
    setcontext(&run->Caller);
#endif
}

#ifdef TRAWLEX_CALL_ON_STACK
// Splits the pointer the same way so both switching methods share FiberEntry.
void CallEntry(void* aRun) {
    const auto address = reinterpret_cast<std::uintptr_t>(aRun);
    FiberEntry(unsigned(address >> 32), unsigned(address & 0xFFFFFFFFu));
}
#endif

} // namespace

// Example: on the script stack with the frame 1.5 MB above Base, 1.5 MB is under the 2 MB reserve,
// so it returns true. It returns false when the thread's stack bounds could not be found.
bool ScriptStackLow() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const char* low = Stack.OnScriptStack ? Stack.Base : ThreadStackLow();
    return low && here - low < std::ptrdiff_t(ReserveBytes);
}

// Nested calls run in place so that only one switch happens per thread, and Base is never reused
// for a second, overlapping run.
void RunOnScriptStack(const std::function<void()>& aWork) {
    if (Stack.OnScriptStack) {
        aWork();
        return;
    }
    if (!Stack.Base) {
        void* memory = ::mmap(nullptr, ScriptStackBytes + GuardBytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        ::mprotect(memory, GuardBytes, PROT_NONE);
        Stack.Base = static_cast<char*>(memory) + GuardBytes;
#ifdef TRAWLEX_TSAN_FIBERS
        Stack.TsanFiber = __tsan_create_fiber(0);
#endif
    }
    TFiberRun run;
    run.Work = &aWork;
#ifndef TRAWLEX_CALL_ON_STACK
    getcontext(&run.Fiber);
    run.Fiber.uc_stack.ss_sp = Stack.Base;
    run.Fiber.uc_stack.ss_size = ScriptStackBytes;
    run.Fiber.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(&run);
    makecontext(&run.Fiber, reinterpret_cast<void (*)()>(FiberEntry), 2, unsigned(address >> 32),
                unsigned(address & 0xFFFFFFFFu));
#endif
    // Set before the switch so that ScriptStackLow measures against Base while the work runs; it
    // is cleared again once control is back.
    Stack.OnScriptStack = true;
#ifdef TRAWLEX_ASAN_FIBERS
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, Stack.Base, ScriptStackBytes);
#endif
#ifdef TRAWLEX_TSAN_FIBERS
    run.CallerTsan = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(Stack.TsanFiber, 0);
#endif
#ifdef TRAWLEX_CALL_ON_STACK
    TrawlexCallOnStack(Stack.Base + ScriptStackBytes, CallEntry, &run);
#else
    swapcontext(&run.Caller, &run.Fiber);
#endif
#ifdef TRAWLEX_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    Stack.OnScriptStack = false;
    // Rethrown only after switching back, so unwinding happens entirely on the caller's stack.
    if (run.Error)
        std::rethrow_exception(run.Error);
}

} // namespace trawlex
