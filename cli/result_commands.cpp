/*
 * Shows or changes a logger's channel set-up, turns a data file into a table, and checks a data
 * file against the journal. ResultOptions gives the parser each command's options and read() turns
 * what was parsed into an Invocation; runResult() then picks the handler, which relies on what
 * read() has already checked, such as a channel between 1 and 4. The handlers keep no state in
 * memory between them: what they share are the journal and the channel set-up store. Results go to
 * standard output or the named file, notes and errors to standard error, and each handler returns
 * the exit status.
 */
#include "result_commands.h"

#include "channels.h"
#include "command_words.h"
#include "connection.h"
#include "data_file.h"
#include "export.h"
#include "journal.h"
#include "messages.h"
#include "recording.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace cli {

namespace {

namespace words = messages::resultFiles;

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void tell(const QString& line) {
    print(stderr, QStringLiteral("qx736-cli: ") + line + QLatin1Char('\n'));
}

// An answer on standard output: one it does not take (a full disk, a closed
// pipe) is no success, as for a help.
int answer(const QString& text) {
    return messages::printAnswer(QStringLiteral("qx736-cli"), Done, text, QString());
}

// The one value of an option given at most once.
std::optional<QString> single(const QCommandLineParser& parser, const QCommandLineOption& option,
                              QString* error) {
    // Only the first problem is kept in `error`, so a later option never replaces the message. A
    // repeated option still yields its first value: a caller has to look at `error` before it acts
    // on what was returned.
    const QStringList values = parser.values(option);
    if (values.size() > 1 && error->isEmpty()) {
        *error = QStringLiteral("--%1 mehr als einmal angegeben").arg(option.names().last());
    }
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return values.first();
}

// The channels' set-up of the device -p names, or COM1's: the same key as
// the journal's, so that a logger keeps its set-up under all its names.
QString loggerKey(const Invocation& run) {
    // Of the request only the port matters here; its trace and data file stay empty.
    return journal::deviceKey(procedures::requestedDevice({run.port, QString(), QString()}));
}

// Used both for the listing and for the answer to a change, so a script reads one format: five
// fields set apart by tabs, with the channel counted from 1.
QString channelLine(int number, const channels::Channel& c) {
    return QStringLiteral("K%1\t%2\t%3\t%4\t%5\n")
        .arg(number)
        .arg(c.name, c.unit, channels::pointsText(c.calibration))
        .arg(c.decimals);
}

int showOrSetChannels(const Invocation& run) {
    const QString key = loggerKey(run);
    const channels::Store store;
    const channels::Store::Contents contents = store.load();
    if (!contents.error.isEmpty()) {
        // Replacing it would lose every other logger's set-up in it.
        tell(words::setupRefused(contents.error));
        return NotRead;
    }
    // A logger without an entry gets the default set-up; showing it stores nothing.
    channels::Setup setup = contents.loggers.value(key, channels::defaultSetup());
    // 0 stands for no channel named, and read() has refused change options without one, so no
    // change is dropped here. A channel named without options takes the path below with nothing
    // altered, and its line is the answer.
    if (run.channel == 0) {
        QString text;
        for (int c = 0; c < channels::ChannelCount; ++c) {
            text += channelLine(c + 1, setup.channels[static_cast<std::size_t>(c)]);
        }
        return answer(text);
    }
    // The change is made to the set-up as the file holds it when locked,
    // so that another program's change since is kept.
    channels::Channel changed;
    bool refused = false;
    const QString error = store.update(
        key,
        [&run, &changed](channels::Setup& now) -> std::optional<QString> {
            // The command line counts channels from 1, the array from 0: K4 is index 3.
            channels::Channel& c = now.channels[static_cast<std::size_t>(run.channel - 1)];
            if (run.name) {
                c.name = *run.name;
            }
            if (run.unit) {
                c.unit = *run.unit;
            }
            // The four numbers lie in the order read() stored them: raw value and value of the
            // first point, then of the second. 0:-20,255:80 arrives as 0, -20, 255, 80.
            if (run.points) {
                const auto& p = *run.points;
                c.calibration = channels::Calibration{p[0], p[1], p[2], p[3]};
            }
            if (run.decimals) {
                c.decimals = *run.decimals;
            }
            // Copied out for the answer after the update; a refused change is copied too, but the
            // function returns before printing it.
            changed = c;
            return channels::channelProblem(c);
        },
        &refused);
    // Has to come before the test of `error`, which carries the text in both cases: a value that
    // channelProblem() objects to is a usage error, while a set-up that could not be saved is a
    // file not written.
    if (refused) {
        tell(QStringLiteral("channels: K%1: %2").arg(run.channel).arg(error));
        return UsageError;
    }
    if (!error.isEmpty()) {
        tell(words::setupNotSaved(error));
        return FileNotWritten;
    }
    return run.quiet ? Done : answer(channelLine(run.channel, changed));
}

struct DataFile {
    QByteArray bytes;
    datafile::Result parsed;
};

// The data file, read once: what is matched against the journal is what is
// then exported.
std::optional<DataFile> readDataFile(const QString& name) {
    const QFileInfo info(name);
    // A folder or a pipe is turned away here; a name that does not exist passes, and open() below
    // supplies the reason.
    if (info.exists() && !info.isFile()) {
        tell(words::dataFileUnreadable(name, QStringLiteral("keine reguläre Datei")));
        return std::nullopt;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(words::dataFileUnreadable(name, file.errorString()));
        return std::nullopt;
    }
    DataFile d;
    d.bytes = file.readAll();
    // readAll() has no way to report an error and may return only part of the file, so the error
    // state is asked before the bytes are parsed.
    if (file.error() != QFileDevice::NoError) {
        tell(words::dataFileUnreadable(name, file.errorString()));
        return std::nullopt;
    }
    d.parsed = datafile::parse(d.bytes);
    if (!d.parsed.ok()) {
        tell(words::dataFileBad(name, d.parsed.badLine, d.parsed.problem));
        return std::nullopt;
    }
    return d;
}

// Empty when `bytes` are all in `name`, else why not. A file is replaced
// only once the whole table is on disk; what is not a regular file (a pipe,
// /dev/stdout, /dev/full) is written as it is, since renaming over it would
// replace the device.
QString writeOut(const QString& name, const QByteArray& bytes) {
    const QFileInfo info(name);
    if (info.exists() && !info.isFile()) {
        QFile file(name);
        // Unbuffered, so that a device that takes no more fails the write itself and not some
        // later flush.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return file.errorString();
        }
        if (file.write(bytes) != bytes.size()) {
            return file.errorString();
        }
        file.close();
        return file.error() == QFileDevice::NoError ? QString() : file.errorString();
    }
    // Writes to a temporary file that commit() renames into place; on every return before that, an
    // existing file of this name keeps its content.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // commit() may succeed after a final flush that did not: check it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is fetched first, because cancelWriting() sets an error of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    return file.commit() ? QString() : file.errorString();
}

