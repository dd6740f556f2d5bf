#include "platform/codepage.h"

int ansi_codepage()
{
    // Not the machine's setting: the program's texts are GBK wherever it runs, also on a
    // Windows set to another language and on Linux, whose system encoding is UTF-8.
    return 936;
}
