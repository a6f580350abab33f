// Loaded by the engine as it starts, while the host makes its window: the Qt modules the first
// screen imports, so that their plug-ins are in when its views compile. The style's module is named
// (the root view imports it before any view imports QtQuick.Controls).
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

QtObject {}
