#pragma once

// The system's ANSI code page: the code page of "ANSI" texts (rule text files, single-byte
// strings, percent-decoded bytes that fit no other code page).  The program's texts are GBK,
// so the answer is 936 on every platform: Linux reports UTF-8 as its system encoding and a
// Windows set to another language another code page, neither of which the texts expect.
int ansi_codepage();
