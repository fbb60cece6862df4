/*
 * Windows cutSocket: Winsock shuts both directions of the descriptor, cast back to SOCKET.
 */
#include <QtGlobal>

#ifdef Q_OS_WIN

#include "records/statement_watch.h"

#include <winsock2.h>

void cutSocket(int socket)
{
    ::shutdown(SOCKET(socket), SD_BOTH);
}

#endif
