#pragma once

#include <QKeySequence>
#include <QObject>

class QAbstractButton;

// Gives an access key that two captions share to one button alone.
//
// "Jump to Bootloader then &Download" and the menu bar's "&Default All
// Settings" both claim Alt+D. Qt then hands the key to each in turn: one press
// in two would restore the defaults, empty both file names without a question,
// and the empty names would be saved at exit. The guard takes Alt + the
// button's access key, wherever the focus is in the button's window, before
// the shortcuts see it, and presses the button when it can be pressed (never
// the menu command). The menu command keeps its caption and stays reachable by
// mouse and by keyboard: Alt alone, the arrow keys and Enter.
class AccessKeyGuard : public QObject
{
public:
    // Watches the application's key events for as long as the button lives.
    explicit AccessKeyGuard(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *m_button;
    QKeySequence m_key;
};
