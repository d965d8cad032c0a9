/*
 * Runs one HTTP exchange as a coroutine and turns its outcome into either a Response of any status
 * or an error text, and decodes rejected bodies for logging. FinishedOrGone suspends the coroutine
 * until the reply finishes or is deleted, while charsetOf and isTransportError sort out the
 * reply's headers and error codes.
 */
#include "ombrel_rum/rum_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <coroutine>
#include <memory>

namespace ombrel {

namespace {

// Network-level and protocol errors mean the exchange did not complete; the
// other error codes stand for an HTTP status and come with a full answer.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    // Codes 1–99 and 300–399 count as transport failures; codes in other ranges, such as a 404
    // reported in the 201–299 content range, go on to be returned with their status.
    return (code > 0 && code < 100) || (code >= 300 && code < 400);
}

QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        // Matches "charset=" in any case and strips one pair of quotes, so text/html;
        // Charset="utf-8" yields utf-8; a type without a charset parameter yields an empty array.
        if (trimmed.toLower().startsWith("charset=")) {
            QByteArray name = trimmed.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            return name;
        }
    }
    return {};
}

}  // namespace

namespace {

// Resumes when the reply finishes or is deleted (its manager going away with the client),
// so a request cut short never leaves its coroutine waiting.
struct FinishedOrGone {
    QNetworkReply* reply;

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) const {
        // The shared flag makes the coroutine resume only once, since a reply that has finished
        // may also be destroyed afterwards.
        auto resumed = std::make_shared<bool>(false);
        const auto resumeOnce = [waiter, resumed] {
            if (!std::exchange(*resumed, true)) {
                waiter.resume();
            }
        };
        QObject::connect(reply, &QNetworkReply::finished, reply, resumeOnce);
        // This connection has no context object, because the reply itself is the object being
        // destroyed.
        QObject::connect(reply, &QObject::destroyed, resumeOnce);
    }
    void await_resume() const {}
};

}  // namespace

QCoro::Task<Result<Response, QString>> exchange(QNetworkAccessManager& network, Method method,
                                                const QString& url, const QString& contentType,
                                                const QString& body, int timeoutMs) {
    // StrictMode rejects malformed URLs, which are reported before any request is made.
    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    // Because redirects are not followed, a 3xx answer arrives as a Response with its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(timeoutMs);
    if (!request.url().isValid()) {
        co_return QStringLiteral("invalid URL");
    }
    QNetworkReply* reply = nullptr;
    if (method == Method::GET) {
        reply = network.get(request);
    } else {
        request.setRawHeader("Content-Type", contentType.toUtf8());
        reply = network.post(request, body.toUtf8());
    }
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) {
        co_await FinishedOrGone{reply};
    }
    // The reply was deleted while the coroutine waited, for instance along with its network
    // manager, and must not be touched after this point.
    if (!guard) {
        co_return QStringLiteral("request abandoned");
    }
    // From here on the reply is scheduled for deletion on every return path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Nothing else cancels the reply: a cancelled one ran out of time.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        co_return QStringLiteral("request timed out after %1 ms").arg(timeoutMs);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP answer was read, so the error text is returned even
    // for error codes outside the transport ranges.
    if (isTransportError(reply->error()) || !status.isValid()) {
        co_return reply->errorString();
    }
    Response response;
    response.status = status.toInt();
    response.contentType = reply->rawHeader("Content-Type");
    response.body = reply->readAll();
    co_return response;
}

QString decodeRejectedBody(const Response& response) {
    const QByteArray charset = charsetOf(response.contentType);
    QString text;
    bool decoded = false;
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            text = decoder.decode(response.body);
            decoded = true;
        }
    }
    // A named charset the decoder does not know falls through to Latin-1, since only a missing
    // charset lets a JSON body be read as UTF-8.
    if (!decoded) {
        const bool json =
            charset.isEmpty() &&
            response.contentType.split(';').first().trimmed().toLower() == "application/json";
        text = json ? QString::fromUtf8(response.body) : QString::fromLatin1(response.body);
    }
    // For example, a 620-character body comes back as its first 500 characters plus "…", 501 in
    // all.
    if (text.size() > 500) {
        text = text.left(500) + QStringLiteral("…");
    }
    return text;
}

}  // namespace ombrel
