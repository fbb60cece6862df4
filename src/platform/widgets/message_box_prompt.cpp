#include "platform/widgets/message_box_prompt.h"

#include <QMessageBox>

MessageBoxPrompt::MessageBoxPrompt(QWidget *parent)
    : m_parent(parent)
{
}

bool MessageBoxPrompt::show(const Box &shown)
{
    const bool question = shown.buttons == Buttons::YesNo;
    const QMessageBox::Icon boxIcon = shown.icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon;
    const QMessageBox::StandardButtons boxButtons = question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;

    // Owned by the parent window while it is open; the guard notices when the
    // parent took it along, so it is never deleted twice.
    QPointer<QMessageBox> box = new QMessageBox(boxIcon, shown.title, shown.text, boxButtons, m_parent.data());
    box->setTextFormat(Qt::PlainText);
    // Behind the box's "Show Details..." button, so that the message stays
    // the one the user knows.
    if (!shown.detail.isEmpty())
        box->setDetailedText(shown.detail);
    box->setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
    if (question)
        box->setEscapeButton(QMessageBox::No);
    const int answer = box->exec();
    delete box.data();
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}
