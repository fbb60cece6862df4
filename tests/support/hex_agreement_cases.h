#pragma once

#include "hex/intel_hex_record.h"

#include <QByteArray>
#include <QList>
#include <optional>

// One table of small Intel HEX files, each sound or bad in exactly one way,
// for every reader of the format to agree on: the program's reader, the
// simulated target and our bootloader on the emulated chip. A target reads
// records off the wire and cannot see where a line ends: what stands around a
// record on its line (a blank, digits beyond its count) it passes over as
// noise between records, where the file check refuses the file. The rows of
// that kind say so, and the targets must take those files.
struct HexAgreementCase
{
    const char *name;
    QList<QByteArray> lines;
    // Empty when the file is sound; otherwise how the reader must find it bad.
    std::optional<IntelHex::Fault> fault;
    // The fault lies beside the records on their lines: on the wire the
    // records are sound, and a target takes the file.
    bool soundOnTheWire = false;

    // The lines with a carriage return and line feed after each, as a
    // download sends them.
    QByteArray text() const;
    // What a target answers when it takes the file whole: line complete for
    // each record, then file complete without errors for the end record.
    QByteArray answersWhenTaken() const;
};

QList<HexAgreementCase> hexAgreementCases();

// A data-driven test's rows: one a case, named by it, its place in the table
// in the column "index".
void addHexAgreementRows();

// Empty when the reader and a target agree on a case: the reader finds the
// fault the row names and the target does not take the file whole (unless
// the row is sound on the wire), or the reader finds nothing wrong and the
// target answers as when taken.
// Otherwise what each of them said. target names it ("the simulator").
QString hexDisagreement(const HexAgreementCase &c, const QString &target, const QByteArray &answers);
