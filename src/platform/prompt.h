#pragma once

#include <QString>

// Modal message boxes, always with a title. Information and results: OK, no
// icon. Failures: OK with the exclamation icon, and the reason behind them as
// a detail. Questions: Yes and No, no icon.
//
// A prompt shows a whole box in one call, so none can leave a part of it out.
class Prompt
{
public:
    enum class Icon { None, Exclamation };
    enum class Buttons { Ok, YesNo };

    struct Box
    {
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        // What went wrong and what the user can do about it, shown apart
        // from the message (a message box's detailed text), so that the
        // message itself stays as it is.
        QString detail;
    };

    virtual ~Prompt() = default;

    // Shows the box and waits until it is closed. True when the user chose
    // Yes (or OK).
    virtual bool show(const Box &box) = 0;

    void inform(const QString &title, const QString &text) { show({title, text, Icon::None, Buttons::Ok, {}}); }
    void warn(const QString &title, const QString &text, const QString &detail = QString())
    {
        show({title, text, Icon::Exclamation, Buttons::Ok, detail});
    }
    // True for Yes.
    bool ask(const QString &title, const QString &text) { return show({title, text, Icon::None, Buttons::YesNo, {}}); }
};
