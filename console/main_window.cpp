#include "main_window.h"

#include "handlers.h"
#include "nubik.h"
#include "protocol.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <vector>

namespace {

constexpr int TwipsPerPixel = 15;
constexpr int ClientWidthTwips = 5985;
constexpr int ClientHeightTwips = 3420;

enum class Kind { TextBox, Label, CheckBox, Button, ScrollBar };

struct ControlLayout {
    const char* name;
    Kind kind;
    const char* text;              // UTF-8
    int left, top, width, height;  // twips
    int tabIndex;
};

// The window as laid out in twips. Label3 reaches past the right edge and
// Check4 covers part of Check3; both are as the layout was drawn.
const std::vector<ControlLayout>& controlTable() {
    static const std::vector<ControlLayout> table = {
        {"Text2", Kind::TextBox, "100", 240, 240, 855, 285, 4},
        {"Label2", Kind::Label, "Messungen", 1200, 240, 855, 255, 5},
        {"Check1", Kind::CheckBox, "K1", 2280, 240, 615, 255, 6},
        {"Check2", Kind::CheckBox, "K2", 2880, 240, 615, 255, 7},
        {"Check3", Kind::CheckBox, "K3", 3480, 240, 735, 255, 8},
        {"Check4", Kind::CheckBox, "K4", 4080, 240, 495, 255, 9},
        {"Text3", Kind::TextBox, "100", 4920, 240, 615, 285, 10},
        {"Label3", Kind::Label, "ms", 5640, 240, 495, 255, 11},
        {"Messung", Kind::Button, "Übertragen", 480, 720, 1815, 495, 12},
        {"Command1", Kind::Button, "Starten", 3240, 720, 1695, 495, 15},
        {"Reset", Kind::Button, "Reset/Stop", 480, 1440, 1815, 495, 0},
        {"Programmstart", Kind::Button, "Programmstart", 3240, 1440, 1695, 495, 1},
        {"Auslesen", Kind::Button, "Auslesen", 480, 2160, 1815, 495, 2},
        {"Text1", Kind::TextBox, "Daten.txt", 3240, 2280, 1695, 375, 3},
        {"Label1", Kind::Label, "", 480, 3000, 735, 255, 14},
        {"HScroll1", Kind::ScrollBar, "", 1320, 3000, 4455, 255, 13},
    };
    return table;
}

QWidget* makeControl(const ControlLayout& entry, QWidget* parent) {
    const QString text = QString::fromUtf8(entry.text);
    switch (entry.kind) {
        case Kind::TextBox:
            return new QLineEdit(text, parent);
        case Kind::Label:
            return new QLabel(text, parent);
        case Kind::CheckBox:
            return new QCheckBox(text, parent);
        case Kind::Button:
            return new QPushButton(text, parent);
        case Kind::ScrollBar: {
            auto* bar = new QScrollBar(Qt::Horizontal, parent);
            bar->setRange(0, 0);
            return bar;
        }
    }
    return nullptr;
}

QRect pixels(const ControlLayout& s) {
    return QRect(s.left / TwipsPerPixel, s.top / TwipsPerPixel, s.width / TwipsPerPixel,
                 s.height / TwipsPerPixel);
}

// What shows of a control: it ends where the window ends, or where a control
// drawn after it starts to cover it.
int visibleWidth(const ControlLayout& entry, int windowWidth) {
    const QRect own = pixels(entry);
    int right = std::min(own.right(), windowWidth - 1);
    const auto& table = controlTable();
    for (auto later = table.begin() + (&entry - table.data()) + 1; later != table.end(); ++later) {
        const QRect r = pixels(*later);
        if (r.intersects(own) && r.left() > own.left()) {
            right = std::min(right, r.left() - 1);
        }
    }
    return right - own.left() + 1;
}

// The width a caption takes inside its control: the text itself plus what
// the style puts before it (a check box's indicator, a button's margin).
int captionWidth(QWidget* w, const QFont& font) {
    const QFontMetrics metrics(font);
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.rect = QRect(QPoint(0, 0), box->size());
        option.text = box->text();
        const QRect contents =
            box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return contents.left() + metrics.horizontalAdvance(box->text());
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        return 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               metrics.horizontalAdvance(button->text());
    }
    auto* label = qobject_cast<QLabel*>(w);
    return label ? metrics.horizontalAdvance(label->text()) : 0;
}

// The layout was drawn for a narrow 8-point UI font; the common wide sans
// faces clip "Messungen" and "K4" at that size. Prefer a condensed face and
// step the size down until every caption is whole inside what shows of its
// control.
QFont fittingFont(const QFont& base, const std::vector<std::pair<QWidget*, int>>& captioned) {
    QFont font = base;
    const QStringList families = QFontDatabase::families();
    for (const char* narrow : {"DejaVu Sans Condensed", "Liberation Sans Narrow",
                               "Nimbus Sans Narrow", "Arial Narrow"}) {
        if (families.contains(QString::fromLatin1(narrow))) {
            font.setFamily(QString::fromLatin1(narrow));
            break;
        }
    }
    for (double points = 8.0; points >= 6.0; points -= 0.5) {
        font.setPointSizeF(points);
        const bool fits = std::all_of(captioned.begin(), captioned.end(), [&](const auto& c) {
            return captionWidth(c.first, font) <= c.second &&
                   QFontMetrics(font).height() <= c.first->height();
        });
        if (fits) {
            break;
        }
    }
    return font;
}

}  // namespace

