/*
 * Runs the one burn or erase job on a worker thread and turns its outcome into the back end's
 * result. TryBegin then Launch start a Worker, whose Run calls the body with a Control and hands
 * the outcome to Complete. Complete stores the outcome under m_lock, tagged with the job id, and
 * posts EndJob to the message thread through a weak Token. EndFinishedJobLocked does the actual
 * end, whether it is reached from EndJob, IsProcessing, TryBegin or Join. It acts once per job
 * because it clears m_outcomeArrived, and the id check drops outcomes of workers that a newer
 * start has replaced.
 */
#include "common/disc/CDiscJob.h"

#include "common/disc/CDiscMessageKeys.h"
#include "library/vextal_juce/CZJEResource.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <syslog.h>
#include <utility>

namespace
{

void LogJobEnd(bool ok, const std::wstring& message)
{
    if (ok)
        syslog(LOG_USER | LOG_NOTICE, "Vextal disc job done");
    else
        syslog(LOG_USER | LOG_WARNING, "Vextal disc job failed: %s",
               juce::String(message.c_str()).toRawUTF8());
}
} // namespace

class CDiscJob::Worker : public CThread
{
public:
    Worker(CDiscJob& job, uint64_t id, Body body) : m_job(job), m_id(id), m_body(std::move(body)) {}
    ~Worker() override { StopThread(-1); }

protected:
    void Run() override
    {
        Control control(m_job);
        Outcome outcome = m_body(control);
        // Complete comes before the end notice, so by the time the notice runs IsProcessing
        // already answers false.
        m_job.Complete(m_id, std::move(outcome));
        if (m_job.m_endNotice)
            m_job.m_endNotice();
    }

private:
    CDiscJob& m_job;
    const uint64_t m_id;
    Body m_body;
};

// What a posted notice holds of the job: cleared when the job goes.
struct CDiscJob::Token
{
    std::mutex lock;
    CDiscJob* job = nullptr;
};

CDiscJob::CDiscJob() : m_token(std::make_shared<Token>())
{
    m_token->job = this;
}

CDiscJob::~CDiscJob()
{
    // Cancels and waits for the worker, then clears the token under its lock, so a posted EndJob
    // that arrives later finds no job and does nothing.
    RequestCancel();
    Join();
    std::lock_guard<std::mutex> guard(m_token->lock);
    m_token->job = nullptr;
}

std::wstring CDiscJob::Text(const char* key)
{
    const juce::String text = CZJEResource::GetText(key);
    // An empty string-table text falls back to the key, so the message is never empty.
    return (text.isNotEmpty() ? text : juce::String(key)).toWideCharPointer();
}

std::wstring CDiscJob::WithDetail(const std::wstring& text, const std::wstring& detail)
{
    // For example, WithDetail(L"Failed", L"disk full") gives L"Failed:\ndisk full".
    return detail.empty() ? text : text + L":\n" + detail;
}

std::wstring CDiscJob::TextWithSize(const char* key, int64_t bytes)
{
    return juce::String(Text(key).c_str())
        .replace("%1", juce::File::descriptionOfSizeInBytes(bytes))
        .toWideCharPointer();
}

void CDiscJob::StoreResultLocked(bool ok, const std::wstring& message)
{
    m_lastErrorCode = ok ? 0 : 1;
    // A failure without a message gets the generic failed text. Every message is cut to
    // kMaxMessage characters.
    m_lastErrorMessage = !ok && message.empty() ? Text(DiscMessageKeys::kFailed) : message;
    m_lastErrorMessage.resize(std::min(m_lastErrorMessage.size(), kMaxMessage));
}

void CDiscJob::SetResult(bool ok, const std::wstring& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    StoreResultLocked(ok, message);
}

bool CDiscJob::TryBegin()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A job whose outcome is in but whose posted end has not run yet is ended here, so it does not
    // read as busy.
    EndFinishedJobLocked();
    if (m_state != kIdle)
    {
        StoreResultLocked(false, Text(DiscMessageKeys::kDriveBusy));
        return false;
    }
    m_state = kStarting;
    StoreResultLocked(true, {});
    m_phase = kBurnStatusIdle;
    m_percent = 0.0f;
    return true;
}

void CDiscJob::Refuse(const std::wstring& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = kIdle;
    StoreResultLocked(false, message);
    LogJobEnd(false, m_lastErrorMessage);
}

