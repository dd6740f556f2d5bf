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
    // Fixing the thresholds stops glibc from moving them with each large free, which otherwise
    // leaves a list page's copies on fresh mappings every time.  Blocks up to 32 MB (glibc's
    // ceiling for this threshold) come from the heap, and up to 256 MB of freed heap is kept
    // while a step runs, so the many copies a very large list page goes through are not
    // faulted in afresh page by page; the end of each step hands it back (trim_working_set).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
