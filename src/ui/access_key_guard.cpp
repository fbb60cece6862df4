#include "ui/access_key_guard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

AccessKeyGuard::AccessKeyGuard(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
    , m_key(QKeySequence::mnemonic(button->text()))
{
    // On the application, not the window: a focused text box would otherwise
    // take the key press (and type the letter) before the window sees it.
    QCoreApplication::instance()->installEventFilter(this);
}

bool AccessKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_button->window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_key.isEmpty() || QKeySequence(key->keyCombination()) != m_key)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted here, the key bypasses the shortcuts and comes back as a
        // key press.
        key->accept();
        return true;
    }
    if (m_button->isVisibleTo(m_button->window()) && m_button->isEnabled())
        m_button->click();
    key->accept();
    return true;
}