void showMessageBox(QWidget* parent, const messages::Message& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("QX736"), message.text, QMessageBox::Ok,
                    parent);
    box.setInformativeText(message.detail);
    box.exec();
}

QX736_Auslesen::QX736_Auslesen(QWidget* parent)
    : QWidget(parent), sink_([this](const messages::Message& m) {
          // Before the window is shown the box stands alone, as the first thing the operator sees.
          showMessageBox(isVisible() ? this : nullptr, m);
      }) {
    setObjectName(QStringLiteral("QX736_Auslesen"));
    setWindowTitle(QStringLiteral("QX736 Starten und Auslesen"));
    resize(ClientWidthTwips / TwipsPerPixel, ClientHeightTwips / TwipsPerPixel);

    std::vector<const ControlLayout*> byTabIndex;
    std::vector<std::pair<QWidget*, int>> captioned;  // control, width that shows
    for (const ControlLayout& entry : controlTable()) {
        QWidget* w = makeControl(entry, this);
        w->setObjectName(QString::fromLatin1(entry.name));
        w->setGeometry(pixels(entry));
        w->setProperty("tabIndex", entry.tabIndex);
        byTabIndex.push_back(&entry);
        if (entry.kind != Kind::TextBox && entry.kind != Kind::ScrollBar) {
            captioned.emplace_back(w, visibleWidth(entry, width()));
        }
    }
    setFont(fittingFont(font(), captioned));

    std::sort(
        byTabIndex.begin(), byTabIndex.end(),
        [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const ControlLayout* entry : byTabIndex) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(entry->name));
        if (w->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous) {
            setTabOrder(previous, w);
        }
        previous = w;
    }

    controls_.Text2 = child<QLineEdit>("Text2");
    controls_.Label2 = child<QLabel>("Label2");
    controls_.Check1 = child<QCheckBox>("Check1");
    controls_.Check2 = child<QCheckBox>("Check2");
    controls_.Check3 = child<QCheckBox>("Check3");
    controls_.Check4 = child<QCheckBox>("Check4");
    controls_.Text3 = child<QLineEdit>("Text3");
    controls_.Label3 = child<QLabel>("Label3");
    controls_.Messung = child<QPushButton>("Messung");
    controls_.Command1 = child<QPushButton>("Command1");
    controls_.Reset = child<QPushButton>("Reset");
    controls_.Programmstart = child<QPushButton>("Programmstart");
    controls_.Auslesen = child<QPushButton>("Auslesen");
    controls_.Text1 = child<QLineEdit>("Text1");
    controls_.Label1 = child<QLabel>("Label1");
    controls_.HScroll1 = child<QScrollBar>("HScroll1");

    controls_.Check1->setChecked(true);

    // The single commands go out at once, with no preamble and nothing read back.
    connect(controls_.Reset, &QPushButton::clicked, [] { SENDBYTE(protocol::ResetStop); });
    connect(controls_.Programmstart, &QPushButton::clicked,
            [] { SENDBYTE(protocol::ProgramStart); });
    connect(controls_.Command1, &QPushButton::clicked, [] { SENDBYTE(protocol::Start); });
    connect(controls_.Messung, &QPushButton::clicked, [this] { transferConfiguration(controls_); });
    connect(controls_.Auslesen, &QPushButton::clicked, this, &QX736_Auslesen::onAuslesen);
}

QX736_Auslesen::~QX736_Auslesen() {
    unload();
}

template <typename T>
T* QX736_Auslesen::child(const char* name) const {
    T* w = findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(w);
    return w;
}

void QX736_Auslesen::load() {
    if (OPENCOM("COM1:9600,N,8,1") == 0) {
        sink_(messages::comInterfaceError(nubik::lastOpenError()));
    }
    TIMEOUTS(300);
    TIMEINIT();
    loaded_ = true;
}

void QX736_Auslesen::unload() {
    if (loaded_ && !unloaded_) {
        unloaded_ = true;
        CLOSECOM();
    }
}

void QX736_Auslesen::closeEvent(QCloseEvent* event) {
    // The line must not close under a running read-out: ask it to stop after
    // the current measurement; it closes the window again once it has.
    if (readoutRunning_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void QX736_Auslesen::setCommandButtonsEnabled(bool enabled) {
    for (QPushButton* b : {controls_.Messung, controls_.Command1, controls_.Reset,
                           controls_.Programmstart, controls_.Auslesen}) {
        b->setEnabled(enabled);
    }
}

void QX736_Auslesen::onAuslesen() {
    // A byte from another button would land inside the logger's read-out
    // exchange (a 0 ends it), so no command can be sent while it runs.
    setCommandButtonsEnabled(false);
    readoutRunning_ = true;
    const auto failure = readOut(controls_, [this] { return !closeRequested_; });
    readoutRunning_ = false;
    setCommandButtonsEnabled(true);

    if (closeRequested_) {
        close();
        return;
    }
    if (failure) {
        sink_(*failure);
    }
}
