// The sixteen settings as the controls hold them: reading them by role,
// showing a value in its control, the defaults.

#include "app/setting_table.h"
#include "platform/failure.h"
#include "ui/form1.h"
#include "ui/port_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace {

// A list takes -1 (no entry) and the positions of its entries.
void setListPosition(QComboBox *list, int position)
{
    if (position < -1 || position >= list->count())
        throw Failure(QStringLiteral("%1 has no entry at position %2").arg(list->objectName()).arg(position));
    list->setCurrentIndex(position);
}

// A check box takes 0 (clear), 1 (ticked) and 2 (greyed); Qt numbers the
// states differently (ticked is 2 there).
void setCheckValue(QCheckBox *box, int value)
{
    switch (value) {
    case 0: box->setCheckState(Qt::Unchecked); break;
    case 1: box->setCheckState(Qt::Checked); break;
    case 2:
        // Straight from clear to greyed, QCheckBox ends up ticked instead.
        box->setCheckState(Qt::Checked);
        box->setCheckState(Qt::PartiallyChecked);
        break;
    default: throw Failure(QStringLiteral("%1 does not take the value %2").arg(box->objectName()).arg(value));
    }
}

// The control of a setting, found by the object name the settings table gives.
template<typename Control>
Control *controlFor(const Form1 *window, const SettingRow &row)
{
    auto *control = window->findChild<Control *>(QString::fromLatin1(row.control));
    Q_ASSERT(control);
    return control;
}

// The number that ends a control's name: 12 for Text12.
int controlNumber(const SettingRow &row)
{
    const QString name = QString::fromLatin1(row.control);
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit())
        --digits;
    return name.mid(digits).toInt();
}

} // namespace

int checkValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

QLineEdit *Form1::textBoxFor(SettingRole role) const
{
    const SettingRow &row = settingRow(role);
    return row.isText() ? controlFor<QLineEdit>(this, row) : nullptr;
}

QString Form1::settingText(SettingRole role)
{
    if (QLineEdit *box = textBoxFor(role))
        return box->text();
    return QString::number(settingNumber(role));
}

int Form1::settingNumber(SettingRole role)
{
    const SettingRow &row = settingRow(role);
    switch (row.kind) {
    case SettingRow::Kind::ListPosition: return controlFor<QComboBox>(this, row)->currentIndex();
    case SettingRow::Kind::CheckState: return checkValue(controlFor<QCheckBox>(this, row));
    default: return 0;
    }
}

Settings Form1::currentSettings() const
{
    Settings settings;
    for (const SettingRow &row : settingTable()) {
        switch (row.kind) {
        case SettingRow::Kind::ListPosition:
            settings.*row.number = controlFor<QComboBox>(this, row)->currentIndex();
            break;
        case SettingRow::Kind::CheckState:
            settings.*row.number = checkValue(controlFor<QCheckBox>(this, row));
            break;
        case SettingRow::Kind::FileName:
        case SettingRow::Kind::ProtocolText:
            settings.*row.text = controlFor<QLineEdit>(this, row)->text();
            break;
        }
    }
    return settings;
}

void Form1::showSetting(SettingRole role, const Settings &settings)
{
    const SettingRow &row = settingRow(role);
    switch (row.kind) {
    case SettingRow::Kind::ListPosition:
        setListPosition(controlFor<QComboBox>(this, row), settings.*row.number);
        break;
    case SettingRow::Kind::CheckState:
        setCheckValue(controlFor<QCheckBox>(this, row), settings.*row.number);
        break;
    case SettingRow::Kind::FileName:
    case SettingRow::Kind::ProtocolText:
        controlFor<QLineEdit>(this, row)->setText(settings.*row.text);
        break;
    }
}

void Form1::RestoreDefaults()
{
    // The lists, the twelve texts in the order of their control names
    // (Text1 to Text12), then the two boxes; lists and boxes in file order.
    static const QList<const SettingRow *> order = [] {
        QList<const SettingRow *> rows;
        for (const SettingRow &row : settingTable())
            rows.append(&row);
        const auto place = [](const SettingRow *row) {
            switch (row->kind) {
            case SettingRow::Kind::ListPosition: return std::pair(0, row->fileLine);
            case SettingRow::Kind::CheckState: return std::pair(2, row->fileLine);
            default: return std::pair(1, controlNumber(*row));
            }
        };
        std::sort(rows.begin(), rows.end(),
                  [&](const SettingRow *a, const SettingRow *b) { return place(a) < place(b); });
        return rows;
    }();
    const Settings defaults = Settings::defaults();
    for (const SettingRow *row : order)
        showSetting(row->role, defaults);
}

void Form1::refreshPortTooltips()
{
    // Which device each Com number opens right now (an adapter may have been
    // plugged in or out since the list last opened).
    // A USB adapter is named as the system describes it, so that a user
    // with several can tell them apart.
    const QList<PortIdentity> identities = m_portIdentities();
    for (int i = 0; i < Combo1->count(); ++i) {
        const QString device = m_portMap.deviceFor(i + 1);
        QString tip = device.isEmpty() ? QStringLiteral("%1: no serial device").arg(Combo1->itemText(i))
                                       : QStringLiteral("%1 opens %2").arg(Combo1->itemText(i), device);
        const QString description = device.isEmpty() ? QString() : identityOf(device, identities).description;
        if (!description.isEmpty())
            tip += QStringLiteral(" (%1)").arg(description);
        Combo1->setItemData(i, tip, Qt::ToolTipRole);
    }
}