// Standard output is binary on every system by now (main fills the
// standard descriptors first): the lines' CR LF reach it as they are.
QString writeToStandardOutput(const QByteArray& bytes) {
    // Cleared so that an error left from an earlier call is not reported as this one's; where the
    // library sets none, EIO stands in. The flush belongs to the test, since fwrite() may merely
    // have filled the buffer.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
        return qt_error_string(errno != 0 ? errno : EIO);
    }
    return QString();
}

bool sameFile(const QString& a, const QString& b) {
    // The canonical path resolves links and relative parts, so daten.txt and ./daten.txt compare
    // equal. It is empty for a file that does not exist: an output yet to be created is never
    // taken for the data file, and two missing files do not count as the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

int exportFile(const Invocation& run) {
    const bool toStandardOutput =
        run.exportOutput.isEmpty() || run.exportOutput == QLatin1String("-");
    // Nothing here writes the data file.
    if (!toStandardOutput && sameFile(run.exportOutput, run.dataFile)) {
        tell(words::exportOntoDataFile(run.dataFile));
        return UsageError;
    }
    const auto data = readDataFile(run.dataFile);
    if (!data) {
        return NotRead;
    }
    // Identified by the bytes already in memory, not by reading the file again. Without a matching
    // recording the export still goes ahead, with the default set-up.
    const results::Identity id = results::identify(run.dataFile, data->bytes, journal::Journal());
    channels::Setup setup = channels::defaultSetup();
    if (id.recording) {
        QString error;
        setup = channels::Store().setupFor(id.recording->device, &error);
        if (!error.isEmpty()) {
            // Values in the wrong units would be worse than none.
            tell(words::setupRefused(error));
            return NotRead;
        }
    }
    // These are notes, not failures: they leave the exit status alone, and they go to standard
    // error so that a table on standard output holds nothing else.
    if (!run.quiet) {
        if (id.journalProblem) {
            tell(messages::journalProblem(id.journalProblem));
        }
        if (!id.recording) {
            tell(words::exportUnknown(run.dataFile));
        } else if (!id.recording->started.isValid()) {
            tell(words::exportStartUnknown(run.dataFile));
        }
    }
    const results::Format format = run.excel ? results::Format::Excel : results::Format::Csv;
    const results::Table table =
        results::exportTable(data->parsed.recording.columns, data->parsed.recording.measurements,
                             id.recording, setup, format);
    const QByteArray text = results::exportText(table, format);
    // Both writers return an empty text for success, so one test serves for either.
    const QString error =
        toStandardOutput ? writeToStandardOutput(text) : writeOut(run.exportOutput, text);
    if (!error.isEmpty()) {
        tell(words::exportNotWritten(
            toStandardOutput ? messages::commandLine::standardOutput() : run.exportOutput, error));
        return FileNotWritten;
    }
    return Done;
}

int verify(const Invocation& run) {
    const results::Identity id = results::identify(run.dataFile, journal::Journal());
    if (!id.fileError.isEmpty()) {
        tell(words::dataFileUnreadable(run.dataFile, id.fileError));
        return NotRead;
    }
    // Tested before the recording: a journal with a problem cannot vouch for the file, which is a
    // different outcome from a data file that could not be read. The reason is told even with
    // quiet.
    if (id.journalProblem) {
        tell(words::journalUnreadable(run.dataFile, messages::journalProblem(id.journalProblem)));
        return NotVouched;
    }
    if (id.recording) {
        if (run.quiet) {
            return Done;
        }
        return answer(words::verified(run.dataFile, results::isoTime(id.recording->read),
                                      id.recording->device, id.recording->measurements,
                                      journal::channelsText(id.recording->channels)) +
                      QLatin1Char('\n'));
    }
    // Tells apart a journal entry of the same name with other content from content the journal
    // does not know; the exit status is the same.
    if (id.sameNameOther) {
        tell(words::otherContent(run.dataFile, results::isoTime(id.sameNameOther->read),
                                 id.sameNameOther->device, id.sameNameOther->sha256));
    } else {
        tell(words::contentUnknown(run.dataFile, id.content.sha256, id.content.size));
    }
    return NotVouched;
}

}  // namespace

