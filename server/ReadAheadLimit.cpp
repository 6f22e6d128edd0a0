#include "server/ReadAheadLimit.h"

#include <QNetworkReply>
#include <QPointer>

// The reply passes its read-buffer size on to the network thread only once it
// is tied to it, and a request with a body is tied one turn of the event loop
// after it was made: a size set before then stays on this side, and the
// network thread reads the whole answer ahead. So it is set now, for a request
// without a body, and again on the next turn, when every request is tied; the
// network thread has not read any answer by then, since none can have come.
void limitReadAhead(QNetworkReply *reply, qint64 bytes)
{
    reply->setReadBufferSize(bytes);
    QMetaObject::invokeMethod(
        reply,
        [reply = QPointer<QNetworkReply>(reply), bytes] {
            if (reply)
                reply->setReadBufferSize(bytes);
        },
        Qt::QueuedConnection);
}
