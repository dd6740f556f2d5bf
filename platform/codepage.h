#pragma once

// The system's ANSI code page: the code page of "ANSI" texts (rule text files, single-byte
// strings, percent-decoded bytes that fit no other code page).  The program targets Chinese
// Windows, where it is 936 (GBK); Linux reports UTF-8 as its system encoding, which is not what
// the program's texts expect, so Linux answers 936 as well.
int ansi_codepage();