// run() sends these commands to runResult() before it looks at a port. A command added here needs
// a case there too, or it ends as a usage error.
bool isResultCommand(Command command) {
    return command == Command::Channels || command == Command::Export || command == Command::Verify;
}

void ResultOptions::addTo(Command command, QCommandLineParser& parser) const {
    if (command == Command::Channels) {
        parser.addOptions({name, unit, points, decimals});
    } else if (command == Command::Export) {
        parser.addOptions({format, output});
    }
}

// `run` may be partly filled when an error comes back, so it is only to be used if the returned
// text is empty.
QString ResultOptions::read(Command command, const QCommandLineParser& parser,
                            Invocation& run) const {
    const QStringList given = parser.positionalArguments();
    const QString commandText = commandName(command);
    QString error;
    if (command == Command::Channels) {
        if (given.size() > 1) {
            return QStringLiteral("channels: unerwartetes Argument '%1'").arg(given[1]);
        }
        if (!given.isEmpty()) {
            // Exactly one digit from 1 to 4 after the letter: k3 gives 3, while K0, K5 and K12 are
            // refused. This is what keeps the array index in showOrSetChannels() in range.
            static const QRegularExpression channel(QStringLiteral("^[Kk]([1-4])$"));
            const QRegularExpressionMatch m = channel.match(given.first());
            if (!m.hasMatch()) {
                return QStringLiteral("channels: Kanal K1, K2, K3 oder K4, nicht '%1'")
                    .arg(given.first());
            }
            run.channel = m.captured(1).toInt();
        }
        run.name = single(parser, name, &error);
        run.unit = single(parser, unit, &error);
        if (const auto text = single(parser, points, &error)) {
            if (const auto c = channels::parsePoints(*text)) {
                run.points = std::array<double, 4>{c->rawA, c->valueA, c->rawB, c->valueB};
            } else if (error.isEmpty()) {
                error = QStringLiteral(
                            "--points nimmt zwei Punkte Rohwert:Wert, durch ein Komma getrennt, "
                            "mit \".\" als Dezimalpunkt (etwa 0:-20,255:80), nicht '%1'")
                            .arg(*text);
            }
        }
        if (const auto text = single(parser, decimals, &error)) {
            static const QRegularExpression digit(QStringLiteral("^[0-6]$"));
            if (digit.match(*text).hasMatch()) {
                run.decimals = text->toInt();
            } else if (error.isEmpty()) {
                error = QStringLiteral("--decimals nimmt 0 bis 6 Nachkommastellen, nicht '%1'")
                            .arg(*text);
            }
        }
        // Asks whether an option was given, not whether it holds text: --name with an empty value
        // counts as a change too.
        const bool changes = run.name || run.unit || run.points || run.decimals;
        if (changes && run.channel == 0 && error.isEmpty()) {
            error = QStringLiteral(
                "channels: --name, --unit, --points und --decimals brauchen einen Kanal, "
                "etwa: channels K1 --name Temperatur");
        }
        return error;
    }
    if (given.isEmpty()) {
        return QStringLiteral("%1: keine Datendatei angegeben").arg(commandText);
    }
    if (given.size() > 1) {
        return QStringLiteral("%1: unerwartetes Argument '%2'").arg(commandText, given[1]);
    }
    run.dataFile = given.first();
    if (command == Command::Export) {
        if (const auto f = single(parser, format, &error)) {
            if (*f == QLatin1String("excel")) {
                run.excel = true;
            } else if (*f != QLatin1String("csv") && error.isEmpty()) {
                error = QStringLiteral("--format nimmt csv oder excel, nicht '%1'").arg(*f);
            }
        }
        if (const auto o = single(parser, output, &error)) {
            // An empty name must not get through, because exportFile() takes an empty output for
            // standard output.
            if (o->isEmpty() && error.isEmpty()) {
                error = QStringLiteral("--output braucht einen Wert, keinen leeren");
            }
            run.exportOutput = *o;
        }
    }
    return error;
}

int runResult(const Invocation& invocation) {
    switch (invocation.command) {
        case Command::Channels:
            return showOrSetChannels(invocation);
        case Command::Export:
            return exportFile(invocation);
        case Command::Verify:
            return verify(invocation);
        default:
            break;
    }
    return UsageError;
}

}  // namespace cli
