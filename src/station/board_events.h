#pragma once

#include "station/progress_figures.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the download of one board of a station tells the station as it goes,
// one JSON object a line on a pipe of its own (JSON Lines), so that the
// station shows each board's state and progress without reading the texts
// meant for people:
//   {"event":"status","text":"Waiting for the bootloader ..."}
//   {"event":"file","what":"FLASH ","lines":301}
//   {"event":"progress","done":16,"lines":301,"ms":500}
//   {"event":"line","text":"tarnwick-cli: ..."}   a line that must stay in view
struct BoardEvent
{
    enum class Kind {
        Status,   // text: the run's state, in the window's words
        File,     // text: the memory's label; figures: the lines of the file
        Progress, // figures
        Line,     // text: a failure or a question's answer, to keep in view
    };

    Kind kind = Kind::Status;
    QString text;
    ProgressFigures figures;
};

// The environment variable that names the descriptor of the pipe, in the
// process of a board.
inline constexpr char BoardReportVariable[] = "TARNWICK_BOARD_REPORT_FD";

// One line, ending in '\n'.
QByteArray boardEventLine(const BoardEvent &event);
// nullopt for a line that is not such an event.
std::optional<BoardEvent> boardEventFromLine(const QByteArray &line);
