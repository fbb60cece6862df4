#pragma once

#include <QString>

// Modal message boxes, always with a title. Information and results: OK, no
// icon. Failures: OK with the exclamation icon. Questions: Yes and No, no icon.
class Prompt
{
public:
    enum class Icon { None, Exclamation };
    enum class Buttons { Ok, YesNo };

    virtual ~Prompt() = default;

    void inform(const QString &title, const QString &text) { show(title, text, Icon::None, Buttons::Ok); }
    // detail: what the user can do about it, shown apart from the message
    // (a message box's detailed text); the message itself stays as it is.
    void warn(const QString &title, const QString &text, const QString &detail = QString())
    {
        showWithDetail(title, text, detail, Icon::Exclamation, Buttons::Ok);
    }
    // True for Yes.
    bool ask(const QString &title, const QString &text) { return show(title, text, Icon::None, Buttons::YesNo); }

protected:
    // Shows one box and waits until it is closed. True when the user chose Yes
    // (or OK).
    virtual bool show(const QString &title, const QString &text, Icon icon, Buttons buttons) = 0;
    // The same with a detail; prompts without a place for one leave it out.
    virtual bool showWithDetail(const QString &title, const QString &text, const QString &detail, Icon icon,
                                Buttons buttons)
    {
        Q_UNUSED(detail);
        return show(title, text, icon, buttons);
    }
};
