// Runs a record factory expected to fail and answers the key its ModelError names, checking that
// the message names it too.
#pragma once

#include "models/model_error.h"

#include <QString>
#include <functional>

inline QString keyOfFailure(const std::function<void()> &build)
{
    try {
        build();
    } catch (const norvind::app::ModelError &e) {
        if (!QString::fromStdString(e.what()).contains(QLatin1Char('"') + e.key() + QLatin1Char('"')))
            return QStringLiteral("<message without key>");
        return e.key();
    }
    return QString();
}
