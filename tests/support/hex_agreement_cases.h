#pragma once

#include "hex/intel_hex_record.h"

#include <QByteArray>
#include <QList>
#include <optional>

// One table of small Intel HEX files, each sound or bad in exactly one way,
// for every reader of the format to agree on: the program's reader, the
// simulated target and our bootloader on the emulated chip. A target reads a
// record off the wire and cannot see where its line ends, so the table holds
// no file whose only fault is what stands around a record on its line (a
// blank after it, digits beyond its count): the file check refuses those,
// and a target takes the record and passes over the rest as noise between
// records.
struct HexAgreementCase
{
    const char *name;
    QList<QByteArray> lines;
    // Empty when the file is sound; otherwise how the reader must find it bad.
    std::optional<IntelHex::Fault> fault;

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
// fault the row names and the target does not take the file whole, or the
// reader finds nothing wrong and the target answers as when taken.
// Otherwise what each of them said. target names it ("the simulator").
QString hexDisagreement(const HexAgreementCase &c, const QString &target, const QByteArray &answers);
