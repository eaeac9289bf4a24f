/*
 * Turns a fixed table of control descriptions into child widgets of a window and hands back typed
 * pointers to them. Each table row is read for creation, for geometry in pixels and for the tab
 * sequence, and its object name is the key by which the widget is found again. Geometry has to be
 * in place before the font is chosen, because the fitting measures captions against the real
 * control sizes and against neighbours that overlap. The tab order and the returned pointers in
 * turn depend on the object names set during creation.
 */
#include "window_layout.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace layout {

namespace {

const char WindowCaption[] = "QX736 Starten und Auslesen";

// The parent owns the new widget. Each enumerator returns from within the switch, so the null at
// the end is reached only by a value outside Kind, and buildControls would dereference it.
QWidget* makeControl(const ControlLayout& entry, QWidget* parent) {
    const QString text = QString::fromUtf8(entry.text);
    switch (entry.kind) {
        case Kind::TextBox:
            return new QLineEdit(text, parent);
        case Kind::Label:
            return new QLabel(text, parent);
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            box->setChecked(entry.checked);
            return box;
        }
        case Kind::Button:
            return new QPushButton(text, parent);
        case Kind::ScrollBar: {
            auto* bar = new QScrollBar(Qt::Horizontal, parent);
            // With minimum and maximum both 0 the bar has no travel until a read-out sets its
            // maximum from the number of measurements.
            bar->setRange(0, 0);
            return bar;
        }
    }
    return nullptr;
}

// What shows of a control: it ends where the window ends, or where a control
// drawn after it starts to cover it.
int visibleWidth(const ControlLayout& entry, int windowWidth) {
    const QRect own = pixels(entry);
    // QRect::right() is left + width - 1, the last column inside the rectangle. That is why the
    // window edge is windowWidth - 1 here and 1 is added back on return. In twips, Label3 starts
    // at 5640 in a window 5985 wide, so about 345 of its 495 show.
    int right = std::min(own.right(), windowWidth - 1);
    const auto& table = controlTable();
    // The row's index comes from pointer arithmetic, so entry must be a reference into
    // controlTable() itself; a copy of a row would give a meaningless position.
    for (auto later = table.begin() + (&entry - table.data()) + 1; later != table.end(); ++later) {
        const QRect r = pixels(*later);
        // Only a later control that starts further right shortens the visible part. Check3 spans
        // 3480 to 4215 twips and Check4 starts at 4080, which leaves about 600 of Check3's 735.
        if (r.intersects(own) && r.left() > own.left()) {
            right = std::min(right, r.left() - 1);
        }
    }
    return right - own.left() + 1;
}

// The width a caption takes inside its control: the text itself plus what
// the style puts before it (a check box's indicator, a button's margin).
int captionWidth(QWidget* w, const QFont& font) {
    // Measures with the candidate font, not the widget's own, so fittingFont can try sizes without
    // touching the widgets.
    const QFontMetrics metrics(font);
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        // The style places the contents relative to this rectangle, so the box needs its final
        // size before it is measured. The left edge of the contents is then the room taken by the
        // indicator and its gap.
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
    // If none of the narrow families is installed, the base family stays and only the size is
    // adapted.
    QFont font = base;
    const QStringList families = QFontDatabase::families();
    for (const char* narrow : {"DejaVu Sans Condensed", "Liberation Sans Narrow",
                               "Nimbus Sans Narrow", "Arial Narrow"}) {
        if (families.contains(QString::fromLatin1(narrow))) {
            font.setFamily(QString::fromLatin1(narrow));
            break;
        }
    }
    // Tries 8, 7.5, 7, 6.5 and 6 points; halves are exact in binary, so 6 is really reached. If
    // even that does not fit, the font is returned at 6 points and captions may be clipped.
    for (double points = 8.0; points >= 6.0; points -= 0.5) {
        font.setPointSizeF(points);
        const bool fits = std::all_of(captioned.begin(), captioned.end(), [&](const auto& c) {
            // The height is tested too, so an empty caption such as Label1's still limits the
            // size.
            return captionWidth(c.first, font) <= c.second &&
                   QFontMetrics(font).height() <= c.first->height();
        });
        if (fits) {
            break;
        }
    }
    return font;
}

