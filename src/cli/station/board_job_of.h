#pragma once

#include "station/flash_job.h"

// The job of one board of several at once, or of a station's port: the
// run's job on the board's port, its record as JSON on standard output for
// the station to read, the station's log left to the station, and a trace
// file of its own (TRACE.N, N the board's place among the ports, from 1).
FlashJob boardJobOf(const FlashJob &run, const PortChoice &port, int number);
