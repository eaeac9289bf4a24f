#pragma once

// The window as it was drawn: every control's kind, caption, place in twips
// and tab index, and how they become widgets. The table stays in code rather
// than in a form file: the twips and the font fitting are the point of it.

#include "controls.h"

#include <QRect>

#include <vector>

class QWidget;

namespace layout {

constexpr int ClientWidthTwips = 5985;
constexpr int ClientHeightTwips = 3420;

enum class Kind { TextBox, Label, CheckBox, Button, ScrollBar };

struct ControlLayout {
    const char* name;  // the object name, as in Controls
    Kind kind;
    const char* text;              // caption or initial text, UTF-8
    bool checked;                  // initial state of a check box
    int left, top, width, height;  // twips
    int tabIndex;
};

// The sixteen controls, in the order they are created; one drawn later
// covers an earlier one where they overlap.
const std::vector<ControlLayout>& controlTable();

// Twips to pixels, each coordinate truncated.
QRect pixels(int left, int top, int width, int height);
QRect pixels(const ControlLayout& entry);

// Sizes and titles `window`, creates the table's controls on it with their
// initial contents, picks a font in which every caption fits and sets the tab
// order. Returns the controls by name.
Controls buildControls(QWidget* window);

}  // namespace layout
