// Loaded by the engine as it starts, so that Qt Quick's module is ready when the first view needs it.
import QtQuick

QtObject {}
