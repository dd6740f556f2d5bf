#pragma once
#include <QString>
#include <curl/curl.h>

// Trust on first use for the servers that receive the user's accounts: the sites posts go to
// (their cookies and passwords) and the file servers of the uploads (the FTP password).  Those
// are often the user's own servers with self-signed certificates, so no certificate authority
// is asked; instead the first successful connection to a host and port remembers its
// certificate's public key (TLS) or its host key (SSH) in a file of the program folder, readable
// by its owner only, and every later connection must show the same key.  A changed key ends the
// connection before anything is sent over it, with a red line in the work log naming the host and
// the way to accept the new key.  Pages and files that are collected are not checked.

// The file of remembered keys: one line per host, "host:port", a blank, the kind ("tls" or
// "ssh"), a blank and the key's SHA-256 in base64.  Removing a host's line accepts its next key.
QString trust_file();

// While one lives, web requests check the certificate of every https host they reach (the
// publishing step wraps its posts in one).
class TrustScope {
public:
    TrustScope();
    ~TrustScope();
    TrustScope(const TrustScope &) = delete;
    TrustScope &operator=(const TrustScope &) = delete;
};
bool trust_scoped();

// Arms the check on the transfer e (set up for its request, not yet performed) for host and port.
void trust_tls(CURL *e, const QString &host, int port);
void trust_ssh(CURL *e, const QString &host, int port);
// The same for the host and port of a web address.
void trust_tlsurl(CURL *e, const QString &url);

// After a transfer of e: a key seen for the first time is remembered when the transfer
// succeeded; a key that differs from the remembered one is reported.  The transfer driver calls
// it for every transfer.
void trust_done(CURL *e, CURLcode rc);
// The handle e is set up anew or freed: what was armed on it goes.
void trust_forget(CURL *e);
