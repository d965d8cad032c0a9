#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace core2app_entity {
enum TransferStatus : int;
}  // namespace core2app_entity

// Whether any sent and any received transfer is still active (the sidebar's marks).
struct TransferActivityState {
    bool sendActive = false;
    bool receiveActive = false;

    bool operator==(const TransferActivityState&) const = default;
    // "TransferActivityState(sendActive: false, receiveActive: true)".
    QString toString() const;
};

enum class TransferActivityEvent { sendCompleted, receiveCompleted, sendFailed, receiveFailed };
enum class TransferActivityDirection { send, receive };

// "TransferActivityEvent.sendCompleted"; "TransferActivityDirection.send".
QString toString(TransferActivityEvent event);
QString toString(TransferActivityDirection direction);

// The last status seen of every transfer, per direction; entries are never removed.
class TransferActivityTracker {
public:
    // Stores the status; the completion or failure event when the transfer just reached it.
    std::optional<TransferActivityEvent> onStatusChanged(TransferActivityDirection direction,
                                                         qint64 transferId,
                                                         core2app_entity::TransferStatus status);
    // Some transfer of the direction is pending, transferring or paused.
    bool sendActive() const { return anyActive(send_); }
    bool receiveActive() const { return anyActive(receive_); }

private:
    using Statuses = QHash<qint64, core2app_entity::TransferStatus>;
    static bool anyActive(const Statuses& statuses);

    Statuses send_;
    Statuses receive_;
};
