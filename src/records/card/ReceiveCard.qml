pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Records

// A received transfer: headed by the sending device.
TransferRecordCard {
    side: "receive"
}
