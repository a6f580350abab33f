// Keeping a damaged file aside before a store starts afresh over it: the store's first write would
// otherwise replace content that may still be recovered by hand.
#pragma once

#include <QString>

namespace norvind::toolkit {

// Moves the file to "<path>.damaged-<UTC time>" ("-2", "-3", ... appended when that name is taken,
// so an earlier kept copy is never replaced) and returns the new path; empty when it could not be
// moved.
QString keepDamagedFile(const QString &path);

// The end of the log line that reports the damaged file: where it was kept, or that it could not be.
QString keptAsideNote(const QString &keptPath);

} // namespace norvind::toolkit
