#pragma once

// The data file reader's table of files: each text, what the reader makes of
// it, and a name that says why the case is there. test_view checks every row
// through the reader and through the window's loading of a file; the fuzz
// target of the reader starts from the same texts.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct ReaderCase {
    const char* name;
    QByteArray text;
    int measurements;  // good lines before the bad one, or all of them
    int columns;
    QString samples;  // row by row, "17 200/18 201"
    int badLine;      // 0: every line good
    QString problem;
};

inline QByteArray numberedLines(int count, const char* lineEnd = "\r\n") {
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += ' ' + QByteArray::number(i) + "\t 7" + lineEnd;
    }
    return text;
}

// The first line " 1\t 5" made `length` bytes long with blanks at its end.
inline QByteArray firstLineOf(int length) {
    return QByteArray(" 1\t 5").leftJustified(length, ' ');
}

inline QVector<ReaderCase> readerCases() {
    const QByteArray bom("\xEF\xBB\xBF");
    const QString tooLong = QStringLiteral("länger als 1024 Zeichen");
    return {
        // Good files.
        {"CR LF, as written", " 1\t 17\t 200\r\n 2\t 18\t 201\r\n", 2, 2, "17 200/18 201", 0, ""},
        {"LF", " 1\t 17\n 2\t 18\n", 2, 1, "17/18", 0, ""},
        {"no final line end", " 1\t 17\r\n 2\t 18", 2, 1, "17/18", 0, ""},
        {"n = 0, empty file", "", 0, 0, "", 0, ""},
        {"no columns", " 1\r\n 2\r\n 3\r\n", 3, 0, "//", 0, ""},
        {"four columns, ends of the range", " 1\t 0\t 255\t 1\t 254\r\n 2\t 255\t 0\t 9\t 10\r\n",
         2, 4, "0 255 1 254/255 0 9 10", 0, ""},
        {"blanks for TABs, as an editor may leave them", "1 17  3\n2\t 18 \t4\n", 2, 2, "17 3/18 4",
         0, ""},
        {"byte order mark", bom + " 1\t 5\r\n", 1, 1, "5", 0, ""},
        {"CR alone, as old Mac editors end lines", " 1\t 10\r 2\t 20\r", 2, 1, "10/20", 0, ""},
        {"CR alone, no final line end", " 1\t 10\r 2\t 20", 2, 1, "10/20", 0, ""},
        {"CR alone, longer than a line may be", numberedLines(200, "\r"), 200, 1,
         QStringList(200, "7").join('/'), 0, ""},
        {"CR CR LF, a CR LF file converted once more", " 1\t 5\r\r\n 2\t 6\r\r\n", 2, 1, "5/6", 0,
         ""},
        {"LF, CR LF and CR mixed", " 1\t 5\n 2\t 6\r\n 3\t 7\r", 3, 1, "5/6/7", 0, ""},
        {"a line of 1024 characters, the most", firstLineOf(1024) + "\r\n", 1, 1, "5", 0, ""},
        {"byte order mark and a line of 1024 characters", bom + firstLineOf(1024), 1, 1, "5", 0,
         ""},
        {"65535 lines, the most", numberedLines(65535), 65535, 1, QStringList(65535, "7").join('/'),
         0, ""},

        // Bad lines: the line, what is wrong, and the good lines before it.
        {"binary", "\x89PNG\r\n\x1a\n", 0, 0, "", 1, "keine Textdatei (Byte 0x89)"},
        {"NUL in line 2", QByteArray(" 1\t 5\r\n 2\t\0 6\r\n", 15), 1, 1, "5", 2,
         "keine Textdatei (Byte 0x00)"},
        {"NUL bytes only, as from /dev/zero", QByteArray(4096, '\0'), 0, 0, "", 1,
         "keine Textdatei (Byte 0x00)"},
        {"random bytes after a punctuation mark", "%&\xff\x03\x9c", 0, 0, "", 1,
         "keine Textdatei (Byte 0x03)"},
        {"letters", " 1\t 5\r\n 2\tfünf\r\n", 1, 1, "5", 2, "Buchstaben statt Zahlen"},
        {"a header line", "Nr\tK1\r\n 1\t 5\r\n", 0, 0, "", 1, "Buchstaben statt Zahlen"},
        {"decimal point", " 1\t 17.5\r\n", 0, 0, "", 1, "unerwartetes Zeichen \u00bb.\u00ab"},
        {"a lone minus", " 1\t -\r\n", 0, 0, "", 1, "unerwartetes Zeichen \u00bb-\u00ab"},
        {"256", " 1\t 255\r\n 2\t 256\r\n", 1, 1, "255", 2,
         "Wert 256 liegt nicht zwischen 0 und 255"},
        {"negative", " 1\t -1\r\n", 0, 0, "", 1, "Wert -1 liegt nicht zwischen 0 und 255"},
        {"too big for any integer", " 1\t 99999999999999999999\r\n", 0, 0, "", 1,
         "Wert 99999999999999999999 liegt nicht zwischen 0 und 255"},
        {"five sample columns", " 1\t 1\t 2\t 3\t 4\t 5\r\n", 0, 0, "", 1,
         "5 Messwerte, höchstens 4 sind möglich"},
        {"a row narrower than those before", " 1\t 1\t 2\r\n 2\t 3\t 4\r\n 3\t 5\r\n", 2, 2,
         "1 2/3 4", 3, "1 Messwerte, die Zeilen davor haben 2"},
        {"a row wider than those before", " 1\t 1\r\n 2\t 3\t 4\r\n", 1, 1, "1", 2,
         "2 Messwerte, die Zeilen davor haben 1"},
        {"numbering from 0", " 0\t 5\r\n", 0, 0, "", 1, "Nummer 0, erwartet 1"},
        {"a measurement left out", " 1\t 5\r\n 2\t 6\r\n 4\t 7\r\n", 2, 1, "5/6", 3,
         "Nummer 4, erwartet 3"},
        {"empty line inside", " 1\t 5\r\n\r\n 2\t 6\r\n", 1, 1, "5", 2, "leere Zeile"},
        {"two CRs alone: an empty line", " 1\t 5\r\r 2\t 6\r", 1, 1, "5", 2, "leere Zeile"},
        // A CR inside a line ends it: its samples are no longer taken for
        // more columns of the line before.
        {"a CR inside a line", " 1\t 5\r\t 6\r\n", 1, 1, "5", 2, "Nummer 6, erwartet 2"},
        {"a line of 2000 blanks", QByteArray(2000, ' '), 0, 0, "", 1, tooLong},
        {"a line of 1025 characters", firstLineOf(1025) + "\r\n", 0, 0, "", 1, tooLong},
        // The mark is no part of the line: what follows it is too long as a
        // whole, and not split into two lines.
        {"byte order mark and a line of 1025 characters", bom + firstLineOf(1025) + "\r\n", 0, 0,
         "", 1, tooLong},
        {"byte order mark and a line of 2050 characters", bom + firstLineOf(2050) + "\n", 0, 0, "",
         1, tooLong},
        {"CR alone after a line too long", firstLineOf(1100) + "\r 2\t 6\r", 0, 0, "", 1, tooLong},
        {"past 65535 lines", numberedLines(65536), 65535, 1, QStringList(65535, "7").join('/'),
         65536, "mehr als 65535 Messungen, Lesen abgebrochen"},
    };
}
