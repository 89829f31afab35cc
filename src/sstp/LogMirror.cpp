/*
 * Carries log entries to the mascot on one worker thread. The mirror stored in ctx.log frames an
 * entry on the calling thread and pushes it; the worker takes entries oldest first and opens,
 * sends and closes for each. lock_ guards the queue and both flags, wake_ rouses the worker, and
 * idle_ tells drain that a send has ended.
 */
#include "sstp/LogMirror.h"

#include "core/AppContext.h"
#include "sstp/SstpTransport.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace nembra {

namespace {

class MirrorQueue {
public:
    explicit MirrorQueue(AppContext& ctx) : ctx_(ctx) {}
    // Entries still waiting are dropped, but a send under way is waited for, because the worker
    // uses ctx_ until it returns.
    ~MirrorQueue()
    {
        {
            const std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }
    MirrorQueue(const MirrorQueue&) = delete;
    MirrorQueue& operator=(const MirrorQueue&) = delete;

    void push(SstpMessage message)
    {
        {
            const std::lock_guard guard(lock_);
            if (waiting_.size() >= kMirrorQueueLength)
                waiting_.pop_front();
            waiting_.push_back(std::move(message));
            // Tested under the lock, so two first pushes cannot both start a thread.
            if (!worker_.joinable())
                worker_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void drain()
    {
        std::unique_lock guard(lock_);
        idle_.wait(guard, [this] { return waiting_.empty() && !sending_; });
    }

private:
    void run()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stop_ || !waiting_.empty(); });
            if (stop_)
                return;
            const SstpMessage message = std::move(waiting_.front());
            waiting_.pop_front();
            // The entry has left the queue but is not sent yet; without this flag drain would
            // return too early.
            sending_ = true;
            // Sending without the lock lets push go on while the mascot is slow.
            guard.unlock();
            try {
                InitSSTP(ctx_);
                SendPreparedSSTP(ctx_, message);
                CloseSSTP(ctx_);
            } catch (...) {
                // A mirror's send is worth nothing more than the entry already stored.
            }
            guard.lock();
            sending_ = false;
            idle_.notify_all();
        }
    }

    AppContext& ctx_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<SstpMessage> waiting_;
    bool sending_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// What the log's mirror holds: the queue goes with the context's log.
struct QueuedMirror {
    AppContext* ctx;
    // Copies of the mirror share one queue and one thread; the last copy to go stops them.
    std::shared_ptr<MirrorQueue> queue;
    void operator()(const QString& message) const
    {
        QString script = message;
        QString host;
        QString sender;
        QString extra;
        queue->push(PrepareSSTP(*ctx, ctx->forms.frmDebug.data(), script, host, sender, extra));
    }
};

} // namespace

void InstallLogMirror(AppContext& ctx)
{
    ctx.log.mirror = QueuedMirror{&ctx, std::make_shared<MirrorQueue>(ctx)};
}

void MirrorLogEntry(AppContext& ctx, const QString& message)
{
    // Does nothing unless the installed mirror is a QueuedMirror.
    if (const auto* mirror = ctx.log.mirror.target<QueuedMirror>())
        (*mirror)(message);
}

void DrainLogMirror(AppContext& ctx)
{
    if (const auto* mirror = ctx.log.mirror.target<QueuedMirror>())
        mirror->queue->drain();
}

} // namespace nembra
