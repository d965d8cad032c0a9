pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Common.TransferCard

// A sent transfer: headed by the receiving device.
TransferRecordCard {
    side: "send"
}
