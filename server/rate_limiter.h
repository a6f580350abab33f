// A token bucket per caller (a user id, or the peer address of anonymous requests): each request
// takes a token, tokens come back at a steady rate up to a burst. Per instance; buckets of callers
// gone quiet are dropped now and then.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

namespace norvind::server {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst)
        : perSecond_(perSecond)
        , burst_(burst)
    {
        clock_.start();
    }

    // True when the caller may make one more request now.
    bool allow(const QString &caller)
    {
        const double now = double(clock_.nsecsElapsed()) / 1e9;
        if (now - lastSweep_ > 60) {
            sweep(now);
            lastSweep_ = now;
        }
        auto it = buckets_.find(caller);
        if (it == buckets_.end())
            it = buckets_.insert(caller, Bucket { burst_, now });
        it->tokens = qMin(burst_, it->tokens + (now - it->at) * perSecond_);
        it->at = now;
        if (it->tokens < 1)
            return false;
        it->tokens -= 1;
        return true;
    }

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    void sweep(double now)
    {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = it->tokens + (now - it->at) * perSecond_ >= burst_ ? buckets_.erase(it) : std::next(it);
    }
    double perSecond_;
    double burst_;
    double lastSweep_ = 0;
    QElapsedTimer clock_;
    QHash<QString, Bucket> buckets_;
};

} // namespace norvind::server
