#pragma once

#include <QtGlobal>

class QNetworkReply;

// Keeps the network layer from reading more than `bytes` of the reply's
// answer ahead of its reader, whether the answer is sized, chunked or ended
// by closing. Call it right after the request is handed to the manager.
void limitReadAhead(QNetworkReply *reply, qint64 bytes);
