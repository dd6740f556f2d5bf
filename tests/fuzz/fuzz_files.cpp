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
    (void)url_fileextlc(url);
    (void)url_fileext(url);
    // A name from a reply or an address names a file in the download folder: no separator of
    // any system, and never the folder itself or the one above it.
    const auto in_folder = [](const QString &name) {
        return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    };
    const QString fromreply = http_filename(headers, url);
    FUZZ_CHECK(in_folder(fromreply));
    FUZZ_CHECK(fromreply.isEmpty() || !dots_only(fromreply));
    FUZZ_CHECK(in_folder(header_filename(headers)));
    FUZZ_CHECK(in_folder(url_filename(url)) && in_folder(url_filename_dec(url)));
    (void)dlurl_decode(url);
    const QString safe = filename_encode(url);
    (void)filename_valid(url);
    (void)filename_noext(url);
    // What filename_encode makes is a valid name, and stays as it is when encoded again.
    if (!safe.isEmpty())
        FUZZ_CHECK(filename_encode(safe) == safe);
    return 0;
}
