// The floor of the configuration load: one bare QXmlStreamReader pass over a
// file, token by token, keeping nothing and with none of the project's code.
// The file is read whole first and then fed to the reader through a buffer,
// as the load reads it. Exit status 0 when the file is well-formed.
//
//   bench_xmlreader FILE

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_xmlreader FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = file.readAll();
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&input);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? 1 : 0;
}