// Tab walks the focusable controls in the order of their tab indices.
void setTabOrder(QWidget* window) {
    std::vector<const ControlLayout*> byTabIndex;
    for (const ControlLayout& entry : controlTable()) {
        byTabIndex.push_back(&entry);
    }
    std::sort(
        byTabIndex.begin(), byTabIndex.end(),
        [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
    QWidget* previous = nullptr;
    for (const ControlLayout* entry : byTabIndex) {
        // The result is used unchecked: every table row must already exist as a direct child of
        // the window under its object name.
        QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(entry->name),
                                                 Qt::FindDirectChildrenOnly);
        // Controls that take no focus are left out of the chain and their neighbours are linked
        // directly: Text2 (4) is followed by Check1 (6), as the label with index 5 is passed over.
        if (w->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

// Finds a direct child by both name and type, so a table row whose kind does not match the
// requested class yields null. The assertion catches that only in builds that keep assertions.
template <typename T>
T* child(const QWidget* window, const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(w);
    return w;
}

}  // namespace

// Label3 reaches past the right edge and Check4 covers part of Check3; both
// are as the layout was drawn.
const std::vector<ControlLayout>& controlTable() {
    // Built once and never changed, so references and row positions stay valid between calls;
    // visibleWidth relies on that. Row order also decides stacking, since later siblings lie on
    // top.
    static const std::vector<ControlLayout> table = {
        {"Text2", Kind::TextBox, "100", false, 240, 240, 855, 285, 4},
        {"Label2", Kind::Label, "Messungen", false, 1200, 240, 855, 255, 5},
        {"Check1", Kind::CheckBox, "K1", true, 2280, 240, 615, 255, 6},
        {"Check2", Kind::CheckBox, "K2", false, 2880, 240, 615, 255, 7},
        {"Check3", Kind::CheckBox, "K3", false, 3480, 240, 735, 255, 8},
        {"Check4", Kind::CheckBox, "K4", false, 4080, 240, 495, 255, 9},
        {"Text3", Kind::TextBox, "100", false, 4920, 240, 615, 285, 10},
        {"Label3", Kind::Label, "ms", false, 5640, 240, 495, 255, 11},
        {"Messung", Kind::Button, "Übertragen", false, 480, 720, 1815, 495, 12},
        {"Command1", Kind::Button, "Starten", false, 3240, 720, 1695, 495, 15},
        {"Reset", Kind::Button, "Reset/Stop", false, 480, 1440, 1815, 495, 0},
        {"Programmstart", Kind::Button, "Programmstart", false, 3240, 1440, 1695, 495, 1},
        {"Auslesen", Kind::Button, "Auslesen", false, 480, 2160, 1815, 495, 2},
        {"Text1", Kind::TextBox, "Daten.txt", false, 3240, 2280, 1695, 375, 3},
        {"Label1", Kind::Label, "", false, 480, 3000, 735, 255, 14},
        {"HScroll1", Kind::ScrollBar, "", false, 1320, 3000, 4455, 255, 13},
    };
    return table;
}

// Position and size are truncated separately, so a right or bottom edge can land one pixel short
// of the truncated sum.
QRect pixels(int left, int top, int width, int height) {
    return QRect(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
                 height / TwipsPerPixel);
}

QRect pixels(const ControlLayout& entry) {
    return pixels(entry.left, entry.top, entry.width, entry.height);
}

Controls buildControls(QWidget* window) {
    window->setWindowTitle(QString::fromUtf8(WindowCaption));
    // Comes before the loop because visibleWidth reads the window's width from here.
    window->resize(pixels(0, 0, ClientWidthTwips, ClientHeightTwips).size());

    std::vector<std::pair<QWidget*, int>> captioned;  // control, width that shows
    for (const ControlLayout& entry : controlTable()) {
        QWidget* w = makeControl(entry, window);
        w->setObjectName(QString::fromLatin1(entry.name));
        w->setGeometry(pixels(entry));
        w->setProperty("tabIndex", entry.tabIndex);
        // Text boxes and the scroll bar have no caption that must show whole, so they do not
        // constrain the font.
        if (entry.kind != Kind::TextBox && entry.kind != Kind::ScrollBar) {
            captioned.emplace_back(w, visibleWidth(entry, window->width()));
        }
    }
    // Set on the window once, the font passes down to the children, which have been given none of
    // their own.
    window->setFont(fittingFont(window->font(), captioned));
    setTabOrder(window);

    // These pointers do not own the widgets; they are valid only as long as the window keeps its
    // children.
    Controls c;
    c.Text2 = child<QLineEdit>(window, "Text2");
    c.Label2 = child<QLabel>(window, "Label2");
    c.Check1 = child<QCheckBox>(window, "Check1");
    c.Check2 = child<QCheckBox>(window, "Check2");
    c.Check3 = child<QCheckBox>(window, "Check3");
    c.Check4 = child<QCheckBox>(window, "Check4");
    c.Text3 = child<QLineEdit>(window, "Text3");
    c.Label3 = child<QLabel>(window, "Label3");
    c.Messung = child<QPushButton>(window, "Messung");
    c.Command1 = child<QPushButton>(window, "Command1");
    c.Reset = child<QPushButton>(window, "Reset");
    c.Programmstart = child<QPushButton>(window, "Programmstart");
    c.Auslesen = child<QPushButton>(window, "Auslesen");
    c.Text1 = child<QLineEdit>(window, "Text1");
    c.Label1 = child<QLabel>(window, "Label1");
    c.HScroll1 = child<QScrollBar>(window, "HScroll1");
    return c;
}

}  // namespace layout