bool CDiscJob::Launch(State kind, Body body)
{
    // Waits out any earlier worker before the new one replaces it.
    Join();
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The new id makes Complete and EndJob ignore anything a superseded worker sends.
        id = ++m_jobId;
        m_state = kind;
        m_outcomeArrived = false;
        // The cancel flag is cleared for each job, so an earlier cancel does not stop this one.
        m_cancel.store(false, std::memory_order_release);
    }
    const auto worker = std::make_shared<Worker>(*this, id, std::move(body));
    // The ended worker is let go outside the lock (a join may still hold it).
    std::shared_ptr<Worker> ended;
    {
        const std::lock_guard<std::mutex> guard(m_workerLock);
        // The replaced worker is released when ended leaves scope, after m_workerLock is dropped.
        // A Join on another thread may still hold its own reference to it.
        ended = std::exchange(m_worker, worker);
    }
    if (worker->StartThread(0))
        return true;
    // A worker that cannot start leaves the state idle with result 1.
    Refuse(WithDetail(Text(DiscMessageKeys::kFailed), L"the job's thread could not be started"));
    return false;
}

int CDiscJob::LaunchUnlessRefused(const std::wstring& refusal, State kind, Body body)
{
    if (refusal.empty())
        return Launch(kind, std::move(body)) ? 0 : 1;
    Refuse(refusal);
    return 1;
}

void CDiscJob::RequestCancel()
{
    m_cancel.store(true, std::memory_order_release);
}

void CDiscJob::Join()
{
    std::shared_ptr<Worker> worker;
    {
        const std::lock_guard<std::mutex> guard(m_workerLock);
        // Copies the shared pointer under the lock and waits outside it, so a start may swap
        // m_worker while this join waits.
        worker = m_worker;
    }
    if (worker == nullptr)
        return;
    if (m_joinPause)
        m_joinPause();
    worker->StopThread(-1);
    std::lock_guard<std::mutex> guard(m_lock);
    // After the wait, the joined job's outcome is in, so it ends here without the message loop.
    EndFinishedJobLocked();
}

void CDiscJob::SetProgress(eBurnStatus phase, float percent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_phase = phase;
    // Out-of-range progress is clamped, e.g. 120 reads as 100.
    m_percent = std::clamp(percent, 0.0f, 100.0f);
}

void CDiscJob::Complete(uint64_t id, Outcome outcome)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (id != m_jobId)
            return;
        m_outcome = std::move(outcome);
        m_outcomeArrived = true;
    }
    std::weak_ptr<Token> weak = m_token;
    juce::MessageManager::callAsync(
        [weak, id]
        {
            // The weak pointer fails, or job is null, once the job is destroyed.
            if (auto token = weak.lock())
            {
                std::lock_guard<std::mutex> guard(token->lock);
                if (token->job != nullptr)
                    token->job->EndJob(id);
            }
        });
}

void CDiscJob::EndJob(uint64_t id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (id == m_jobId)
        EndFinishedJobLocked();
}

void CDiscJob::EndFinishedJobLocked()
{
    // Only a running burn or erase whose outcome has arrived is ended. The stored outcome then
    // becomes the result, with the state set to idle in the same locked step.
    if ((m_state != kBurning && m_state != kErasing) || !m_outcomeArrived)
        return;
    m_state = kIdle;
    m_outcomeArrived = false;
    m_phase = kBurnStatusIdle;
    m_percent = 0.0f;
    StoreResultLocked(m_outcome.ok, m_outcome.message);
    LogJobEnd(m_outcome.ok, m_lastErrorMessage);
}

CDiscJob::State CDiscJob::GetState()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

bool CDiscJob::IsProcessing()
{
    std::lock_guard<std::mutex> guard(m_lock);
    EndFinishedJobLocked();
    return m_state != kIdle;
}

int CDiscJob::GetLastErrorCode()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastErrorCode;
}

std::wstring CDiscJob::GetLastErrorMessage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastErrorMessage;
}

eBurnStatus CDiscJob::GetBurnStatus()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Phase and progress are reported only while burning, and erase progress only while erasing;
    // otherwise they answer idle or 0.
    return m_state == kBurning ? m_phase : kBurnStatusIdle;
}

float CDiscJob::GetBurnProgressPercent()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state == kBurning ? m_percent : 0.0f;
}

float CDiscJob::GetEraseProgressPercent()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state == kErasing ? m_percent : 0.0f;
}
