#pragma once

// What the logger's counts mean: per logger, per channel K1 to K4, a name,
// a unit, a two-point calibration and how many decimals to show. The data
// file keeps the raw counts 0..255 only; everything here is applied on the
// way out (export, viewer, report) and never written back into it.
//
// The set-up is one file per user, a lab can copy it to another PC: one
// JSON object per logger, under the logger's journal key. The file is
// replaced whole (a temporary file renamed over it), so that a program that
// reads it meanwhile sees the old set-up or the new, never half of one; a
// file that cannot be read is refused with why, never silently replaced.

#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace channels {

constexpr int ChannelCount = 4;
constexpr int MaxDecimals = 6;
constexpr int MaxRaw = 255;

// Raw count rawA reads as valueA, rawB as valueB, and every count in
// between and beyond on the straight line through both.
struct Calibration {
    double rawA = 0;
    double valueA = 0;
    double rawB = 255;
    double valueB = 255;

    bool operator==(const Calibration& o) const {
        return rawA == o.rawA && valueA == o.valueA && rawB == o.rawB && valueB == o.valueB;
    }
};

// The identity: the raw count as it is.
constexpr Calibration Raw{};

struct Channel {
    QString name;  // "K1" … until named
    QString unit;  // empty: none
    Calibration calibration = Raw;
    int decimals = 0;

    bool operator==(const Channel& o) const {
        return name == o.name && unit == o.unit && calibration == o.calibration &&
               decimals == o.decimals;
    }
};

// One logger's four channels; channels[0] is K1.
struct Setup {
    std::array<Channel, ChannelCount> channels;

    bool operator==(const Setup& o) const { return channels == o.channels; }
};

// What a channel is until it is set up: "K<number>", no unit, its raw
// counts, no decimals. number is 1..4.
Channel defaultChannel(int number);
Setup defaultSetup();

// Why a calibration cannot be used, or nullopt: a single raw point (rawA ==
// rawB) gives no line, and a value that is not a finite number none either.
std::optional<QString> calibrationProblem(const Calibration& calibration);

// Why a channel cannot be kept as it is, or nullopt: its calibration, its
// decimals outside 0..6, an empty name, a control character in name or unit.
std::optional<QString> channelProblem(const Channel& channel);

// valueA + (raw - rawA) * (valueB - valueA) / (rawB - rawA). A slope below
// zero is fine: a sensor whose count falls as its quantity rises.
double calibrated(const Calibration& calibration, double raw);

// The calibrated value of `raw` with the channel's decimals, "." as the
// decimal point, no thousands separators, "-" before a negative value and
// never "-0" (which a rounded small negative value would otherwise give).
QString valueText(const Channel& channel, int raw);

// "Temperatur [°C]"; the name alone where there is no unit.
QString columnTitle(const Channel& channel);

// The points as `qx736-cli channels --points` takes them: "0:-20,255:80";
// and back, nullopt for a text that is not two such points.
QString pointsText(const Calibration& calibration);
std::optional<Calibration> parsePoints(const QString& text);

// $XDG_CONFIG_HOME/qx736 (by default ~/.config/qx736), on Windows
// %LOCALAPPDATA%\qx736. A relative XDG_CONFIG_HOME is ignored, as the base
// directory rules say.
QString defaultFolder();

// The set-up file of every logger of this user.
class Store {
  public:
    explicit Store(const QString& folder = defaultFolder());

    QString folder() const { return folder_; }
    // channels.json in folder().
    QString fileName() const;

    struct Contents {
        // By the logger's journal key (journal::deviceKey).
        QMap<QString, Setup> loggers;
        // Why the file was refused: it exists but could not be read, or what
        // it holds is not a set-up. Empty for a file that is not there,
        // which is no error: nothing is set up.
        QString error;
    };
    Contents load() const;

    // One logger's set-up: defaultSetup() where the file has none; `error`
    // receives why the file was refused (the set-up is then the default).
    Setup setupFor(const QString& deviceKey, QString* error = nullptr) const;

    // Writes every logger's set-up; empty when it is in the file, else why
    // not. The file is replaced only when the whole new one is on disk.
    QString save(const QMap<QString, Setup>& loggers) const;

    // Changes one logger's set-up by `edit` and saves the file, with the
    // file locked from reading to replacing, so that programs changing set-
    // ups at once each keep their change. `edit` gets the set-up as the file
    // now holds it and returns why it refuses, or nothing; the error is
    // empty when the change is in the file. `refused`, where given, tells
    // whether it was `edit` that said no. A file that cannot be read is
    // left as it is.
    QString update(const QString& deviceKey,
                   const std::function<std::optional<QString>(Setup&)>& edit,
                   bool* refused = nullptr) const;

    // One file's text, and back; `error` receives why a text is refused.
    static QByteArray encode(const QMap<QString, Setup>& loggers);
    static std::optional<QMap<QString, Setup>> decode(const QByteArray& text, QString* error);

  private:
    QString folder_;
};

}  // namespace channels
