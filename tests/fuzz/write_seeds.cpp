// Writes the texts of the reader's table of test files into a folder, one
// file each, as the seeds of the reader's fuzz target.

#include "reader_cases.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QFile::decodeName(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "%s: cannot make the folder\n", argv[1]);
        return 1;
    }
    int index = 0;
    for (const ReaderCase& c : readerCases()) {
        QFile file(dir.filePath(QStringLiteral("case-%1").arg(++index, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(c.text) != c.text.size() || !file.flush()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 1;
        }
    }
    return 0;
}
