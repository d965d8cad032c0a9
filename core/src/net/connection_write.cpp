// The writing side of a connection: messages and the sending transfers'
// data frames encrypted into the socket, a batch at a time, waiting for room
// when the socket is full.
#include <openssl/ssl.h>

#include <algorithm>

#include "net/connection.h"

namespace plimo::net {

namespace {

// Bytes written in one go before reading and the other connections on the
// same threads get their turn.
constexpr size_t kMaxBatchBytes = 1u << 20;
// Frames smaller than one TLS record are gathered up to this size before
// they are encrypted, so many small frames share a record.
constexpr size_t kRecordSize = 16u << 10;

}  // namespace

void Connection::send(const peer::Frame& frame) {
    sendEncoded(encodeMessage(frame));
}

void Connection::sendEncoded(Bytes bytes) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, bytes = std::move(bytes)]() mutable {
        if (closed_) {
            return;
        }
        controls_.push_back({std::move(bytes)});
        doWrite();
    });
}

void Connection::reply(const peer::Frame& frame) {
    auto bytes = encodeMessage(frame);
    if (strand_.running_in_this_thread()) {
        queueReply(std::move(bytes));
        return;
    }
    auto self = shared_from_this();
    asio::post(strand_,
               [this, self, bytes = std::move(bytes)]() mutable { queueReply(std::move(bytes)); });
}

void Connection::queueReply(Bytes bytes) {
    if (closed_ || repliesRefused_) {
        return;
    }
    if (unsentReplyBytes_ + bytes.size() > options_.maxUnsentReplyBytes) {
        // Posted: the caller may hold the host's lock, which closing takes.
        repliesRefused_ = true;
        close("peer leaves its answers unread");
        return;
    }
    unsentReplyBytes_ += bytes.size();
    controls_.push_back({std::move(bytes), true});
    // Written later on the strand, for the same reason; one write for a burst of replies.
    if (!replyWritePosted_) {
        replyWritePosted_ = true;
        auto self = shared_from_this();
        asio::post(strand_, [this, self]() {
            replyWritePosted_ = false;
            doWrite();
        });
    }
}

void Connection::addSource(std::shared_ptr<DataSource> source) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, source = std::move(source)]() {
        if (closed_) {
            return;
        }
        sources_.push_back(source);
        doWrite();
    });
}

void Connection::removeSource(const std::shared_ptr<DataSource>& source) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, source]() {
        sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    });
}

// One write pending at a time takes every frame ready by then.
void Connection::kick() {
    if (kickPosted_.exchange(true)) {
        return;
    }
    auto self = shared_from_this();
    asio::post(strand_, [this, self]() {
        kickPosted_ = false;
        doWrite();
    });
}

// Encrypts the waiting frames into the socket: messages first, then data
// frames round robin over the sending transfers, until the socket is full
// (then it goes on once the socket has room) or a batch went (then it goes
// on after what else waits for the strand).
void Connection::doWrite() {
    if (closed_ || !helloSent_ || writeWaiting_ || !sendUnsent()) {
        return;
    }
    size_t batch = 0;
    while (!controls_.empty() && batch < kMaxBatchBytes) {
        Control next = std::move(controls_.front());
        controls_.pop_front();
        batch += next.bytes.size();
        unsentReplyBytes_ -= next.reply ? next.bytes.size() : 0;
        if (!encrypt(std::move(next.bytes), nullptr, 0)) {
            return;
        }
    }
    // Data only once the peer is known; round robin over the sending transfers.
    size_t idle = 0;
    while (established_ && batch < kMaxBatchBytes && !sources_.empty() && idle < sources_.size()) {
        nextSource_ %= sources_.size();
        const auto source = sources_[nextSource_];
        ++nextSource_;
        OutChunk chunk;
        if (!source->pop(chunk, this)) {
            ++idle;
            continue;
        }
        idle = 0;
        batch += chunk.frame.size();
        if (!encrypt(std::move(chunk.frame), source, chunk.payload)) {
            return;
        }
    }
    if (!flushStaged() || batch < kMaxBatchBytes || writePosted_) {
        return;
    }
    writePosted_ = true;
    auto self = shared_from_this();
    asio::post(strand_, [this, self]() {
        writePosted_ = false;
        doWrite();
    });
}

// Frames under a record's size are gathered; the others are encrypted from
// their own buffer. False when the socket is full or the connection closed
// (the frame waits its turn then).
bool Connection::encrypt(Bytes&& frame, const std::shared_ptr<DataSource>& source,
                         uint64_t payload) {
    if (closed_) {
        return false;
    }
    const bool fits = staged_.size() + frame.size() <= kRecordSize;
    if (!fits) {
        unstage();
    }
    if (frame.size() < kRecordSize) {
        staged_.insert(staged_.end(), frame.begin(), frame.end());
        if (source) {
            // One entry per source in a row: the bytes written are told once per record.
            if (!stagedData_.empty() && stagedData_.back().first == source) {
                stagedData_.back().second += payload;
            } else {
                stagedData_.emplace_back(source, payload);
            }
        }
        BufferPool::shared().give(std::move(frame));
        return fits || sendUnsent();
    }
    Unsent next;
    next.bytes = std::move(frame);
    if (source) {
        next.data.emplace_back(source, payload);
    }
    unsent_.push_back(std::move(next));
    return sendUnsent();
}

// The gathered frames take their place in line as one record.
void Connection::unstage() {
    if (staged_.empty()) {
        return;
    }
    Unsent next;
    next.bytes = std::move(staged_);
    next.data = std::move(stagedData_);
    next.staged = true;
    staged_ = {};
    stagedData_.clear();
    unsent_.push_back(std::move(next));
}

bool Connection::flushStaged() {
    if (closed_) {
        return false;
    }
    unstage();
    return sendUnsent();
}

// Hands what waits to TLS, in order; true once all of it went.
bool Connection::sendUnsent() {
    while (!unsent_.empty() && !closed_) {
        Unsent& next = unsent_.front();
        const auto status = tls_->write(next.bytes.data(), next.bytes.size());
        if (status == TlsSession::Status::WantWrite) {
            waitWritable();
            return false;
        }
        if (status != TlsSession::Status::Ok) {
            closeNow("write failed: " + tls_->lastError());
            return false;
        }
        Unsent sent = std::move(next);
        unsent_.pop_front();
        for (auto& [source, payload] : sent.data) {
            source->written(payload);
        }
        if (sent.staged && staged_.capacity() == 0) {
            sent.bytes.clear();
            staged_ = std::move(sent.bytes);
        } else {
            BufferPool::shared().give(std::move(sent.bytes));
        }
    }
    return !closed_;
}

// Goes on writing once the socket has room again.
void Connection::waitWritable() {
    if (writeWaiting_ || closed_) {
        return;
    }
    writeWaiting_ = true;
    auto self = shared_from_this();
    asio::post(socketStrand_, [this, self]() {
        if (!socketOpen_) {
            return;
        }
        socket_.async_wait(Socket::wait_write,
                           asio::bind_executor(strand_, [this, self](const asio::error_code& e) {
                               writeWaiting_ = false;
                               if (closed_) {
                                   return;
                               }
                               if (e) {
                                   closeNow("write failed: " + e.message());
                                   return;
                               }
                               onWritable();
                           }));
    });
}

void Connection::onWritable() {
    if (!handshaken_) {
        advance();
        return;
    }
    if (readWantsRoom_) {
        readWantsRoom_ = false;
        readFrames();
    }
    doWrite();
}

}  // namespace plimo::net
