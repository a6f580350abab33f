// Loaded by the engine as it starts, while the host makes its window: the Qt modules the first
// screen imports, so that their plug-ins are in when its views compile. Its views import the style's
// module itself, not QtQuick.Controls, which would choose the style at run time through a plug-in of
// its own (docs/ARCHITECTURE.md).
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

QtObject {}
