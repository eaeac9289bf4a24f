/*
 * Turns a logger's raw counts into named, calibrated channel values and keeps each logger's set-up
 * in one JSON file. Text from the file passes decode() and decodeChannel(), which start from the
 * defaults, lay the given fields over them and have channelProblem() judge each result; encode()
 * writes the same shape back. Store holds nothing but its folder, so load() reads the disk anew at
 * each call. update() joins the two ways under a lock file: load, edit one logger's set-up, save.
 * calibrated() carries the arithmetic for both the checks and the display, and relies on two
 * differing raw counts.
 */
#include "channels.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <cmath>

namespace channels {

namespace {

// The lock is a file of its own beside the data, because save() puts a new file in the place of
// this one.
constexpr const char* FileName = "channels.json";
constexpr const char* LockName = "channels.lock";
// As long as a program may hold the set-up's lock before another gives up.
constexpr int LockWaitMs = 2000;

// Catches tabs, line breaks and other control characters; signs such as "°" pass, and an empty
// text has none.
bool hasControl(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

// The shortest text that reads back as the same double, "." as its point.
QString numberText(double value) {
    // QString::number ignores the user's locale. A decimal comma here would collide with the comma
    // that parsePoints() splits at.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> numberFrom(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Texts such as "inf" and "nan" convert with ok set, so the finite test has to stand beside
    // it.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// index counts from 0, the key from 1: index 0 is "K1". Writing and reading both take their keys
// from here, so they cannot drift apart.
QString channelKey(int index) {
    return QStringLiteral("K%1").arg(index + 1);
}

// Writes fields that equal their defaults too, so an untouched channel has "points"
// [[0,0],[255,255]]. Nothing is checked here; that is channelProblem()'s part.
QJsonObject encodeChannel(const Channel& c) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), c.name);
    o.insert(QStringLiteral("unit"), c.unit);
    o.insert(QStringLiteral("points"),
             QJsonArray{QJsonArray{c.calibration.rawA, c.calibration.valueA},
                        QJsonArray{c.calibration.rawB, c.calibration.valueB}});
    o.insert(QStringLiteral("decimals"), c.decimals);
    return o;
}

// A field left out keeps the default, as a hand-written file may leave out
// what it does not change; a field of the wrong kind refuses the file.
std::optional<Channel> decodeChannel(const QJsonValue& value, int number, QString* error) {
    Channel c = defaultChannel(number);
    if (!value.isObject()) {
        *error = QStringLiteral("K%1 ist kein Objekt").arg(number);
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    // True means "go on", for a field left out as well as one read; only false comes with *error
    // filled in.
    const auto text = [&](const char* key, QString* into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            return true;
        }
        if (!v.isString()) {
            *error = QStringLiteral("K%1: „%2“ ist kein Text").arg(number).arg(QLatin1String(key));
            return false;
        }
        *into = v.toString();
        return true;
    };
    if (!text("name", &c.name) || !text("unit", &c.unit)) {
        return std::nullopt;
    }
    const QJsonValue points = o.value(QStringLiteral("points"));
    if (!points.isUndefined()) {
        // toArray() gives an empty array for any other kind of value, so this may run before
        // isArray() is asked below.
        const QJsonArray pair = points.toArray();
        // Writes straight into the channel. Should the second point fail after the first was
        // stored, the half-changed channel is dropped with the nullopt.
        const auto point = [&pair](int i, double* raw, double* v) {
            const QJsonArray p = pair.at(i).toArray();
            if (p.size() != 2 || !p.at(0).isDouble() || !p.at(1).isDouble()) {
                return false;
            }
            *raw = p.at(0).toDouble();
            *v = p.at(1).toDouble();
            return true;
        };
        if (!points.isArray() || pair.size() != 2 ||
            !point(0, &c.calibration.rawA, &c.calibration.valueA) ||
            !point(1, &c.calibration.rawB, &c.calibration.valueB)) {
            *error = QStringLiteral("K%1: „points“ sind nicht zwei Punkte [roh, Wert]").arg(number);
            return std::nullopt;
        }
    }
    const QJsonValue decimals = o.value(QStringLiteral("decimals"));
    if (!decimals.isUndefined()) {
        // JSON knows only one kind of number: 2 and 2.0 both pass as 2, while 2.5 fails the
        // floor() comparison. The range is checked before the cast to int below.
        const double d = decimals.toDouble(-1);
        if (!decimals.isDouble() || d != std::floor(d) || d < 0 || d > MaxDecimals) {
            *error = QStringLiteral("K%1: „decimals“ ist keine ganze Zahl von 0 bis %2")
                         .arg(number)
                         .arg(MaxDecimals);
            return std::nullopt;
        }
        c.decimals = static_cast<int>(d);
    }
    // Judged once all fields are in place, since well-formed parts can still make no usable
    // channel: [[5,0],[5,10]] has the right shape but only one raw count.
    if (const auto problem = channelProblem(c)) {
        *error = QStringLiteral("K%1: %2").arg(number).arg(*problem);
        return std::nullopt;
    }
    return c;
}

}  // namespace

