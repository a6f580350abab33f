import QtQuick

Rectangle {
    color: "steelblue"
}
