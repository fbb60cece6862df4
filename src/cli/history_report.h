#pragma once

struct HistoryQuery;

// tarnwick-cli --history: the boards the record store holds that the
// filters pick (--since, --firmware, --serial), one line each, oldest first,
// then the yield: pass and fail per firmware and station, and the commonest
// reasons boards failed. With --json, one object holding the same. The exit
// status: 0, or a file error when the store cannot be read.
int showHistory(const HistoryQuery &query);
