#pragma once

// How the three questions of a download (checksum error, page error, no
// response) are answered.
enum class OnError {
    Ask,      // y/N on the terminal; "no" when there is none
    Continue, // "yes" without asking
    Stop,     // "no" without asking
};
