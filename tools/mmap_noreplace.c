/*
 * Preloaded into 32-bit programs under QEMU 7, which takes MAP_FIXED_NOREPLACE for a mere hint. Wine probes its
 * address space with that flag, and without a proper refusal every process spends a minute on starting.
 * There are no includes, so that no 32-bit development packages are needed.
 */
enum { SysMunmap = 91, SysMmap2 = 192, MapFixedNoReplace = 0x100000, PageShift = 12 };
enum { ErrorExists = 17, ErrorInvalid = 22 };

long syscall(long number, ...);
int* __errno_location(void);

static long failWith(int error) {
    *__errno_location() = error;
    return -1;
}

long mmap64(long address, unsigned long length, int protection, int flags, int file, long long offset) {
    if (offset % (1 << PageShift) != 0) return failWith(ErrorInvalid);
    const long mapped = syscall(SysMmap2, address, length, protection, flags, file, (long)(offset >> PageShift));
    if ((flags & MapFixedNoReplace) == 0 || mapped == address || mapped == -1) return mapped;
    syscall(SysMunmap, mapped, length);
    return failWith(ErrorExists);
}
