// The states of the object scanner's state holder, compared by value.
#pragma once

#include "records/object_scanner/dict_entry.h"
#include "records/object_scanner/vision_label.h"

#include <QList>
#include <QString>
#include <algorithm>

#include <optional>
#include <variant>

namespace norvind::app {

enum class ScanErrorType { cameraNotAvailable, networkError, backendError, unknown };

struct ScanInitial {
    bool operator==(const ScanInitial &) const { return true; }
};

struct ScanPermissionDenied {
    bool isPermanentlyDenied = false;
    bool operator==(const ScanPermissionDenied &) const = default;
};

struct ScanCameraReady {
    bool isFlashOn = false;
    int cooldownSeconds = 0;
    ScanCameraReady copyWith(std::optional<bool> flashOn, std::optional<int> cooldown = std::nullopt) const
    {
        return { flashOn.value_or(isFlashOn), cooldown.value_or(cooldownSeconds) };
    }
    bool operator==(const ScanCameraReady &) const = default;
};

struct ScanLoading {
    QString message;
    bool operator==(const ScanLoading &) const = default;
};

bool sameLabels(const QList<VisionLabel> &a, const QList<VisionLabel> &b);

struct ScanSuccess {
    DictEntry bestMatch;
    QList<DictEntry> alternatives;
    QList<VisionLabel> labels;
    QString imagePath;
    ScanSuccess copyWith(std::optional<DictEntry> best, std::optional<QList<DictEntry>> others) const
    {
        return { best.value_or(bestMatch), others.value_or(alternatives), labels, imagePath };
    }
    bool operator==(const ScanSuccess &o) const
    {
        return bestMatch == o.bestMatch && alternatives == o.alternatives && sameLabels(labels, o.labels)
            && imagePath == o.imagePath;
    }
};

struct ScanNoMatch {
    QList<VisionLabel> labels;
    QString imagePath;
    bool operator==(const ScanNoMatch &o) const
    {
        return sameLabels(labels, o.labels) && imagePath == o.imagePath;
    }
};

struct ScanError {
    ScanErrorType type = ScanErrorType::unknown;
    QString message;
    bool operator==(const ScanError &) const = default;
};

using ScanState = std::variant<ScanInitial, ScanPermissionDenied, ScanCameraReady, ScanLoading, ScanSuccess,
    ScanNoMatch, ScanError>;

inline bool sameLabels(const QList<VisionLabel> &a, const QList<VisionLabel> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const VisionLabel &x, const VisionLabel &y) {
        return x.text == y.text && x.score == y.score && x.locale == y.locale;
    });
}

} // namespace norvind::app