Channel defaultChannel(int number) {
    Channel c;
    c.name = QStringLiteral("K%1").arg(number);
    return c;
}

Setup defaultSetup() {
    Setup s;
    for (int i = 0; i < ChannelCount; ++i) {
        s.channels[static_cast<std::size_t>(i)] = defaultChannel(i + 1);
    }
    return s;
}

std::optional<QString> calibrationProblem(const Calibration& c) {
    // Comes first because NaN differs from everything, itself included, and would slip through the
    // rawA == rawB test below.
    if (!std::isfinite(c.rawA) || !std::isfinite(c.valueA) || !std::isfinite(c.rawB) ||
        !std::isfinite(c.valueB)) {
        return QStringLiteral("ein Punkt der Kalibrierung ist keine endliche Zahl");
    }
    // Must precede the calls of calibrated(), which divides by this difference.
    if (c.rawA == c.rawB) {
        return QStringLiteral(
            "die Kalibrierung braucht zwei verschiedene Rohwerte, ein Punkt ergibt keine Gerade");
    }
    // Points far apart in value but close in raw counts can overflow what a
    // double holds within the counts the logger gives.
    if (!std::isfinite(calibrated(c, 0)) || !std::isfinite(calibrated(c, MaxRaw))) {
        // A straight line is at its extremes at the ends of the range, so testing 0 and MaxRaw
        // covers the counts between. With 0:-1e308,1:1e308 the difference of the values alone
        // overflows.
        return QStringLiteral("die Kalibrierung ergibt Werte jenseits jeder darstellbaren Zahl");
    }
    return std::nullopt;
}

// Reports the first problem found, the calibration's before the rest. An empty unit is allowed, an
// empty name is not.
std::optional<QString> channelProblem(const Channel& c) {
    if (const auto problem = calibrationProblem(c.calibration)) {
        return problem;
    }
    if (c.decimals < 0 || c.decimals > MaxDecimals) {
        return QStringLiteral("die Nachkommastellen sind %1, erlaubt sind 0 bis %2")
            .arg(c.decimals)
            .arg(MaxDecimals);
    }
    // A name of blanks alone counts as empty; blanks around a real name are left in it.
    if (c.name.trimmed().isEmpty()) {
        return QStringLiteral("der Name ist leer");
    }
    if (hasControl(c.name) || hasControl(c.unit)) {
        return QStringLiteral("Name und Einheit dürfen keine Steuerzeichen enthalten");
    }
    return std::nullopt;
}

// Needs rawA != rawB, which calibrationProblem() checks. Multiplying before dividing spares a
// rounded slope: with 0:-20,255:80, count 51 gives -20 + 51 * 100 / 255 = 0. Counts outside the
// two points are not clamped.
double calibrated(const Calibration& c, double raw) {
    return c.valueA + (raw - c.rawA) * (c.valueB - c.valueA) / (c.rawB - c.rawA);
}

QString valueText(const Channel& channel, int raw) {
    QString text = QString::number(calibrated(channel.calibration, raw), 'f', channel.decimals);
    // -0.004 with two decimals is "-0.00": a sign on a zero the operator
    // would read as below zero.
    if (text.startsWith(QLatin1Char('-'))) {
        // Decided on the rounded text, not the value: "-0.00" holds no digit but 0 and loses its
        // sign, "-0.05" keeps it.
        bool zero = true;
        for (const QChar c : text) {
            if (c.isDigit() && c != QLatin1Char('0')) {
                zero = false;
            }
        }
        if (zero) {
            text.remove(0, 1);
        }
    }
    return text;
}

