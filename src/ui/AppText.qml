import QtQuick
import Plimo.Theme

// Text in one of the theme's text styles. Plain text by default: peer-supplied strings are
// never interpreted as markup.
Text {
    property var textStyle: Theme.textStyles.body

    color: Theme.colors.textPrimary
    textFormat: Text.PlainText
    font.pixelSize: textStyle.pixelSize
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
}
