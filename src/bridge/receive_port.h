#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

#include "plimo/port_api.h"

// A message port on which core threads post 64-bit messages (block
// addresses). Posting may happen from any thread; delivery happens on the
// thread that owns the port, one message at a time, in posting order.
class ReceivePort : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int64_t message)>;

    explicit ReceivePort(Handler handler, QObject* parent = nullptr);
    ~ReceivePort() override;

    // The id the core posts to; never 0.
    int64_t nativeId() const { return nativeId_; }

    // Stops accepting posts: later posts are refused. Messages already queued
    // are handed to `drain` before this returns, so their blocks can be given back.
    void close(Handler drain);
    bool isOpen() const { return open_; }

    // The table handed to a core: its `post` reaches every open port.
    static PlimoPortApi* portApi();

protected:
    bool event(QEvent* event) override;

private:
    static bool post(void* context, int64_t port, int64_t message);
    void deliver(int64_t message);

    int64_t nativeId_;
    Handler handler_;
    bool open_ = true;
};
