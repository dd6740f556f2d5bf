#include "platform/memtrim.h"
#include <QtGlobal>
#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

void trim_working_set()
{
#if defined(Q_OS_WIN)
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void tune_allocator()
{
#if defined(__GLIBC__)
    // Fixing either threshold also stops glibc from moving them with each large free, which
    // otherwise leaves a list page's copies on fresh mappings every time.
    constexpr int keep = 32 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_MMAP_THRESHOLD, keep);
#endif
}
