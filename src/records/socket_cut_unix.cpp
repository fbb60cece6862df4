/*
 * Unix cutSocket: POSIX shutdown of both directions; the descriptor stays open.
 */
#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "records/statement_watch.h"

#include <sys/socket.h>

void cutSocket(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
}

#endif
