#pragma once

// The one-page report of a data file, as a lab hands it in: the curves in
// their units against the time, each channel's name, unit, calibration and
// figures, the recording as the journal knows it, and the file's name, size
// and SHA-256 with whether the journal vouches for its content. Written as
// a PDF whose words are text, so that the hash can be selected and copied
// and a reader can search the page. The viewer (Ctrl+R) and
// qx736-cli report both write it through here; it needs an application
// object with a GUI (an offscreen one will do) for its fonts and the plot.

#include "channels.h"
#include "data_file.h"
#include "recording.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct Loaded;

namespace report {

// Everything the page shows.
struct Input {
    QString fileName;  // as given, shown as given
    datafile::Recording data;
    results::Identity identity;
    // The set-up of the logger that recorded it; the default where the
    // recording or its logger's set-up is not known.
    channels::Setup setup;
    // Why the set-up file could not be read (the channels are then raw).
    QString setupError;
    // When the report is made, shown at its head.
    QDateTime made = QDateTime::currentDateTime();
};

// The data file read, identified by its content through the journal, and
// its logger's set-up. Nothing when the file cannot be read or is no data
// file; `error` then says why, as the viewer would.
std::optional<Input> gather(const QString& dataFile, QString* error);

// The same from what the viewer has read and shows.
std::optional<Input> fromLoaded(const QString& dataFile, const ::Loaded& loaded, QString* error);

// One channel's figures in its unit: the lowest and highest value with the
// measurement each first occurs in, and the mean.
struct Figures {
    double min = 0;
    int minAt = 0;  // 1-based; 0 for no samples
    double max = 0;
    int maxAt = 0;
    double mean = 0;
};
Figures figuresOf(const QVector<quint8>& samples, const channels::Channel& channel);

// The channel of each column: the recording's ticked channels where it is
// known, else K1, K2, … as the columns stand.
QList<int> channelsOf(const Input& input);

// Writes the page to `pdfName`, replacing a file there only once the whole
// page is written; false with `error` set when it could not.
bool write(const Input& input, const QString& pdfName, QString* error);

// The report's name beside its data file: Daten.txt gives Daten.pdf.
QString defaultName(const QString& dataFile);

}  // namespace report
