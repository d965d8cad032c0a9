import QtQuick
import Plimo.Ui

// Tightens the spacing of every record card below it (CardContainer reads it).
Item {
    readonly property bool isTransferCardSpacingScope: true
    property var spacing: TransferCardSpacing.recordPages
}
