// Loaded by the engine as it starts, while the host makes its window: the Qt modules the first
// screen imports, so that their plug-ins are in when its views compile. Its views import the style's
// module itself, not QtQuick.Controls, which would choose the style at run time through a plug-in of
// its own (docs/ARCHITECTURE.md). The style's controls import Templates and the two helper modules;
// registering their types here, before the application's library loads, keeps that work off the
// first screen's build.
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Controls.impl
import QtQuick.Templates
import QtQuick.Layouts

QtObject {}
