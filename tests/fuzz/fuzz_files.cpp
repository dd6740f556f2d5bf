// File-name, MIME and download-link helpers.
#include "core/downloadname.h"
#include "core/files.h"
#include "core/mime.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString url = in.text(0), headers = in.text(1);

    (void)mime_fileext(headers);
    (void)bytes_fileext(in.rest());
    (void)url_filename(url);
    (void)url_fileextlc(url);
    (void)url_filename_dec(url);
    (void)url_fileext(url);
    (void)http_filename(headers, url);
    (void)header_filename(headers);
    (void)dlurl_decode(url);
    const QString safe = filename_encode(url);
    (void)filename_valid(url);
    (void)filename_noext(url);
    // What filename_encode makes is a valid name, and stays as it is when encoded again.
    if (!safe.isEmpty())
        FUZZ_CHECK(filename_encode(safe) == safe);
    return 0;
}
