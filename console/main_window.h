#pragma once

#include "messages.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The window's controls, by the names the operator's procedures use. The
// handlers take this and nothing else: everything they need, they read here
// when they run.
struct Controls {
    QLineEdit* Text2 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Messung = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Reset = nullptr;
    QPushButton* Programmstart = nullptr;
    QPushButton* Auslesen = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QScrollBar* HScroll1 = nullptr;
};

// Shows a message and returns once the operator has confirmed it.
using MessageSink = std::function<void(const messages::Message&)>;

// The default sink: a modal box with one OK button.
void showMessageBox(QWidget* parent, const messages::Message& message);

class QX736_Auslesen : public QWidget {
    Q_OBJECT

  public:
    explicit QX736_Auslesen(QWidget* parent = nullptr);
    ~QX736_Auslesen() override;

    // Opens the serial line; call once, before the window is first shown.
    void load();

    const Controls& controls() const { return controls_; }

    // Tests take the messages here instead of a modal box.
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    template <typename T>
    T* child(const char* name) const;
    void onAuslesen();
    void unload();
    void setCommandButtonsEnabled(bool enabled);

    Controls controls_;
    MessageSink sink_;
    bool readoutRunning_ = false;
    bool closeRequested_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
};
