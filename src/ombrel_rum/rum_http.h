#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "common/error/result.h"
#include "ombrel_rum/rum_config.h"

class QNetworkAccessManager;

namespace ombrel {

// An HTTP answer of any status.
struct Response {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// What a failure callback receives: the answer, or the error of a transport failure.
struct Failure {
    std::optional<Response> response;
    QString error;
};

// One HTTP exchange, given up after `timeoutMs` without progress. Redirects are
// not followed. Gives the answer, or the transport error's text.
QCoro::Task<Result<Response, QString>> exchange(QNetworkAccessManager& network, Method method,
                                                const QString& url, const QString& contentType,
                                                const QString& body, int timeoutMs);

// The answer body as text: by the content type's charset, UTF-8 for JSON
// without one, else Latin-1; cut to 500 characters followed by "…".
QString decodeRejectedBody(const Response& response);

}  // namespace ombrel
