#pragma once

struct StationRequest;

// tarnwick-cli --station: every --port a place where boards come and go,
// flashed one after another, unattended (station_port.h), until Ctrl-C,
// SIGTERM or SIGHUP, or --station-count boards at every port. Each board's
// result is one line, PASS or FAIL with its serial number and the seconds or
// the reason; with --json its record instead, one line each. The end gives
// the count of passes and failures of every port. The files, the place of
// the serial number and the record store are checked before any board is
// waited for. Returns the exit status: 8 when stopped by a signal, otherwise
// 0 when every board passed and that of the first board that failed.
int runStation(const StationRequest &station);
