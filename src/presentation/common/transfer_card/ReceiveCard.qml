pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Common.TransferCard

// A received transfer: headed by the sending device.
TransferRecordCard {
    side: "receive"
}
