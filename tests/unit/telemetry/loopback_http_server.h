#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

// Runs the event loop (without pauses between turns) until `done` holds or
// `timeoutMs` passed; gives `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?')); }
    QByteArray query() const {
        const int at = target.indexOf('?');
        return at < 0 ? QByteArray() : target.mid(at + 1);
    }
    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
};

// How the server answers one request.
struct ScriptedReply {
    enum class Mode { respond, stall, closeAtOnce, closeMidBody, garbage };
    Mode mode = Mode::respond;
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A small HTTP/1.1 server on 127.0.0.1 that records every request and answers
// it as the test scripts. Connections stay open between requests.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Script = std::function<ScriptedReply(const RecordedRequest&)>;

    LoopbackHttpServer();

    bool listen();
    void close();
    quint16 port() const { return server_.serverPort(); }
    QString origin() const;

    void setScript(Script script) { script_ = std::move(script); }
    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QByteArray& path) const;
    // Runs the event loop until `count` requests to `path` arrived or `timeoutMs` passed.
    bool waitForRequests(const QByteArray& path, int count, int timeoutMs = 5000);

private:
    void onConnection();
    void answer(QTcpSocket& socket, const ScriptedReply& reply);

    QTcpServer server_;
    Script script_;
    QList<RecordedRequest> requests_;
};
