/*
 * Post queues work and answer under m_lock and starts the thread on the first call. Run pops the
 * entries one by one and runs each without the lock. Deliver then posts the answer through
 * callAsync, guarded by a token shared with the lambda. The destructor stops and joins the thread
 * before it clears the token, so an answer already posted but not yet run finds alive false and is
 * dropped.
 */
#include "common/disc/CDriveWorker.h"

#include <juce_events/juce_events.h>

CDriveWorker::CDriveWorker() : m_token(std::make_shared<Token>()) {}

CDriveWorker::~CDriveWorker()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> guard(m_token->lock);
    m_token->alive = false;
}

void CDriveWorker::Post(Work work, Answer answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStopping)
        return;
    m_queue.emplace_back(std::move(work), std::move(answer));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_changed.notify_all();
}

void CDriveWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;)
    {
        m_changed.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
        // A stop ends the loop even with entries still queued; the destructor has cleared them
        // already.
        if (m_bStopping)
            return;
        std::pair<Work, Answer> next = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released so that Post and the destructor are not held up by long work.
        lock.unlock();
        if (next.first)
            next.first();
        Deliver(std::move(next.second));
        lock.lock();
    }
}

void CDriveWorker::Deliver(Answer answer)
{
    if (!answer)
        return;
    std::weak_ptr<Token> weak = m_token;
    juce::MessageManager::callAsync(
        [weak, answer = std::move(answer)]
        {
            const std::shared_ptr<Token> token = weak.lock();
            if (token == nullptr)
                return;
            {
                std::lock_guard<std::mutex> guard(token->lock);
                if (!token->alive)
                    return;
            }
            answer();
        });
}
