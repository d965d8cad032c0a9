import QtQuick
import Plimo.Theme
import Plimo.Ui

// The shared kit side by side, for a person to look at in both themes.
Rectangle {
    width: 900
    height: 700
    color: Theme.colors.pageBackground
    Accessible.role: Accessible.Grouping
    Accessible.name: "Kit gallery"

    Row {
        x: 24
        y: 24
        spacing: 24

        Column {
            width: 400
            spacing: 16

            AppText { text: "CardContainer"; textStyle: Theme.textStyles.overline; color: Theme.colors.textSecondary }

            CardContainer {
                width: parent.width

                Column {
                    spacing: 4
                    AppText { text: "MacBook Pro"; textStyle: Theme.textStyles.cardTitle }
                    AppText { text: "3 files · 24.5 MB"; textStyle: Theme.textStyles.caption; color: Theme.colors.textSecondary }
                }
            }

            TransferCardSpacingScope {
                width: parent.width
                height: scoped.height

                CardContainer {
                    id: scoped
                    width: parent.width
                    AppText { text: "Inside the record pages' spacing scope" }
                }
            }

            AppText { text: "FaqAccordion"; textStyle: Theme.textStyles.overline; color: Theme.colors.textSecondary }

            FaqAccordion {
                width: parent.width
                items: ListModel {
                    ListElement { question: "Why can't I see the other device?"; answer: "Both devices must be on the same network with Plimo open." }
                    ListElement { question: "Where are received files saved?"; answer: "In the download folder chosen in the settings." }
                    ListElement { question: "Can I send folders?"; answer: "Yes, to desktop devices." }
                }
            }
        }

        Column {
            width: 428
            spacing: 16

            AppText { text: "Buttons"; textStyle: Theme.textStyles.overline; color: Theme.colors.textSecondary }

            Row {
                spacing: 12
                AppButton { text: "Send"; variant: "filled" }
                AppButton { text: "Cancel"; variant: "outlined" }
                AppButton { text: "Delete"; destructive: true }
                AppButton { text: "More"; variant: "text" }
            }

            AppText { text: "Media badges and overlay tile"; textStyle: Theme.textStyles.overline; color: Theme.colors.textSecondary }

            Row {
                spacing: 12

                Rectangle {
                    id: photo
                    width: 120
                    height: 96
                    radius: 8
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#5B8DEF" }
                        GradientStop { position: 1; color: "#F2A65A" }
                    }
                    LivePhotoBadge { x: 6; y: 6; backdrop: photo }
                    VideoBadge { anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 6; backdrop: photo }
                }

                TransferMediaOverlayTile {
                    width: 96
                    height: 96
                    remainingCount: 6
                    tile: Rectangle {
                        gradient: Gradient {
                            GradientStop { position: 0; color: "#4FB286" }
                            GradientStop { position: 1; color: "#2D5BA8" }
                        }
                    }
                }
            }

            AppText { text: "Toasts"; textStyle: Theme.textStyles.overline; color: Theme.colors.textSecondary }

            Column {
                spacing: 8
                ToastContent { message: "Send complete"; kind: "success" }
                ToastContent { message: "Receive failed"; kind: "error" }
                ToastContent { message: "Clipboard text added"; kind: "info" }
                ToastContent { message: "Only offline devices can be deleted"; kind: "warning" }
            }

            FocusRevealCardWrapper {
                width: parent.width
                height: focusCard.height
                progress: 0.5
                CardContainer {
                    id: focusCard
                    width: parent.width
                    AppText { text: "FocusRevealCardWrapper at its full halo" }
                }
            }
        }
    }
}
