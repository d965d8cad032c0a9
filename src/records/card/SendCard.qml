pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Records

// A sent transfer: headed by the receiving device.
TransferRecordCard {
    side: "send"
}
