// The events of the object scanner's state holder.
#pragma once

#include <QString>

#include <variant>

namespace norvind::app {

struct ScanCheckPermission { };
struct ScanInitialize { };
struct ScanCapture { };
struct ScanCaptureImage {
    QString imagePath;
};
struct ScanReset { };
struct ScanToggleFlash { };
struct ScanDisposeCamera { };
struct ScanSelectEntry {
    qint64 entryId = 0;
    bool operator==(const ScanSelectEntry &other) const { return entryId == other.entryId; }
};

using ScanEvent = std::variant<ScanCheckPermission, ScanInitialize, ScanCapture, ScanCaptureImage, ScanReset,
    ScanToggleFlash, ScanDisposeCamera, ScanSelectEntry>;

} // namespace norvind::app
