#include "platform/codepage.h"
#ifdef _WIN32
#include <windows.h>
#endif

int ansi_codepage()
{
#ifdef _WIN32
    return int(GetACP());
#else
    return 936;
#endif
}
