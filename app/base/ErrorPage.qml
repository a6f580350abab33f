// The page of a location that no route matches.
import QtQuick
import QtQuick.Controls

Page {
    id: page
    property string errorText
    property string routeTransition
    Label {
        anchors.centerIn: parent
        text: "Route " + page.errorText + " not found"
        textFormat: Text.PlainText
    }
}
