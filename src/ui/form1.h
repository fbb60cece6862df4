#pragma once

#include "app/settings.h"
#include "app/settings_source.h"
#include "download/download_host.h"
#include "platform/browse_dialog.h"
#include "platform/event_wait.h"
#include "platform/port_identity.h"
#include "platform/port_map.h"
#include "ui/window_events.h"
#include "ui/window_run_settings.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class Clock;
class CommPort;
class FilePicker;
class PortComboBox;
class Prompt;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class frmSplash;

// A check box's value as the settings count it: 0 clear, 1 ticked, 2 greyed.
int checkValue(const QCheckBox *box);

// What the main window uses of the outside world. Everything left empty gets
// the real thing: message boxes over the window, Qt's file dialog, the system
// clock, the settings file in the settings folder (the program's folder, or
// the user's configuration folder when the program's folder is not writable)
// and the about window at start-up. Tests put scripted parts and a temporary
// folder here.
struct Form1Services
{
    Prompt *prompt = nullptr;
    FilePicker *filePicker = nullptr;
    Clock *clock = nullptr;
    // The settings file that start-up reads and shutdown writes; empty: the
    // one in the settings folder of programFolder.
    QString settingsFile;
    // Start-up shows the about window as a splash until Timer2 closes it.
    bool showSplash = true;
    // Timer2's interval: how long after the window's creation it closes the
    // about window.
    int splashMs = 4000;
    // The program's folder, whose settings folder may hold comN entries, and
    // the system's list of serial ports: where "Com N" is looked up. Its
    // installation holds the first settings file of a new user.
    QString programFolder;
    PortMap::PortLister portLister;
    // What the system knows of its serial devices (a USB adapter's
    // description), for the port list's tooltips; empty: the system's.
    PortIdentityLister portIdentities;
};

// The main window: every setting lives in its controls and is read from them
// when it is needed. It hosts the download run: the run reads the controls
// through SettingsSource (WindowRunSettings turns them into the run's
// terms), and the window shows the run's events in its
// labels, timers and busy state (WindowEvents).
class Form1 : public QMainWindow, public SettingsSource, public WindowEvents, public DownloadHost
{
    Q_OBJECT

