// Opening web addresses, the support mail and the share sheet.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace norvind::app {

class LaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens an "http" or "https" address; throws LaunchError for any other address or when the
// platform cannot open it.
QCoro::Task<> launchURL(QString url);
// Opens a new mail to the support address; throws LaunchError when that cannot be done.
QCoro::Task<> launchEmail();
// Opens the share sheet with the product web site address.
QCoro::Task<> onShare();

} // namespace norvind::app