QString columnTitle(const Channel& channel) {
    // Both texts go into one arg() call; with chained calls a "%2" inside the name would be
    // replaced by the unit.
    return channel.unit.isEmpty() ? channel.name
                                  : QStringLiteral("%1 [%2]").arg(channel.name, channel.unit);
}

QString pointsText(const Calibration& c) {
    return QStringLiteral("%1:%2,%3:%4")
        .arg(numberText(c.rawA), numberText(c.valueA), numberText(c.rawB), numberText(c.valueB));
}

// Checks the form only: "5:0,5:1" is parsed, and calibrationProblem() has to refuse it.
std::optional<Calibration> parsePoints(const QString& text) {
    const QStringList points = text.split(QLatin1Char(','));
    // split() keeps empty parts, so a trailing comma makes three and is refused.
    if (points.size() != 2) {
        return std::nullopt;
    }
    double numbers[4];
    for (int p = 0; p < 2; ++p) {
        const QStringList parts = points[p].split(QLatin1Char(':'));
        if (parts.size() != 2) {
            return std::nullopt;
        }
        for (int i = 0; i < 2; ++i) {
            const auto n = numberFrom(parts[i]);
            if (!n) {
                return std::nullopt;
            }
            // The order is that of Calibration's fields: p = 1, i = 0 lands in slot 2, rawB.
            numbers[p * 2 + i] = *n;
        }
    }
    return Calibration{numbers[0], numbers[1], numbers[2], numbers[3]};
}

Store::Store(const QString& folder) : folder_(folder) {}

QString Store::fileName() const {
    return folder_ + QLatin1Char('/') + QLatin1String(FileName);
}

QByteArray Store::encode(const QMap<QString, Setup>& loggers) {
    QJsonObject all;
    for (auto l = loggers.cbegin(); l != loggers.cend(); ++l) {
        QJsonObject logger;
        for (int i = 0; i < ChannelCount; ++i) {
            logger.insert(channelKey(i), encodeChannel(l->channels[static_cast<std::size_t>(i)]));
        }
        all.insert(l.key(), logger);
    }
    QJsonObject top;
    top.insert(QStringLiteral("loggers"), all);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<QMap<QString, Setup>> Store::decode(const QByteArray& text, QString* error) {
    // Collects decodeChannel()'s message, so that the logger's key can be put in front of it.
    QString why;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The line, so that a hand edit that went wrong can be found.
        const int line = static_cast<int>(text.left(parseError.offset).count('\n')) + 1;
        *error = QStringLiteral("kein gültiges JSON in Zeile %1: %2")
                     .arg(line)
                     .arg(parseError.errorString());
        return std::nullopt;
    }
    // object() is empty when the document is an array, so value() is merely undefined then and the
    // test below refuses it.
    const QJsonValue loggers = document.object().value(QStringLiteral("loggers"));
    if (!document.isObject() || !loggers.isObject()) {
        *error = QStringLiteral("kein Objekt „loggers“");
        return std::nullopt;
    }
    QMap<QString, Setup> out;
    const QJsonObject all = loggers.toObject();
    for (auto l = all.constBegin(); l != all.constEnd(); ++l) {
        if (!l.value().isObject()) {
            *error = QStringLiteral("%1: kein Objekt").arg(l.key());
            return std::nullopt;
        }
        const QJsonObject logger = l.value().toObject();
        // Channels the file leaves out stay at their defaults: a logger with only "K3" still gets
        // all four.
        Setup setup = defaultSetup();
        for (auto c = logger.constBegin(); c != logger.constEnd(); ++c) {
            int index = -1;
            for (int i = 0; i < ChannelCount; ++i) {
                if (c.key() == channelKey(i)) {
                    index = i;
                }
            }
            // A key passed over, such as "K5", would vanish at the next update(), which writes
            // back only what was decoded.
            if (index < 0) {
                *error = QStringLiteral("%1: unbekannter Kanal „%2“").arg(l.key(), c.key());
                return std::nullopt;
            }
            const auto channel = decodeChannel(c.value(), index + 1, &why);
            if (!channel) {
                *error = QStringLiteral("%1: %2").arg(l.key(), why);
                return std::nullopt;
            }
            setup.channels[static_cast<std::size_t>(index)] = *channel;
        }
        out.insert(l.key(), setup);
    }
    return out;
}