    // First of all members: the file dialog below is built on the picker.
    std::unique_ptr<Prompt> m_ownPrompt;
    std::unique_ptr<FilePicker> m_ownPicker;
    std::unique_ptr<Clock> m_ownClock;
    Prompt *m_prompt = nullptr;
    FilePicker *m_picker = nullptr;
    Clock *m_clock = nullptr;

public:
    explicit Form1(Form1Services services = {}, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up: the about window as a splash, the lists, the caption with the
    // version and the settings file; then the window is shown, idle.
    void StartUp();

    // Command2 runs it with 0 (jump mode), Command6 with 1 (wait mode).
    void RunDownload(qint16 DownloadMode);
    bool downloadRunning() const { return m_downloadRunning; }

    void RestoreDefaults();
    // Reads a settings file into the controls; on any failure shows the load
    // failure message, with the reason as its detail, and restores the
    // defaults. A settings file that is there but does not load is not
    // written at shutdown.
    void LoadSettings(const QString &FilePath);
    // Writes the controls into a settings file; on failure shows the save
    // failure message with the reason as its detail, the old file intact.
    void SaveSettings(const QString &FilePath);
    void EnterBusyState();
    void EnterIdleState();
    // Closes the serial port when it is open; a failing close is ignored.
    void ClosePortIfOpen();
    // Selects the whole text of a text box, caret at its end.
    void AutoSelect(QWidget *SelObject);

    // The sixteen values as the controls show them now.
    Settings currentSettings() const;
    // Shows one value of the record in its control. Throws Failure for a list
    // position or check box value that the control does not take.
    void showSetting(SettingRole role, const Settings &settings);

    Clock &clock() { return *m_clock; }
    QString settingsFile() const { return m_settingsFile; }

    // SettingsSource: the controls, read at the moment of use.
    QString settingText(SettingRole role) override;
    int settingNumber(SettingRole role) override;

    // DownloadHost
    bool cancelRequested() override { return m_variables.CancelRequested != 0; }
    bool letEventsRun(int maxMs) override;
    QString caption() override;
    Prompt &prompt() override { return *m_prompt; }

    // The controls, by their designed names.
    QGroupBox *Frame1 = nullptr; // "Connection"
    QGroupBox *Frame2 = nullptr; // "Start Bootloader Characters"
    QGroupBox *Frame3 = nullptr; // "Download File Characters"
    QGroupBox *Frame4 = nullptr; // file rows and download buttons
    QGroupBox *Frame5 = nullptr; // status bar

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;  // the status line
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *Label14 = nullptr; // lines remaining
    QLabel *Label15 = nullptr;
    QLabel *Label16 = nullptr; // bootloader version

    // ComPortIndex: "Com 1" to "Com 8"
    PortComboBox *Combo1 = nullptr;
    // BaudRateIndex: 1200 to 115200
    QComboBox *Combo2 = nullptr;

    // ApplicationFile
    QLineEdit *Text1 = nullptr;
    // StartDownloadSequence
    QLineEdit *Text2 = nullptr;
    // BootloaderReadyChar
    QLineEdit *Text3 = nullptr;
    // JumpToBootloaderCommand
    QLineEdit *Text4 = nullptr;
    // BootloaderActiveChar
    QLineEdit *Text5 = nullptr;
    // LineCompleteChar
    QLineEdit *Text6 = nullptr;
    // PageErrorChar
    QLineEdit *Text7 = nullptr;
    // FileCompleteErrorsChar
    QLineEdit *Text8 = nullptr;
    // FileCompleteOkChar
    QLineEdit *Text9 = nullptr;
    // ChecksumErrorChar
    QLineEdit *Text10 = nullptr;
    // EepromFile
    QLineEdit *Text11 = nullptr;
    // EepromWriteChar
    QLineEdit *Text12 = nullptr;

    QCheckBox *FlashCheck = nullptr;
    QCheckBox *EepromCheck = nullptr;

    QPushButton *Command1 = nullptr; // "&Browse"
    QPushButton *Command2 = nullptr; // jump, then download
    QPushButton *Command3 = nullptr; // "E&xit"
    QPushButton *Command4 = nullptr; // "Cancel"
    QPushButton *Command5 = nullptr; // "Info"
    QPushButton *Command6 = nullptr; // wait, then download
    QPushButton *Command7 = nullptr; // "B&rowse"

    QMenu *FileMenu = nullptr;
    QAction *OpenMenu = nullptr;
    QAction *SaveMenu = nullptr;
    QAction *ExitMenu = nullptr;
    QAction *DefaultMenu = nullptr;
    QAction *InfoMenu = nullptr;

    QTimer *Timer1 = nullptr; // 60 ms, raises TickCount up to 5
    QTimer *Timer2 = nullptr; // closes the about window once
    QTimer *Timer3 = nullptr; // 1 s, copies LinesRemaining into Label14

    // The one file dialog of the window, shared by both Browse buttons and
    // File, Open and File, Save.
    ::BrowseDialog BrowseDialog;

    // The serial line to the target; opened only by a download.
    CommPort *MSComm1 = nullptr;

    // The twelve text boxes, Text1 to Text12.
    QList<QLineEdit *> textBoxes() const;
    // The about window while it is open, whoever opened it.
    frmSplash *aboutWindow() const;

protected:
    // WindowEvents: the controls that show a run's events.
    void enterBusy() override { EnterBusyState(); }
    void enterIdle() override { EnterIdleState(); }
    void setStatusText(const QString &text) override; // Label2
    // Label16, and Label14 below, lie over the status line.
    void showVersionText(const QString &text) override;
    void showLinesText(const QString &text) override;
    void setLinesText(const QString &text) override;
    void setLinesRefresh(bool enabled) override; // Timer3
    // Text11, EepromCheck and Command7.
    void withdrawEepromChoice() override;
    void focusApplicationBrowse() override; // Command1

    // The download run itself; RunDownload wraps it so that closing the
    // window during a run waits for the run to unwind.
    virtual void performDownload(qint16 DownloadMode);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // form1_layout.cpp
    void buildControls();
    void buildMenus();
    void buildTabOrder();
    void chooseWindowFont();
    void connectEvents();

    // Event handlers
    void cancelDownload();
    void browseFor(QLineEdit *field, const QString &filter);
    void dropFiles(QLineEdit *field, QDropEvent *event);
    void showAbout();
    void exitProgram();
    void openSettingsFile();
    void saveSettingsFile();
    void timer1Tick();
    void timer2Tick();
    void timer3Tick();
    void refreshPortTooltips();

    void coverStatusLine();
    QLineEdit *textBoxFor(SettingRole role) const;

    QString m_settingsFile;
    // The installation's settings for a new user (FirstSettings).
    QString m_firstSettingsFile;
    bool m_showSplash = true;
    PortMap m_portMap;
    WindowRunSettings m_runSettings{*this, m_portMap.resolver(), m_portMap.explainer()};
    PortIdentityLister m_portIdentities;

    EventWait m_eventWait;
    QPointer<frmSplash> m_about;

    bool m_downloadRunning = false;
    // A close that arrived during a run; carried out once the run has unwound.
    bool m_closeAfterRun = false;
    bool m_quitAfterClose = false;
    // The shutdown steps have run for this showing of the window.
    bool m_shutDown = false;
    // The settings file is there but could not be read (a bad value, a file
    // cut short, binary data): the defaults are on show, and writing them at
    // shutdown would lose all sixteen values the file may still hold. It is
    // left as it is until File, Save writes it on purpose or it loads again.
    bool m_keepSettingsFile = false;
    bool isTheSettingsFile(const QString &path) const;
};
