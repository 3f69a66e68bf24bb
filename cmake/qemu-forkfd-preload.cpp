// Preloaded into armhf test programs that run under qemu-arm (user mode).
//
// Qt's QProcess starts children through forkfd, which decides once whether
// the kernel has pidfds by calling waitid(P_PIDFD) on a bad descriptor:
// EBADF means yes, and from then on it forks with clone(CLONE_PIDFD).
// qemu-user 7.2 hands that waitid to the (new) host kernel, which answers
// EBADF, but refuses clone(CLONE_PIDFD) itself with EINVAL, so every
// QProcess fails to start. Answering the probe as a kernel without pidfds
// does (EINVAL) sends forkfd down its plain fork() path, which qemu handles.
// Every other system call goes through unchanged.
//
// The helper takes itself out of LD_PRELOAD once loaded: the kernel starts an
// armhf child through qemu-arm, a build-machine program whose own loader
// would complain about a 32-bit ARM library on every start, and into the
// child's standard error. Children of the test programs are our command-line
// programs, which start no processes themselves.
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>

namespace {
constexpr long waitidOnPidfd = 3; // P_PIDFD, which older headers lack

__attribute__((constructor)) void leaveNoTrace()
{
    const char *preload = getenv("LD_PRELOAD");
    static const char name[] = "/qemu-forkfd-preload.so";
    if (preload && !strpbrk(preload, ": ") && strlen(preload) > sizeof name - 1
        && strcmp(preload + strlen(preload) - (sizeof name - 1), name) == 0)
        unsetenv("LD_PRELOAD");
}
} // namespace

extern "C" long syscall(long number, ...)
{
    // syscall() takes at most six arguments after the number, all of them
    // passed like longs; forwarding six keeps the registers and stack as
    // the caller laid them out.
    long args[6];
    va_list list;
    va_start(list, number);
    for (long &arg : args)
        arg = va_arg(list, long);
    va_end(list);

    if (number == SYS_waitid && args[0] == waitidOnPidfd) {
        errno = EINVAL;
        return -1;
    }
    using Syscall = long (*)(long, ...);
    static const Syscall next = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
    return next(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
