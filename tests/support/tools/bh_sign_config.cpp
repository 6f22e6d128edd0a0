// Signs configuration fixtures and scrambles preset passwords with the project's
// own key and algorithm.
//
//   bh_sign_config FILE...            sets the <checksum> of each file, in place
//   bh_sign_config --scramble TEXT    prints the scrambled form of TEXT

#include "support/ConfigSigner.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

bool signFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(in.readAll());
    in.close();

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(signConfiguration(text).toUtf8());
    return out.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);

    if (args.size() == 2 && args[0] == QLatin1String("--scramble")) {
        out << scramblePassword(args[1]) << '\n';
        return 0;
    }
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        err << "usage: bh_sign_config FILE... | --scramble TEXT\n";
        return 2;
    }
    int status = 0;
    for (const QString &path : args) {
        if (!signFile(path)) {
            err << "cannot sign " << path << '\n';
            status = 1;
        }
    }
    return status;
}
