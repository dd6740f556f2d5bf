// Runs the HTTP fixture server until it is killed: "httpfixture [--tls DIR]" prints the port.
#include "httpfixture.h"
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    peers::HttpFixture fx;
    QString cert, key;
    const QStringList args = app.arguments();
    const int tls = int(args.indexOf("--tls"));
    if (tls > 0 && !peers::make_certificate(args.value(tls + 1, "."), &cert, &key))
        return 2;
    if (!fx.start(cert, key))
        return 1;
    QTextStream(stdout) << fx.port() << Qt::endl;
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
