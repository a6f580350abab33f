// Escape, application-wide: closes the topmost open sheet, dialog or pop-up; only with none open
// does it ask to go back a page.
import QtQuick
import Norvind.Ui

Shortcut {
    signal back()
    sequence: "Escape"
    context: Qt.ApplicationShortcut
    onActivated: {
        if (!OverlayStack.closeTopmost())
            back()
    }
}