Store::Contents Store::load() const {
    Contents c;
    QFile file(fileName());
    // Only a missing file counts as "nothing set up"; an empty one goes on to decode() and is
    // refused there.
    if (!file.exists()) {
        return c;
    }
    // A FIFO there would hold every program that reads the set-up.
    if (!QFileInfo(fileName()).isFile()) {
        c.error = QStringLiteral("%1: keine reguläre Datei").arg(fileName());
        return c;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        c.error = QStringLiteral("%1: %2").arg(fileName(), file.errorString());
        return c;
    }
    const QByteArray text = file.readAll();
    // readAll() returns what it got even when reading failed, so the error has to be asked for
    // separately.
    if (file.error() != QFileDevice::NoError) {
        c.error = QStringLiteral("%1: %2").arg(fileName(), file.errorString());
        return c;
    }
    QString why;
    if (const auto loggers = decode(text, &why)) {
        c.loggers = *loggers;
    } else {
        c.error = QStringLiteral("%1: %2").arg(fileName(), why);
    }
    return c;
}

Setup Store::setupFor(const QString& deviceKey, QString* error) const {
    const Contents c = load();
    if (error) {
        *error = c.error;
    }
    // After a refused file the map is empty, so this gives the default and only `error` tells the
    // two cases apart.
    return c.loggers.value(deviceKey, defaultSetup());
}

// Takes no lock and replaces the set-ups of all loggers with the map given. To change one logger
// beside other programs, go through update().
QString Store::save(const QMap<QString, Setup>& loggers) const {
    if (!QDir().mkpath(folder_)) {
        return QStringLiteral("%1: Ordner lässt sich nicht anlegen").arg(folder_);
    }
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1: %2").arg(fileName(), file.errorString());
    }
    const QByteArray text = encode(loggers);
    // commit() may succeed after a final flush that did not: check it.
    if (file.write(text) != text.size() || !file.flush()) {
        // Fetched before cancelWriting(), which sets an error of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1: %2").arg(fileName(), why);
    }
    if (!file.commit()) {
        return QStringLiteral("%1: %2").arg(fileName(), file.errorString());
    }
    return QString();
}

QString Store::update(const QString& deviceKey,
                      const std::function<std::optional<QString>(Setup&)>& edit,
                      bool* refused) const {
    // Cleared before anything can fail, so an early return for the folder, lock or file does not
    // read as a refusal by `edit`.
    if (refused) {
        *refused = false;
    }
    // The lock file lies in this folder too, so the folder has to exist before the lock is tried.
    if (!QDir().mkpath(folder_)) {
        return QStringLiteral("%1: Ordner lässt sich nicht anlegen").arg(folder_);
    }
    // Read, change and replace under one lock: two programs that each read
    // the file before the other replaced it would lose one change.
    QLockFile lock(folder_ + QLatin1Char('/') + QLatin1String(LockName));
    // Tried every few milliseconds: the lock's own wait grows its pauses,
    // and a dozen programs at once would give up before their turn.
    const QDeadlineTimer deadline(LockWaitMs);
    // Only a lock held by another is worth waiting for; an error such as a missing permission ends
    // the loop at once.
    while (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError &&
           !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    if (!lock.isLocked()) {
        return lock.error() == QLockFile::LockFailedError
                   ? QStringLiteral("%1: von einem anderen Programm gesperrt").arg(fileName())
                   : QStringLiteral("%1: Sperre lässt sich nicht anlegen").arg(fileName());
    }
    // Read only once the lock is held. A refused file ends the call before `edit` runs, so save()
    // cannot overwrite it with the empty map load() gives then.
    Contents contents = load();
    if (!contents.error.isEmpty()) {
        return contents.error;
    }
    Setup setup = contents.loggers.value(deviceKey, defaultSetup());
    // Works on a copy while the lock is held: a refusal leaves nothing to undo, but a slow `edit`
    // uses up the time other programs are willing to wait.
    if (const auto why = edit(setup)) {
        if (refused) {
            *refused = true;
        }
        return *why;
    }
    contents.loggers.insert(deviceKey, setup);
    // save() finishes before `lock` is destroyed at the end of the scope, so the new file is in
    // place when the next program gets its turn.
    return save(contents.loggers);
}

}  // namespace channels
