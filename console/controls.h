#pragma once

// The window's controls, by the names the operator's procedures use. The
// handlers take this and nothing else: everything they need, they read here
// when they run. window_layout builds them; the window only wires them.

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The unit the window was drawn in: 1/1440 inch, so 15 to a pixel at 96
// pixels per inch, which is how they are mapped to pixels here.
constexpr int TwipsPerInch = 1440;
constexpr int TwipsPerPixel = TwipsPerInch / 96;

// The controls keep their old names (Text1, Command1, …): documentation and tests find them so.
struct Controls {
    QLineEdit* Text2 = nullptr;            // number of measurements to record
    QLabel* Label2 = nullptr;              // "Messungen", the caption of Text2
    QCheckBox* Check1 = nullptr;           // "K1": channel 1 is sampled
    QCheckBox* Check2 = nullptr;           // "K2": channel 2 is sampled
    QCheckBox* Check3 = nullptr;           // "K3": channel 3 is sampled
    QCheckBox* Check4 = nullptr;           // "K4": channel 4 is sampled
    QLineEdit* Text3 = nullptr;            // sampling interval in ms
    QLabel* Label3 = nullptr;              // "ms", the unit of Text3
    QPushButton* Messung = nullptr;        // "Übertragen": sends the configuration
    QPushButton* Command1 = nullptr;       // "Starten": starts a recording at once
    QPushButton* Reset = nullptr;          // "Reset/Stop": stops the logger
    QPushButton* Programmstart = nullptr;  // "Programmstart": starts the program
    QPushButton* Auslesen = nullptr;       // "Auslesen": reads the recording out
    QLineEdit* Text1 = nullptr;            // name of the data file
    QLabel* Label1 = nullptr;              // number of values of the last read-out
    QScrollBar* HScroll1 = nullptr;        // read-out progress, moved only by the read-out
};
