/*
 * Implements a loopback HTTP/1.1 test server. QTcpServer accepts connections, and each socket
 * collects incoming bytes in its own buffer. Each complete request is parsed off the front of that
 * buffer, appended to requests_ and answered with the reply the script returns, or with a default
 * 200 and an empty body when no script is set. Tests call listen first, optionally set a script,
 * then run the event loop through waitUntil or waitForRequests until the expected requests have
 * arrived. Reply modes can stall, abort, send non-HTTP bytes or promise more body than they send,
 * so client failure paths can be tested.
 */
#include "unit/telemetry/loopback_http_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// An already-true condition returns before any loop runs. Otherwise a 5 ms timer polls both the
// condition and the elapsed time and quits the loop once either holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    // Returns the condition itself rather than a flag, so a timeout gives false unless done turned
    // true on the last turn.
    return done();
}

// Header names are compared case-insensitively, so "content-type" finds "Content-Type".
bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.toLower() == name.toLower()) {
            return true;
        }
    }
    return false;
}

// Returns the first matching header's value, or an empty array when no header matches.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.toLower() == name.toLower()) {
            return value;
        }
    }
    return {};
}

LoopbackHttpServer::LoopbackHttpServer() {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

// Port 0 lets the system pick a free port, which port() and origin() then read back.
bool LoopbackHttpServer::listen() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::close() {
    server_.close();
}

QString LoopbackHttpServer::origin() const {
    // Before a successful listen the port is 0, so the origin is only usable after listen.
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

QList<RecordedRequest> LoopbackHttpServer::requestsTo(const QByteArray& path) const {
    QList<RecordedRequest> out;
    for (const auto& request : requests_) {
        if (request.path() == path) {
            out << request;
        }
    }
    return out;
}

// Uses >= so extra requests to the same path still satisfy the wait. The path comparison ignores
// the query string.
bool LoopbackHttpServer::waitForRequests(const QByteArray& path, int count, int timeoutMs) {
    return waitUntil([&] { return requestsTo(path).size() >= count; }, timeoutMs);
}

namespace {

// Only the listed codes get their phrase. Any other status, such as 500, goes out with the generic
// "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

// Parses one complete request off the front of `buffer`; false while incomplete.
bool takeRequest(QByteArray& buffer, RecordedRequest& request) {
    // Nothing is parsed until the whole header block, up to the blank line, is in the buffer.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return false;
    }
    // The head is split on '\n' and each line is trimmed, which drops the '\r' of CRLF endings.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    RecordedRequest parsed;
    parsed.method = requestLine.value(0);
    parsed.target = requestLine.value(1);
    // Without a Content-Length header, or with an unparsable value, the length stays 0 and the
    // request ends at the blank line.
    int contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        // Skips lines with no colon or with nothing before the colon.
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        parsed.headers.append({name, value});
        if (name.toLower() == "content-length") {
            contentLength = value.toInt();
        }
    }
    // Example: headerEnd 100 and Content-Length 2 give total 106. A shorter buffer returns false
    // and leaves the buffer untouched, so the next readyRead parses it again from the start.
    const int total = headerEnd + 4 + contentLength;
    if (buffer.size() < total) {
        return false;
    }
    parsed.body = buffer.mid(headerEnd + 4, contentLength);
    // Removes only this request's bytes, so a following pipelined request stays in the buffer for
    // the next loop turn.
    buffer.remove(0, total);
    request = parsed;
    return true;
}

}  // namespace

void LoopbackHttpServer::answer(QTcpSocket& socket, const ScriptedReply& reply) {
    using Mode = ScriptedReply::Mode;
    // A stalled request is recorded but never answered, so only the client's own timeout can end
    // it.
    if (reply.mode == Mode::stall) {
        return;
    }
    if (reply.mode == Mode::closeAtOnce) {
        // abort drops the connection at once, without sending any response bytes.
        socket.abort();
        return;
    }
    if (reply.mode == Mode::garbage) {
        // Writes bytes that are not a valid status line, then closes the connection.
        socket.write("\x01\x02 not http at all\r\n\r\n");
        socket.disconnectFromHost();
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) {
        head += "Content-Type: " + reply.contentType + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    // Statuses 204 and 304 get neither a Content-Length header nor a body.
    const bool noBody = reply.status == 204 || reply.status == 304;
    if (!noBody) {
        // closeMidBody announces 100 bytes more than it writes and then disconnects, so the client
        // sees a truncated body.
        const qsizetype announced =
            reply.mode == Mode::closeMidBody ? reply.body.size() + 100 : reply.body.size();
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    }
    head += "\r\n";
    socket.write(head);
    if (!noBody) {
        socket.write(reply.body);
    }
    if (reply.mode == Mode::closeMidBody) {
        socket.disconnectFromHost();
    }
}

void LoopbackHttpServer::onConnection() {
    // Takes every pending connection on each signal, because one signal can stand for several
    // connections.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Each socket is scheduled for deletion once it disconnects.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is shared by the readyRead lambda, so it lives as long as that connection
        // does and is kept per socket.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            RecordedRequest request;
            // Loops so that several requests arriving in one read are each answered. The state
            // check stops the loop once answer has aborted or disconnected the socket.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   takeRequest(*buffer, request)) {
                requests_.append(request);
                // With no script set, the default ScriptedReply is sent: status 200 with an empty
                // body.
                answer(*socket, script_ ? script_(request) : ScriptedReply{});
            }
        });
    }
}
